// The list menus: items fly in one after another, each sounding once as it arrives, and the highlighted one
// grows; up and down wrap over the selectable items; Escape resumes only a game that can be resumed; a new
// career asks first while one is running; the prologue starts with the player's parameter and says where its
// end leads.
#include <gtest/gtest.h>

#include <cmath>

#include "FrontEndFixture.h"
#include "engine/core/EntityManager.h"
#include "engine/net/NetNode.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/LoadScreen.h"
#include "game/frontend/MainMenu.h"
#include "game/mission/modes/ScriptParameter.h"

namespace
{

class ListMenus : public FrontEndFixture
{
protected:
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        MakeGameState();
        menu = std::make_unique<kxMainMenu>();
    }
    void TearDown() override
    {
        if (auto* screen = dynamic_cast<kxLoadScreen*>(gEngine->current))
        {
            screen->Release();
        }
        ClearScriptParameters(*game->entities);
        menu.reset();
        FrontEndFixture::TearDown();
    }

    void Frames(int count, float dt)
    {
        gEngine->frameTime = dt;
        for (int i = 0; i < count; ++i)
        {
            menu->Update();
        }
    }
    void Press(int key)
    {
        input.NextFrame();
        input.pressed = {key};
        menu->HandleInput();
        input.NextFrame();
    }

    std::unique_ptr<kxMainMenu> menu;
};

