#pragma once
// What the in-process end-to-end tests share: injected key events, a script that takes one step per frame
// through the engine's frame hook and hears every log line as a sink, and the game's run with it on a clock
// that frames drive. The sink keeps the log manager at the trace level while the other sinks stay at the
// run's level 0, so the console and "Console.RTF" see what they would see without the script.
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/FrameClock.h"
#include "e2e/SmallPicture.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "engine/window/Window.h"
#include "game/frontend/FrontEnd.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/taxi/TaxiNodes.h"
#include "support/CurrentDirectory.h"
#include "support/TempDir.h"

inline void PushKey(SDL_Scancode code, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&event);
}

// At a point of the 800 x 600 picture, which the window shows scaled to its own size.
inline void PushMouse(Uint32 type, int x, int y)
{
    if (gEngine->window != nullptr && gEngine->window->width > 0 && gEngine->window->height > 0)
    {
        x = x * gEngine->window->width / 800;
        y = y * gEngine->window->height / 600;
    }
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION)
    {
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = 1;
    }
    else
    {
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
    }
    SDL_PushEvent(&event);
}

// A minute of a run's game time in frames: the run's clock moves 1/60 s a frame (FrameClock below).
constexpr int kFramesPerMinute = 60 * 60;

class FrameScript : public kxConsoleSink
{
public:
    int GetLevel() const override { return 3; }
    void Write(const std::u16string& text) override
    {
        // Runs under the manager's lock.
        for (kxConsoleSink* sink : gLog->Sinks())
        {
            if (sink != this)
            {
                sink->level = 0;
            }
        }
        Heard(text);
        if (StartsWith(text, u"Shutting down"))
        {
            RunEnding();
        }
    }

    // The engine's frame hook: the script's step of the frame.
    void Frame()
    {
        ++framesRun;
        if (drawSmall)
        {
            KeepPictureSmall();
        }
        Step();
    }

protected:
    // For a test that reads nothing off the screen: the game's pictures are drawn small (SmallPicture.h).
    void DrawSmall() { drawSmall = true; }

    // True once the game has run more than `limit` frames with this script: a script that has not come to
    // its end by then has failed. A frame is the same game time however loaded the machine is, so the
    // limit holds on a busy machine as on a quiet one; CTest's timeout stands behind it.
    bool PastFrames(int limit) const { return framesRun > limit; }

    // The run is ending: the game and its devices are still there, and go before the run returns. A script
    // that put objects of its own into the game takes them out here.
    virtual void RunEnding() {}
    // Every line of the log.
    virtual void Heard(const std::u16string& text) { (void)text; }
    // Once per frame, before the frame's input.
    virtual void Step() = 0;

    // Presses the console key in the first frame in which `ready` holds and releases it in the next; true
    // from the frame after that on.
    bool ConsoleKeyTyped(bool ready)
    {
        if (consoleKey == 0 && ready)
        {
            PushKey(SDL_SCANCODE_GRAVE, true);
            consoleKey = 1;
        }
        else if (consoleKey == 1)
        {
            PushKey(SDL_SCANCODE_GRAVE, false);
            consoleKey = 2;
        }
        else
        {
            return consoleKey == 2;
        }
        return false;
    }

    // The test session's sample script holds the start, darkened, until a key: presses Space while the start
    // screen shows and releases it in the next frame; true once the game state runs without it.
    bool StartScreenDismissed()
    {
        if (GameState == nullptr)
        {
            return false;
        }
        if (startKeyDown)
        {
            PushKey(SDL_SCANCODE_SPACE, false);
            startKeyDown = false;
            return false;
        }
        if (GameState->startScreen)
        {
            PushKey(SDL_SCANCODE_SPACE, true);
            startKeyDown = true;
            return false;
        }
        return true;
    }

    // The script's last steps once it has pressed the screenshot key: the key released in the next frame,
    // the run stopped once "Shot0001.TGA" is written.
    void AwaitScreenshot()
    {
        if (!screenshotKeyReleased)
        {
            PushKey(SDL_SCANCODE_PRINTSCREEN, false);
            screenshotKeyReleased = true;
        }
        else if (std::filesystem::exists("Shot0001.TGA"))
        {
            gEngine->StopRunning();
        }
    }

private:
    bool drawSmall = false;
    int framesRun = 0;
    int consoleKey = 0;
    bool screenshotKeyReleased = false;
    bool startKeyDown = false;
};

// A copy of the sample game folder, current while it lives, which also holds the run's settings file; the
// game draws off screen. The session a "-TEST"
// start loads is the named script in the place of "Scripts\Autoload.kxScript": the parked chase cars unless
// a test asks for another (the hub itself is "Autoload").
class GameFolder
{
public:
    explicit GameFolder(const std::string& testScript = "Parked")
        : inGame((std::filesystem::copy(VR_GAME_DIR, dir.Path(), std::filesystem::copy_options::recursive), dir.Path()))
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The settings file of the run is the test's own.
        setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        if (testScript != "Autoload")
        {
            const std::filesystem::path scripts = std::filesystem::path(dir.Path()) / "Scripts";
            std::filesystem::copy_file(scripts / (testScript + ".kxScript"), scripts / "Autoload.kxScript",
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    TempDir dir;
    CurrentDirectory inGame;
};

// Runs the whole game in this process, wired as the executable wires it, with the script taking a step every
// frame and hearing every log line, on a clock that moves 1/60 s a frame; returns the entry's result.
inline int RunGame(FrameScript& script, const char16_t* commandLine)
{
    FrameClock clock;
    gLog->AddSink(&script);
    gEngine->frameHook = [&script, &clock] {
        clock.Advance();
        script.Frame();
    };
    FrontEndHooks = MakeFrontEndHooks();
    InstallTaxiClassRows();
    const int result = WinMain(nullptr, nullptr, commandLine, 1);
    gEngine->frameHook = nullptr;
    gLog->RemoveSink(&script);
    return result;
}
