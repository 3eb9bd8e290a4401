// velvet-run as it stands, on a clock that its frames drive: each frame is 1/60 s of game time however long
// the machine takes to draw it. A test that plays the program from outside (keys and mouse through the X
// server) gets the same game from a quiet machine and a busy one: a slow frame no longer carries the car
// further between two of the test's looks at it. With VR_DRAW_SMALL set, for a test that reads nothing off
// the screen, the pictures are drawn small and shown scaled in the window (SmallPicture.h).
#include <cstdlib>

#include "app/ProgramMain.h"
#include "e2e/FrameClock.h"
#include "e2e/SmallPicture.h"
#include "engine/runtime/Engine.h"

int main(int argc, char** argv)
{
    FrameClock clock;
    const bool small = std::getenv("VR_DRAW_SMALL") != nullptr;
    gEngine->frameHook = [&clock, small] {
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
