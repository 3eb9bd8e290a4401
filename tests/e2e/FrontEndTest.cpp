// The front end as a player uses it, the whole game in a process of its own (two runs, each forked from
// the test) in a copy of the sample game folder whose settings file is the test's own:
// - the first run goes from the main menu to the options, into the Audio panel, holds the left key on the
//   music volume, goes back with Escape twice and leaves through the demo panel; the settings file then
//   holds the lowered volume;
// - the second run opens the Audio panel again: its screenshot shows the item texts and the music slider's
//   bar as long as the stored volume says, the sound volume's at its default.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "FrameScript.h"
#include "Screenshot.h"
#include "engine/core/Stream.h"
#include "engine/runtime/menu/MenuItem.h"
#include "engine/runtime/menu/MenuScreen.h"
#include "game/common/GameConfig.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/MainMenu.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace front_end_test
{

namespace
{

// Two minutes of game time, several times what the script takes.
constexpr int kFrameLimit = 2 * kFramesPerMinute;
constexpr int kTimedOut = 3;
// The Audio panel's four items stand from y = 277 - 4 x 18 / 2 at x 135; slider bars 250 to the right.
constexpr int kAudioTop = 241;
constexpr int kBarLeft = 135 + 250;
constexpr int kBarWidth = 128;

// Plays a list of steps: each waits for its condition, then presses its key for one frame.
class StepScript final : public FrameScript
{
public:
    struct Step
    {
        std::function<bool()> ready;
        SDL_Scancode key;
        // Held while `ready` of the next step is false.
        bool hold = false;
    };

    std::vector<Step> steps;
    bool timedOut = false;
    bool finished = false;

protected:
    void Step() override
    {
        if (PastFrames(kFrameLimit))
        {
            timedOut = true;
            gEngine->StopRunning();
            return;
        }
        if (released != SDL_SCANCODE_UNKNOWN)
        {
            PushKey(released, false);
            released = SDL_SCANCODE_UNKNOWN;
            return;
        }
        if (next >= steps.size())
        {
            return;
        }
        const auto& step = steps[next];
        if (held != SDL_SCANCODE_UNKNOWN && !step.ready())
        {
            return;
        }
        if (held != SDL_SCANCODE_UNKNOWN)
        {
            PushKey(held, false);
            held = SDL_SCANCODE_UNKNOWN;
        }
        if (!step.ready())
        {
            return;
        }
        if (step.key != SDL_SCANCODE_UNKNOWN)
        {
            PushKey(step.key, true);
            (step.hold ? held : released) = step.key;
        }
        finished = ++next == steps.size();
    }

private:
    std::size_t next = 0;
    SDL_Scancode released = SDL_SCANCODE_UNKNOWN;
    SDL_Scancode held = SDL_SCANCODE_UNKNOWN;
};

// Runs the steps in a child process; its exit status: the game's result, or kTimedOut.
int RunInChild(const std::function<void(StepScript&)>& build)
{
    const pid_t child = fork();
    if (child == 0)
    {
        StepScript script;
        build(script);
        const int result = RunGame(script, u"-M");
        _exit(script.timedOut || !script.finished ? kTimedOut : result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Current(const char16_t* name)
{
    return gEngine->current != nullptr && gEngine->current->name == name && gEngine->current->alpha >= 1.0f;
}

kxMenuScreen* AudioPanel()
{
    return Current(u"Audio") ? static_cast<kxMenuScreen*>(gEngine->current) : nullptr;
}

// From the main menu, once its items have come in, to the Audio panel: down twice from "New Career" to the
// options, Enter, down to "Audio", Enter.
void ToAudioPanel(StepScript& script)
{
    const auto mainMenuReady = [] { return Current(u"Main") && GetMainMenu()->items[6].xOffset > -1.0f; };
    script.steps.push_back({mainMenuReady, SDL_SCANCODE_DOWN});
    script.steps.push_back({[] { return GetMainMenu()->selected == 3; }, SDL_SCANCODE_DOWN});
    script.steps.push_back({[] { return GetMainMenu()->selected == 4; }, SDL_SCANCODE_RETURN});
    script.steps.push_back({[] { return Current(u"Options"); }, SDL_SCANCODE_DOWN});
    script.steps.push_back({[] { return GetOptionsMenu()->selected == 1; }, SDL_SCANCODE_RETURN});
}

// The bar's drawn width on the row through its middle: inside the framed track, its pixels stand out from
// the track's black.
int BarWidth(const Picture& shot, int y)
{
    int width = 0;
    for (int x = kBarLeft; x < kBarLeft + kBarWidth; ++x)
    {
        const Rgb c = PixelColour(shot.At(x, y));
        if (c.r + c.g + c.b > 40.0)
        {
            width = x - kBarLeft + 1;
        }
    }
    return width;
}

TEST(FrontEnd, AVolumeLoweredByKeysIsThereAtTheNextStart)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string settings = game.dir.Path() + "/VelvetRun.GRS";

    const int first = RunInChild([](StepScript& script) {
        ToAudioPanel(script);
        // Down to the music volume and hold left until it is below a third.
        script.steps.push_back({[] { return AudioPanel() != nullptr; }, SDL_SCANCODE_DOWN});
        script.steps.push_back({[] { return AudioPanel()->selected == 1; }, SDL_SCANCODE_LEFT, true});
        script.steps.push_back({[] { return MusicVolumeOption.value < 0.3f; }, SDL_SCANCODE_ESCAPE});
        script.steps.push_back({[] { return Current(u"Options"); }, SDL_SCANCODE_ESCAPE});
        // Back in the main menu: down from "New Career" to the demo, Enter, and once it has been up five
        // seconds, Escape ends the program.
        for (int i = 0; i < 4; ++i)
        {
            script.steps.push_back({[i] { return Current(u"Main") && GetMainMenu()->selected == 2 + i; },
                                    SDL_SCANCODE_DOWN});
        }
        script.steps.push_back({[] { return GetMainMenu()->selected == 6; }, SDL_SCANCODE_RETURN});
        script.steps.push_back({[] { return Current(u"Demo") && gEngine->current->time > 5.5f; },
                                SDL_SCANCODE_ESCAPE});
    });
    ASSERT_EQ(first, 0) << "the first run did not finish its steps";
    kxSettingsFile saved;
    kxFileStream file(u"VelvetRun.GRS", settings);
    ASSERT_TRUE(ReadSettingsFile(file, saved));
    EXPECT_LT(saved.musicVolume, 0.3f);
    EXPECT_GT(saved.musicVolume, 0.0f);
    EXPECT_FLOAT_EQ(saved.soundVolume, 0.6f);

    const int second = RunInChild([](StepScript& script) {
        ToAudioPanel(script);
        script.steps.push_back({[] { return AudioPanel() != nullptr && AudioPanel()->time > 0.5f; },
                                SDL_SCANCODE_PRINTSCREEN});
        script.steps.push_back({[] { return std::filesystem::exists("Shot0001.TGA"); }, SDL_SCANCODE_UNKNOWN});
        script.steps.push_back({[] {
                                    gEngine->StopRunning();
                                    return true;
                                },
                                SDL_SCANCODE_UNKNOWN});
    });
    ASSERT_EQ(second, 0) << "the second run did not finish its steps";
    Picture shot;
    ASSERT_TRUE(ReadTarga(game.dir.Path() + "/Shot0001.TGA", shot));
    // The item texts: "Sound volume", "Music volume" and "Back" in light letters in their rows (the
    // highlighted one pulses down to a quarter of white), nothing in the spacer's.
    for (const int row : {0, 1, 3})
    {
        const int y = kAudioTop + 18 * row;
        EXPECT_GT(shot.Lit(135, y, 135 + 200, y + 16, 50), 20) << "item " << row;
    }
    EXPECT_EQ(shot.Lit(135, kAudioTop + 36, 135 + 200, kAudioTop + 52, 50), 0) << "the spacer";
    // The bars: the sound volume's default and the music volume the first run left.
    EXPECT_NEAR(BarWidth(shot, kAudioTop + 8), std::floor(kBarWidth * 0.6f), 2.0);
    EXPECT_NEAR(BarWidth(shot, kAudioTop + 18 + 8), std::floor(kBarWidth * saved.musicVolume), 2.0);
}

} // namespace

} // namespace front_end_test
