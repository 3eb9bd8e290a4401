// The whole game in this process, in a copy of the sample game folder, driven by injected SDL events: once
// the career has started, up from "New Career" and Enter open the select menu from the main menu's career
// item; a click on the next-car button turns the preview to the next sample car, which a screenshot shows
// inside the preview's picture; a click on Start starts the career's first mission with the player and three
// computer racers set up for it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/FrameScript.h"
#include "e2e/Screenshot.h"
#include "engine/core/WideString.h"
#include "engine/runtime/Engine.h"
#include "engine/window/Window.h"
#include "game/common/GameConfig.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/MainMenu.h"
#include "game/frontend/SelectMenu.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/core/CodePage.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace select_menu_test
{

namespace
{

// A minute of game time, several times what the script takes.
constexpr int kFrameLimit = kFramesPerMinute;
// The next-car button's middle: the setup screen's panel stands at x 300.
constexpr int kNextCarX = 300 + 361 + 15;
constexpr int kNextCarY = 405 + 15;
constexpr int kStartX = 300 + 317 + 50;
constexpr int kStartY = 551 + 15;

class SelectScript final : public FrameScript
{
public:
    std::vector<std::string> menuLines;
    std::u16string carBeforeClick;
    std::u16string carShown;
    bool timedOut = false;

protected:
    void Heard(const std::u16string& text) override
    {
        if (StartsWith(text, u"kxNewSelectMenu:"))
        {
            menuLines.push_back(platform::Utf8FromUtf16(text));
        }
    }
    void Step() override
    {
        if (PastFrames(kFrameLimit))
        {
            timedOut = true;
            gEngine->StopRunning();
            return;
        }
        auto* state = dynamic_cast<kxSelectMenuState*>(gEngine->current);
        kxGameSetupScreen* setup = state != nullptr ? state->menu->currentSetup : nullptr;
        switch (phase)
        {
        case 0:
            // A career as the prologue's end leaves it: started, its menu item selectable; up from "New
            // Career" to it.
            if (gEngine->current == GetMainMenu() && GetMainMenu()->alpha >= 1.0f && ++settled > 5)
            {
                GameConfig.careerStarted = 1;
                SetCareerItemEnabled(true);
                PushKey(SDL_SCANCODE_UP, true);
                ++phase;
            }
            break;
        case 1:
            PushKey(SDL_SCANCODE_UP, false);
            ++phase;
            break;
        case 2:
            if (GetMainMenu()->selected == kxMainMenu::kCareerItem)
            {
                PushKey(SDL_SCANCODE_RETURN, true);
                ++phase;
            }
            break;
        case 3:
            PushKey(SDL_SCANCODE_RETURN, false);
            settled = 0;
            ++phase;
            break;
        case 4:
            if (setup != nullptr && ++settled > 10)
            {
                carBeforeClick = setup->preview->shown != nullptr ? setup->preview->shown->name : u"";
                PushMouse(SDL_MOUSEMOTION, kNextCarX, kNextCarY);
                PushMouse(SDL_MOUSEBUTTONDOWN, kNextCarX, kNextCarY);
                ++phase;
            }
            break;
        case 5:
            PushMouse(SDL_MOUSEBUTTONUP, kNextCarX, kNextCarY);
            ++phase;
            break;
        case 6:
            // Zoomed in again.
            if (setup != nullptr && setup->previewShown.x > 419.0f)
            {
                carShown = setup->preview->shown != nullptr ? setup->preview->shown->name : u"";
                PushKey(SDL_SCANCODE_PRINTSCREEN, true);
                ++phase;
            }
            break;
        case 7:
            PushKey(SDL_SCANCODE_PRINTSCREEN, false);
            ++phase;
            break;
        case 8:
            if (std::filesystem::exists("Shot0001.TGA"))
            {
                PushMouse(SDL_MOUSEMOTION, kStartX, kStartY);
                PushMouse(SDL_MOUSEBUTTONDOWN, kStartX, kStartY);
                ++phase;
            }
            break;
        case 9:
            PushMouse(SDL_MOUSEBUTTONUP, kStartX, kStartY);
            ++phase;
            break;
        default:
            if (menuLines.size() >= 5 || ++waited > 200)
            {
                gEngine->StopRunning();
            }
            break;
        }
    }

private:
    int phase = 0;
    int settled = 0;
    int waited = 0;
};

// Pixels of the box that differ clearly from the background, which is the same along each row (a gradient
// from top to bottom): the row's colour is read right of the preview.
int CarPixels(const Picture& shot, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
    {
        const std::uint32_t ground = shot.At(795, y);
        for (int x = left; x < right; ++x)
        {
            const std::uint32_t p = shot.At(x, y);
            int difference = 0;
            for (int shift : {0, 8, 16})
            {
                difference += std::abs(static_cast<int>((p >> shift) & 255) - static_cast<int>((ground >> shift) & 255));
            }
            count += difference > 60 ? 1 : 0;
        }
    }
    return count;
}

TEST(SelectMenu, TheNextCarTurnsInThePreviewAndStartSetsUpTheFirstMissionsFourRacers)
{
    GameFolder game;
    SelectScript script;
    const int result = RunGame(script, u"-M");

    EXPECT_EQ(result, 0);
    ASSERT_FALSE(script.timedOut) << "the script did not finish";
    std::string told;
    for (const std::string& line : script.menuLines)
    {
        told += line + "\n";
    }
    SCOPED_TRACE(told);
    EXPECT_EQ(script.carBeforeClick, u"Coupe") << "a new career opens on the first car type";
    EXPECT_EQ(script.carShown, u"Police") << "the click chose the next one";
    ASSERT_EQ(script.menuLines.size(), 5u);
    EXPECT_NE(script.menuLines[0].find("Scripts\\Mission1.kxScript against 3 computer racers"), std::string::npos);
    EXPECT_NE(script.menuLines[1].find("Player 1 is "), std::string::npos);
    EXPECT_NE(script.menuLines[1].find(" in Police, colour 0"), std::string::npos);
    for (int i = 2; i <= 4; ++i)
    {
        EXPECT_NE(script.menuLines[static_cast<std::size_t>(i)].find("Player " + std::to_string(i) + " is AI " +
                                                                     std::to_string(i - 1) + " in "),
                  std::string::npos);
    }

    Picture shot;
    ASSERT_TRUE(ReadTarga("Shot0001.TGA", shot));
    ASSERT_EQ(shot.width, 800);
    // Inside the preview's picture, below the colour buttons; the car fills a good part of it.
    EXPECT_GT(CarPixels(shot, 330, 240, 730, 385), 2000);
    EXPECT_LT(CarPixels(shot, 330, 240, 730, 385), 400 * 145) << "not everything";
}

} // namespace

} // namespace select_menu_test
