// The whole game in this process, in a copy of the sample game folder, driven by injected SDL events:
// - started without "-M" with "Intro1.AVI" and a second movie "Intro2.AVI": Escape while the first plays
//   ends that one only, the second plays to its end with its tone (captured through SDL's disk output),
//   then the main menu is current and fills the screen with its background, its items, the highlighted
//   item's picture and the cursor;
// - in a test session Escape brings the main menu over the game and Enter on its resume item returns.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/AudioCapture.h"
#include "e2e/FrameScript.h"
#include "e2e/Screenshot.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/menu/MenuItem.h"
#include "engine/runtime/menu/MenuScreen.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/MainMenu.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "platform/core/CodePage.h"
#include "support/CurrentDirectory.h"
#include "support/TempDir.h"
#include "tools/movie/MovieWriter.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace intro_and_menu_test
{

namespace
{

// A minute of game time, several times what the script takes: a script that has not finished by then has
// failed.
constexpr int kFrameLimit = kFramesPerMinute;

// Notes the intro player's lines and plays one step of the test's script on each frame the engine runs,
// giving up after the time limit.
class Script : public FrameScript
{
public:
    std::vector<std::string> movieLines;
    int frames = 0;
    bool timedOut = false;

protected:
    void Heard(const std::u16string& text) override
    {
        if (StartsWith(text, u"kxIntroMoviePlayer:"))
        {
            movieLines.push_back(platform::Utf8FromUtf16(text));
            OnMovieLine(text);
        }
    }
    void Step() override
    {
        ++frames;
        if (PastFrames(kFrameLimit))
        {
            timedOut = true;
            gEngine->StopRunning();
            return;
        }
        Play();
    }
    virtual void OnMovieLine(const std::u16string&) {}
    // The test's own step.
    virtual void Play() = 0;

private:
};

bool HasLine(const std::vector<std::string>& lines, const std::string& start)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

class IntroScript final : public Script
{
public:
    bool menuCurrent = false;

protected:
    void OnMovieLine(const std::u16string& text) override
    {
        if (text == u"kxIntroMoviePlayer: Playing Intro1.AVI")
        {
            PushKey(SDL_SCANCODE_ESCAPE, true);
            PushKey(SDL_SCANCODE_ESCAPE, false);
        }
    }
    void Play() override
    {
        MLP* menu = GetMainMenu();
        switch (phase)
        {
        case 0:
            // Faded in, and a moment more for the highlight to pulse.
            if (gEngine->current == menu && menu->alpha >= 1.0f && ++settled > 5)
            {
                menuCurrent = true;
                PushKey(SDL_SCANCODE_PRINTSCREEN, true);
                ++phase;
            }
            break;
        default:
            AwaitScreenshot();
            break;
        }
    }

private:
    int phase = 0;
    int settled = 0;
};

TEST(IntroAndMenu, EscapeEndsTheFirstMovieOnlyThenTheMainMenuFillsTheScreen)
{
    GameFolder game;
    MovieWriterSettings second;
    second.frameCount = 25;
    std::string error;
    const std::vector<std::uint8_t> movie =
        WriteMovie(second, [](int, std::vector<std::uint32_t>& pixels) { std::fill(pixels.begin(), pixels.end(), 0xFF204080u); },
                   error);
    ASSERT_FALSE(movie.empty()) << error;
    game.dir.Write("Intro2.AVI", std::string(movie.begin(), movie.end()));
    const std::string sound = game.dir.File("sound.raw");
    IntroScript script;
    const int result = RunGameHeard(script, u"", sound);

    EXPECT_EQ(result, 0);
    ASSERT_FALSE(script.timedOut) << "the script did not finish";
    const std::vector<std::string>& lines = script.movieLines;
    const bool menuCurrent = script.menuCurrent;
    std::string told;
    for (const std::string& line : lines)
    {
        told += line + "\n";
    }
    SCOPED_TRACE(told);
    EXPECT_TRUE(HasLine(lines, "kxIntroMoviePlayer: Playing Intro1.AVI"));
    EXPECT_TRUE(HasLine(lines, "kxIntroMoviePlayer: Intro1.AVI stopped after"));
    EXPECT_TRUE(HasLine(lines, "kxIntroMoviePlayer: Playing Intro2.AVI"));
    EXPECT_TRUE(HasLine(lines, "kxIntroMoviePlayer: Intro2.AVI ended after 25 pictures"));
    EXPECT_FALSE(HasLine(lines, "kxIntroMoviePlayer: Intro3.AVI"));
    ASSERT_TRUE(menuCurrent);
    EXPECT_GE(ToneBlocks(sound, 440.0), 5) << "the second movie's tone is heard";

    Picture shot;
    ASSERT_TRUE(ReadTarga("Shot0001.TGA", shot));
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);
    // The background everywhere the items and cursor are not: dark, and bluer at the bottom than the top.
    const std::uint32_t top = shot.At(400, 10);
    const std::uint32_t bottom = shot.At(400, 590);
    EXPECT_LT((top >> 16) & 255, 40u);
    EXPECT_GT(bottom & 255, (top & 255) + 20);
    // The list's items in white from "New Career" (the third item, at y 158 + 2 x 45) down; the resume and
    // career items above it are not selectable without a game and a career, so they are not drawn.
    EXPECT_GT(shot.Lit(60, 248, 420, 300, 160), 300) << "the new-career item";
    EXPECT_EQ(shot.Lit(60, 158, 420, 240, 100), 0) << "no resume or career item";
    // The highlighted item's picture in the background's window, brighter and redder than the background.
    const Rgb window = Mean(shot, 500, 190, 730, 420);
    const Rgb beside = Mean(shot, 420, 500, 780, 590);
    EXPECT_GT(window.r, beside.r + 40.0);
    EXPECT_GT(shot.Bright(0, 0, 16, 24), 5) << "the cursor";
}

class ResumeScript final : public Script
{
public:
    int phase = 0;
    bool resumeHighlighted = false;
    bool backInGame = false;

protected:
    void Play() override
    {
        MLP* menu = GetMainMenu();
        switch (phase)
        {
        case 0:
            if (gEngine->current == GameState && StartScreenDismissed() && ++inGame > 3)
            {
                PushKey(SDL_SCANCODE_ESCAPE, true);
                ++phase;
            }
            break;
        case 1:
            PushKey(SDL_SCANCODE_ESCAPE, false);
            ++phase;
            break;
        case 2:
            if (gEngine->current == menu)
            {
                kxMainMenu* main = GetMainMenu();
                resumeHighlighted = main->selected == kxMainMenu::kResumeItem &&
                                    main->items[kxMainMenu::kResumeItem].selectable != 0;
                PushKey(SDL_SCANCODE_RETURN, true);
                ++phase;
            }
            break;
        case 3:
            PushKey(SDL_SCANCODE_RETURN, false);
            ++phase;
            break;
        default:
            if (gEngine->current == GameState)
            {
                backInGame = true;
                gEngine->StopRunning();
            }
            break;
        }
    }

private:
    int inGame = 0;
};

TEST(IntroAndMenu, EscapeInTheGameOpensTheMenuWhoseResumeItemReturns)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ResumeScript script;
    EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    EXPECT_FALSE(script.timedOut) << "the script did not finish";
    EXPECT_GE(script.phase, 4) << "the menu did not come up";
    EXPECT_TRUE(script.resumeHighlighted);
    EXPECT_TRUE(script.backInGame);
}

} // namespace

} // namespace intro_and_menu_test