TEST_F(ListMenus, ItemsFlyInOneAfterAnotherEachSoundingOnceAsItArrives)
{
    menu->Activate();
    EXPECT_FLOAT_EQ(menu->items[0].xOffset, -200.0f);
    EXPECT_NEAR(menu->items[6].xOffset, -200.0f - 80.0f * std::pow(6.0f, 0.9f), 1e-3f);
    EXPECT_NEAR(menu->items[6].xOffset, -601.3f, 0.1f);
    audio->played.clear();
    // Item 0 arrives after (200 - 30) / 400 s, item 1 after (280 - 30) / 400 s, item 6 after 1.43 s.
    Frames(50, 0.01f);
    EXPECT_EQ(audio->Count("MENUBAR.WAV"), 1) << "item 0 by half a second";
    Frames(300, 0.01f);
    EXPECT_EQ(audio->Count("MENUBAR.WAV"), 7);
    for (const kxListMenuItem& item : menu->items)
    {
        EXPECT_NEAR(item.xOffset, 0.0f, 0.01f);
    }
    EXPECT_NEAR(menu->items[0].scale, 1.15f, 1e-3f) << "the highlighted item";
    EXPECT_NEAR(menu->items[0].glow, 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(menu->items[1].scale, 1.0f);
    menu->Deactivate();
}

TEST_F(ListMenus, UpAndDownWrapOverTheSelectableItemsOnly)
{
    menu->Activate();
    for (kxListMenuItem& item : menu->items)
    {
        item.selectable = 0;
    }
    menu->items[2].selectable = 1;
    menu->selected = 0;
    for (int key : {kxKey::Up, kxKey::Down})
    {
        Press(key);
        EXPECT_EQ(menu->selected, 2) << key;
    }
    menu->items[5].selectable = 1;
    Press(kxKey::Up);
    EXPECT_EQ(menu->selected, 5) << "up from the top wraps to the last";
    Press(kxKey::Down);
    EXPECT_EQ(menu->selected, 2) << "down from the last wraps to the first";
    EXPECT_EQ(audio->Count("MENUOVER.WAV"), 4);
    // With no item selectable the search ends where it began.
    for (kxListMenuItem& item : menu->items)
    {
        item.selectable = 0;
    }
    Press(kxKey::Down);
    EXPECT_EQ(menu->selected, 2);
    menu->Deactivate();
}

// A slow frame (the fly-in's first ones build the item images) may bring two taps of Down at once: both count,
// so from a new player's first item, New Career, two taps choose Options (one would choose Multiplayer, which
// without a career starts the prologue).
TEST_F(ListMenus, EveryTapOfAFrameCounts)
{
    menu->Activate();
    menu->items[kxMainMenu::kResumeItem].selectable = 0;
    menu->items[kxMainMenu::kCareerItem].selectable = 0;
    Frames(2, 0.01f);
    input.NextFrame();
    input.pressed = {kxKey::Down};
    input.extraPresses[kxKey::Down] = 1;
    menu->HandleInput();
    EXPECT_EQ(menu->selected, kxMainMenu::kOptionsItem);
    input.NextFrame();
    input.pressed = {kxKey::Up};
    input.extraPresses[kxKey::Up] = 2;
    menu->HandleInput();
    EXPECT_EQ(menu->selected, kxMainMenu::kDemoItem) << "three up from Options wrap past New Career";
    menu->Deactivate();
}

TEST_F(ListMenus, EscapeResumesOnlyAGameThatCanBeResumed)
{
    for (const bool resumable : {false, true})
    {
        SCOPED_TRACE(resumable);
        menu->items[kxMainMenu::kResumeItem].selectable = resumable ? 1 : 0;
        gEngine->current = menu.get();
        menu->selected = kxMainMenu::kOptionsItem;
        Press(kxKey::Escape);
        EXPECT_EQ(gEngine->current, resumable ? static_cast<MLP*>(game.get()) : menu.get());
        if (resumable)
        {
            EXPECT_EQ(WorldSoundGroup.gain, SoundVolumeOption.value);
        }
    }
    gEngine->current = nullptr;
}

// Under the menu a local game pauses; a network game runs on, and only while it can be resumed.
TEST_F(ListMenus, UnderTheMenuALocalGamePausesAndANetworkGameRunsOn)
{
    kxClientNode node;
    for (const bool network : {false, true})
    {
        game->clientNode = network ? &node : nullptr;
        for (const bool resumable : {true, false})
        {
            SetResumeItemEnabled(resumable);
            const bool runs = network && resumable;
            EXPECT_EQ(game->updateWhenCovered, runs) << network << resumable;
            EXPECT_EQ(game->keepWhenCovered, runs) << network << resumable;
        }
    }
    game->clientNode = nullptr;
}

TEST_F(ListMenus, ANewCareerAsksFirstWhileOneIsRunningAndThePrologueSaysWhereItsEndLeads)
{
    struct Case
    {
        const char* what;
        std::int32_t item;
        std::uint8_t careerStarted;
        // How the question is answered: 0 none asked, else the key or the click.
        int answer;
        bool prologue;
        bool followUp;
    };
    constexpr int kClickYes = -1;
    constexpr int kClickNo = -2;
    const Case cases[] = {
        {"no career: a new one at once", kxMainMenu::kNewCareerItem, 0, 0, true, true},
        {"a career: Enter confirms", kxMainMenu::kNewCareerItem, 1, kxKey::Enter, true, true},
        {"a career: a click on yes", kxMainMenu::kNewCareerItem, 1, kClickYes, true, true},
        {"a career: a click on no", kxMainMenu::kNewCareerItem, 1, kClickNo, false, false},
        {"a career: Escape", kxMainMenu::kNewCareerItem, 1, kxKey::Escape, false, false},
        {"multiplayer without a career: the prologue first", kxMainMenu::kMultiplayerItem, 0, 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gEngine->current = menu.get();
        menu->dialogShown = 0;
        menu->dialogVisibility = 0.0f;
        GameConfig.careerStarted = c.careerStarted;
        GameConfig.money = 300.0f;
        GameConfig.missionCounter = 4;
        GameConfig.playerName = u"Ann";
        GameConfig.lastCar = u"COUPE";
        menu->selected = c.item;
        menu->OnItemActivated();
        if (c.answer != 0)
        {
            EXPECT_EQ(menu->dialogShown, 1);
            EXPECT_EQ(gEngine->current, menu.get()) << "nothing starts before the answer";
            Frames(100, 0.01f);
            if (c.answer == kClickYes || c.answer == kClickNo)
            {
                const Rect text = menu->DialogTextRect(c.answer == kClickYes ? 1 : 2);
                input.cursorAt = IntPoint{static_cast<std::int32_t>(text.left + 12), static_cast<std::int32_t>(text.top + 12)};
                input.NextFrame();
                input.pressed = {kFirstMouseButton};
                menu->HandleInput();
            }
            else
            {
                input.NextFrame();
                input.pressed = {c.answer};
                input.held = {c.answer};
                menu->HandleInput();
                input.held.clear();
            }
            EXPECT_EQ(menu->dialogShown, 0);
        }
        auto* screen = dynamic_cast<kxLoadScreen*>(gEngine->current);
        ASSERT_EQ(screen != nullptr, c.prologue);
        if (!c.prologue)
        {
            EXPECT_EQ(GameConfig.money, 300.0f) << "the career is kept";
            continue;
        }
        EXPECT_EQ(screen->scriptPath, u"Scripts\\Prologue.kxScript");
        EXPECT_EQ(screen->worldPath, u"Maps\\World.KXW");
        EXPECT_EQ(PrologueFollowUp(), c.followUp);
        if (c.item == kxMainMenu::kNewCareerItem)
        {
            EXPECT_EQ(GameConfig.money, 0.0f) << "a new career";
            EXPECT_EQ(GameConfig.missionCounter, 0) << "from the first mission";
            EXPECT_TRUE(GameConfig.lastCar.empty());
        }
        ASSERT_EQ(ScriptParameters.size(), 1u);
        auto* player = dynamic_cast<kxRushCreatePlayerParameter*>(game->entities->FindEntity(ScriptParameters[0]));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->name, u"Player 1");
        EXPECT_EQ(player->playerName, u"Ann");
        // A human on this machine, with the automatic gearbox: the prologue can be driven with the arrow keys.
        EXPECT_EQ(player->automaticGears, 1);
        EXPECT_EQ(player->ai, 0);
        EXPECT_EQ(player->local, 1);
        screen->Release();
        gEngine->current = nullptr;
        gEngine->stack.clear();
    }
}

} // namespace
