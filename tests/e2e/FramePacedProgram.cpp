// velvet-run as it stands, on a clock that its frames drive: each frame is 1/60 s of game time however long
// the machine takes to draw it. A test that plays the program from outside (keys and mouse through the X
// server) gets the same game from a quiet machine and a busy one: a slow frame no longer carries the car
// further between two of the test's looks at it. With VR_DRAW_SMALL set, for a test that reads nothing off
// the screen, the pictures are drawn small and shown scaled in the window (SmallPicture.h).
//
// With VR_FRAME_COUNT_FILE set, the frame count goes into that file at the start of each frame; with
// VR_FRAME_GATE_FILE set, a frame whose number is past the number that file holds waits until the test writes a
// larger one or takes the file away (FrameGate.h): a test that steers the car from what the game tells holds
// the game to its own pace, so that the car runs on no key the test has not had the time to change. While the
// gate holds the first frame, the clock stands still: the intro movie waits for the key that skips it.
#include <cstdlib>
#include <memory>

#include "app/ProgramMain.h"
#include "e2e/FrameClock.h"
#include "e2e/FrameCountFile.h"
#include "e2e/FrameGate.h"
#include "e2e/SmallPicture.h"
#include "engine/runtime/Engine.h"

int main(int argc, char** argv)
{
    const bool small = std::getenv("VR_DRAW_SMALL") != nullptr;
    const char* countPath = std::getenv("VR_FRAME_COUNT_FILE");
    auto count = countPath != nullptr && *countPath != '\0' ? std::make_unique<FrameCountFile>(countPath) : nullptr;
    const char* gatePath = std::getenv("VR_FRAME_GATE_FILE");
    FrameGate gate(gatePath != nullptr ? gatePath : "");
    FrameClock clock(gEngine, &gate);
    gEngine->frameHook = [&clock, &count, &gate, small] {
        if (count != nullptr)
        {
            count->Publish(gEngine->frameNumber);
        }
        gate.Pass(gEngine->frameNumber);
        clock.Advance();
        if (small)
        {
            KeepPictureSmall();
        }
    };
    const int result = VelvetRunMain(argc, argv);
    gEngine->frameHook = nullptr;
    return result;
}
