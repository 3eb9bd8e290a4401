// velvet-run as it stands, telling how many frames it has run: at the start of each frame the count goes into
// the file that VR_FRAME_COUNT_FILE names. A script that plays the game through the X server waits for the
// count to move on after each mouse or key event, so that no two events land in one frame however slowly the
// machine draws them (the pointer follows the mouse's motion summed per frame). The game's clock stays the
// machine's, so that two games at different paces still hear each other on time, less the time the script held
// the game stopped (HoldFreeClock.h); while the file that VR_FRAME_PACED_FILE names is there, frames drive it
// (1/60 s each), as the script asks for a double click.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ProgramMain.h"
#include "e2e/FrameCountFile.h"
#include "e2e/HoldFreeClock.h"
#include "engine/runtime/Engine.h"

int main(int argc, char** argv)
{
    const char* path = std::getenv("VR_FRAME_COUNT_FILE");
    if (path == nullptr || *path == '\0')
    {
        std::fprintf(stderr, "velvet-run-frame-counted: VR_FRAME_COUNT_FILE names no file for the frame count\n");
        return 2;
    }
    FrameCountFile file(path);
    HoldFreeClock clock;
    const char* pacedPath = std::getenv("VR_FRAME_PACED_FILE");
    const std::string paced = pacedPath != nullptr ? pacedPath : "";
    // The hook runs in each pass of a frame; the engine's own number tells the frames.
    gEngine->frameHook = [&file, &clock, &paced] {
        struct stat seen{};
        clock.Frame(!paced.empty() && ::stat(paced.c_str(), &seen) == 0);
        file.Publish(gEngine->frameNumber);
    };
    const int result = VelvetRunMain(argc, argv);
    gEngine->frameHook = nullptr;
    return result;
}
