// The game started full screen ("-TEST -M", no "-F") on an X server of 1280 by 1024 pixels, in this process,
// in a copy of the sample game folder. Its window covers the desktop and the 800 by 600 picture is shown
// as large as its aspect allows, whole and centred: 1280 by 960 with black bars of 32 rows above and
// below. The console, opened by an injected key, covers the whole picture with its background, so the
// picture's edges can be found on the screen. Runs under xvfb-run (tests/e2e/CMakeLists.txt).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/FrameScript.h"
#include "e2e/XScreen.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/GUIConsole.h"
#include "engine/window/Window.h"
#include "game/session/GameState.h"
#include "support/CurrentDirectory.h"
#include "support/SayWhy.h"
#include "support/TempDir.h"

namespace
{

// A failure says what the X server shows, where the game waits and what its log said last.
const bool saysWhy = SayWhyAtEachTestsFirstFailure();

// Far more frames than the console needs to come down, once the X server has answered the full-screen
// request: a run past it failed, and says how far it got.
constexpr int kMaxFrames = 3000;
// The console's background, "Console.KXT" (0x10182C), as the gamma ramp of the options' default brightness
// (10) and contrast (25) leaves it.
constexpr unsigned long kConsoleColour = 0x0D1028;

// Opens the console in the running game, waits until it is fully down and drawn, then reads the screen.
class Script final : public FrameScript
{
public:
    explicit Script(ScreenImage& image) : screen(image) {}

    int frames = 0;
    bool grabbed = false;
    int windowWidth = 0;
    int windowHeight = 0;
    bool inGame = false;
    float slide = 0.0f;
    // What the window and the video said of themselves, for a failure's message.
    std::string said;

private:
    void Heard(const std::u16string& text) override
    {
        if (StartsWith(text, u"kxWindow") || text.find(u"ailed") != std::u16string::npos)
        {
            said += "\n  " + WideToAnsi(text);
        }
    }

    void Step() override
    {
        kxGUIConsole* console = gEngine->console.get();
        // Without a window on the X server there is nothing to read back: say so at once.
        const bool noWindow = gEngine->window == nullptr || gEngine->window->hwnd == nullptr;
        if (++frames > kMaxFrames || console == nullptr || noWindow)
        {
            inGame = gEngine->current == GameState;
            slide = console != nullptr ? console->slide : -1.0f;
            windowWidth = gEngine->window != nullptr ? gEngine->window->width : -1;
            gEngine->StopRunning();
            return;
        }
        // Fully down, and drawn so over a few frames once the window knows its size (on a loaded machine
        // the X server's answer to the full-screen request can come after the first frames).
        const bool sized = gEngine->window != nullptr && gEngine->window->width > 0;
        if (ConsoleKeyTyped(gEngine->current == GameState && frames >= 5) && console->slide >= 1.0f && sized &&
            ++settled > 3)
        {
            windowWidth = gEngine->window->width;
            windowHeight = gEngine->window->height;
            grabbed = GrabScreen(screen);
            gEngine->StopRunning();
        }
    }

    ScreenImage& screen;
    int settled = 0;
};

TEST(FullScreen, ThePictureFillsTheDesktopWholeAndCentredWithBars)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    TempDir game;
    std::filesystem::copy(VR_GAME_DIR, game.Path(), std::filesystem::copy_options::recursive);
    CurrentDirectory inGame(game.Path());
    setenv("XDG_CONFIG_HOME", game.Path().c_str(), 1);

    ScreenImage screen;
    Script script(screen);
    EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    ASSERT_TRUE(script.grabbed) << "after " << script.frames << " frames; in game " << script.inGame
                                << ", console slide " << script.slide << ", window width " << script.windowWidth
                                << "; the log:" << script.said;
    EXPECT_EQ(script.windowWidth, 1280);
    EXPECT_EQ(script.windowHeight, 1024);
    ASSERT_EQ(screen.width, 1280);
    ASSERT_EQ(screen.height, 1024);

    // Black bars of 32 rows above and below, across the whole width.
    for (int x : {0, 1, 640, 1278, 1279})
    {
        for (int y : {0, 31, 992, 1023})
        {
            EXPECT_EQ(screen.At(x, y), 0u) << x << "," << y;
        }
    }
    // The picture's four corners and its middle rows at both edges: the console's background, so nothing
    // of the picture is cut off and nothing else is beside it.
    for (int x : {0, 1, 1278, 1279})
    {
        for (int y : {32, 33, 512, 990, 991})
        {
            EXPECT_EQ(screen.At(x, y), kConsoleColour) << x << "," << y;
        }
    }
}

} // namespace
