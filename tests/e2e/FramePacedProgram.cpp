// velvet-run as it stands, on a clock that its frames drive: each frame is 1/60 s of game time however long
// the machine takes to draw it. A test that plays the program from outside (keys and mouse through the X
// server) gets the same game from a quiet machine and a busy one: a slow frame no longer carries the car
// further between two of the test's looks at it.
#include "app/ProgramMain.h"
#include "e2e/FrameClock.h"
#include "engine/runtime/Engine.h"

int main(int argc, char** argv)
{
    FrameClock clock;
    gEngine->frameHook = [&clock] { clock.Advance(); };
    const int result = VelvetRunMain(argc, argv);
    gEngine->frameHook = nullptr;
    return result;
}
