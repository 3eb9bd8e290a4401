/*
 * Tests the select menu from opening to start: the choice of mission and car, the drawing of
 * opponents, the parameter objects set up for the racers, and the menu's drawing and messages.
 * Most tests fill GameConfig, call Open to make a single-player menu the engine's current state,
 * then act through Frame or direct calls. GameConfig, CarTypes, GameFonts and ScriptParameters are
 * globals, so settings must be in place before Open. A start is recognised by four entries in
 * ScriptParameters and by another state having become current.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "game/frontend/FrontEndTestSupport.h"
#include "game/frontend/NewCarMPSection.h"
#include "game/frontend/SelectMenu.h"
#include "game/session/GameState.h"
#include "platform/core/Rand.h"
#include "support/LogCapture.h"

namespace
{

class SelectMenuTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // A: class 1 in two colours, B: class 1 in one, C: class 2 in two, D: class 3 in one.
        SetCarTypes({{u"A", 1, 2}, {u"B", 1, 1}, {u"C", 2, 2}, {u"D", 3, 1}});
        // The rules 0, 1 and 2 match the missions' indices, so the mission that is current also
        // tells the rule in force. The third fixes car C in its second colour.
        WriteMission(u"Mission1.kxScript", {{"aiMode", 0}});
        WriteMission(u"Mission2.kxScript", {{"aiMode", 1}});
        WriteMission(u"Mission3.kxScript",
                     {{"aiMode", 2}, {"forcedCars", std::vector<kxScriptForcedCar>{{u"C", 1}, {}, {}, {}}}});
    }
    void TearDown() override
    {
        // The states are released while the engine of the base fixture still exists.
        Leave();
        ScreenFixture::TearDown();
    }

    // A single-player select menu made current, as the main menu opens it.
    kxNewSelectMenu& Open()
    {
        // Any earlier menu is deleted first, so references from a previous Open must not be used
        // after this call.
        Leave();
        state = new kxSelectMenuState(0);
        gEngine->SetMLP(state, true);
        return *state->menu;
    }
    // Back to an engine without states; what was pushed is released.
    void Leave()
    {
        // After a start another state, such as the load screen, is current and is released here.
        // The fixture's own state is left out because it is deleted below and would otherwise be
        // freed twice.
        if (gEngine->current != nullptr && gEngine->current != state)
        {
            gEngine->current->Release();
        }
        // The engine forgets its states before the menu is deleted, so it keeps no pointer to a
        // deleted one.
        gEngine->current = nullptr;
        gEngine->stack.clear();
        delete state;
        // Null again, so that a second Leave, as in TearDown after a test has already left, does
        // nothing more.
        state = nullptr;
    }
    // The names the listed parameter objects were set up with: slot, player, character, car, colour, AI.
    std::vector<std::string> Racers() const
    {
        std::vector<std::string> racers;
        for (const std::int32_t id : ScriptParameters)
        {
            // The cast is unchecked: each listed id must belong to a parameter object that still
            // exists.
            const auto* racer = static_cast<kxRushCreatePlayerParameter*>(entities.FindEntity(id));
            const std::u16string line = racer->name + u"|" + racer->playerName + u"|" + racer->driverModel + u"|" +
                                        racer->carType + u"|" + FormatWide("%d|%d", racer->colour, racer->ai);
            // Copies each wide character into one byte, which is enough for the plain ASCII names
            // used here.
            racers.emplace_back(line.begin(), line.end());
        }
        return racers;
    }
    void Frame()
    {
        state->HandleInput();
        state->Update();
        input.NextFrame();
    }

    // Owned by the fixture and deleted in Leave; null while no menu is open.
    kxSelectMenuState* state = nullptr;
};

TEST_F(SelectMenuTest, TheMissionsRuleChoosesTheOpponentsCarsFallingBackToThePlayersCar)
{
    struct Case
    {
        const char* name;
        std::int32_t rule;
        std::int32_t type;
        std::vector<kxCarChoice> candidates;
    };
    // A candidate is a pair of type index and colour, with A to D as 0 to 3. Rules 3 and 4 fall
    // back to 2, 2 falls back to 0, and 0 to the player's own car. For D with rule 3 there is no
    // higher class, no other type in class 3 and no second colour, which leaves {3, 0}.
    const Case cases[] = {
        {"0: the player's type in its other colours", 0, 0, {{0, 1}}},
        {"1: the player's car", 1, 0, {{0, 0}}},
        {"2: the other types of the class", 2, 0, {{1, 0}}},
        {"3: every higher class", 3, 0, {{2, 0}, {2, 1}, {3, 0}}},
        {"4: no lower class, so 2", 4, 0, {{1, 0}}},
        {"another value counts as 2", 7, 0, {{1, 0}}},
        {"4: every lower class", 4, 3, {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}}},
        {"3 to 2 to 0 with nothing left: the player's car", 3, 3, {{3, 0}}},
        {"0 for a type of one colour: the player's car", 0, 1, {{1, 0}}},
    };
    for (const Case& c : cases)
    {
        // The player's colour is 0 in each case, so rule 0 for A leaves colour 1.
        EXPECT_EQ(OpponentCandidates(c.rule, c.type, 0), c.candidates) << c.name;
    }
}

TEST_F(SelectMenuTest, ThreeOpponentsFromTwoPairsUseBothBeforeARepeat)
{
    const std::vector<kxCarChoice> pairs{{0, 0}, {2, 1}};
    // Two independent draws from two pairs would differ half the time, so passing all 16 seeds by
    // luck is about one in 65536.
    for (unsigned seed = 1; seed <= 16; ++seed)
    {
        platform::SeedRand(seed);
        const std::vector<kxCarChoice> drawn = DrawOpponents(pairs, 3);
        ASSERT_EQ(drawn.size(), 3u);
        // The third opponent has to repeat one of the two pairs, so the first two alone are
        // compared.
        EXPECT_FALSE(drawn[0] == drawn[1]) << "seed " << seed;
    }
}

TEST_F(SelectMenuTest, StartingStoresTheChoiceAndSetsUpThePlayerAndThreeComputerRacers)
{
    GameConfig.playerName = u"Ann";
    GameConfig.characterName = u"Driver";
    // Written in lower case to show that the lookup ignores case; after the start the stored name
    // has the type's own spelling, A.
    GameConfig.lastCar = u"a";
    GameConfig.colour = 1;
    // Two owned cars with different values, so taking the condition of the wrong one would show.
    GameConfig.ownedCars = {kxOwnedCar{u"A", 0.75f, 30.0f}, kxOwnedCar{u"C", 1.0f, 60.0f}};
    kxNewSelectMenu& menu = Open();
    ASSERT_NE(menu.currentSetup, nullptr);
    EXPECT_EQ(menu.currentSetup->preview->carIndex, 0) << "the last car, found whatever its letters' case";
    EXPECT_EQ(menu.currentSetup->preview->colourIndex, 1);
    menu.currentSetup->playerNameBox.SetText(u"Bo");
    // The option switched off here must reach both the player's parameter object and
    // GameConfig.optionFlag, but not the computer racers.
    menu.currentSetup->SetOption(0);
    LogCapture log;
    menu.StartSinglePlayer(1);

    EXPECT_TRUE(log.Has(u"SCRIPTS\\MISSION1.KXSCRIPT against 3 computer racers"));
    EXPECT_EQ(GameConfig.playerName, u"Bo");
    EXPECT_EQ(GameConfig.lastCar, u"A");
    // Rule 0: the other colour of the player's type, for all three.
    EXPECT_EQ(Racers(), (std::vector<std::string>{"Player 1|Bo|Driver|A|1|0", "Player 2|AI 1|AI|A|0|1",
                                                   "Player 3|AI 2|AI|A|0|1", "Player 4|AI 3|AI|A|0|1"}));
    // The player's object comes first in the list, followed by the three computer racers.
    const auto* player = static_cast<kxRushCreatePlayerParameter*>(entities.FindEntity(ScriptParameters[0]));
    EXPECT_EQ(player->healthFactor, 0.75f) << "the owned car's condition and fuel";
    EXPECT_EQ(player->fuel, 30.0f);
    EXPECT_EQ(player->automaticGears, 0) << "the player's option";
    EXPECT_EQ(GameConfig.optionFlag, 0);
    const auto* computer = static_cast<kxRushCreatePlayerParameter*>(entities.FindEntity(ScriptParameters[1]));
    EXPECT_EQ(computer->automaticGears, 1) << "computer racers shift by themselves";
    EXPECT_NE(gEngine->current, state) << "the load screen took over";

    // Opening the menu again deletes them and counts the game's entities from 3 again.
    const std::vector<std::int32_t> old = ScriptParameters;
    Open();
    EXPECT_TRUE(ScriptParameters.empty());
    for (const std::int32_t id : old)
    {
        EXPECT_EQ(entities.FindEntity(id), nullptr);
    }
    EXPECT_EQ(entities.nextId, 3 + 3) << "from 3, past the three missions read";
}

TEST_F(SelectMenuTest, TheCareerCounterWrapsOverTheMissionsAndAForcedCarLocksTheCarChoice)
{
    // 5 modulo three missions is 2, the mission with the forced car.
    GameConfig.missionCounter = 5;
    kxNewSelectMenu& menu = Open();
    kxGameSetupScreen& setup = *menu.currentSetup;
    Frame();
    EXPECT_TRUE(setup.preview->IsForced()) << "the third mission fixes the first player's car";
    // The forced car replaces what is shown, while carIndex keeps the player's own choice at 0.
    EXPECT_EQ(setup.preview->shown, CarTypes[2].get());
    EXPECT_EQ(setup.nextCarButton.IsEnabled(), false);
    EXPECT_EQ(setup.previousCarButton.caption.colour.r, 0.5f);
    EXPECT_EQ(setup.carNameLabel.caption.GetText(), LanguageText(502));
    // 205 is the right arrow's key code; with a free choice it would move to the next car.
    input.pressed.insert(205);
    Frame();
    EXPECT_EQ(setup.preview->carIndex, 0) << "the arrow keys do not change a fixed car";

    LogCapture log;
    menu.StartSinglePlayer(1);
    EXPECT_TRUE(log.Has(u"SCRIPTS\\MISSION3.KXSCRIPT")) << "counter 5 of three missions";

    // Counter 0 leads to the first mission, which forces no car, so the buttons must be enabled
    // and bright again.
    GameConfig.missionCounter = 0;
    Open();
    // Taken anew from the state, because the second Open deleted the menu that the earlier
    // references belong to.
    kxGameSetupScreen& free = *state->menu->currentSetup;
    Frame();
    EXPECT_FALSE(free.preview->IsForced());
    EXPECT_EQ(free.nextCarButton.IsEnabled(), true);
    EXPECT_EQ(free.nextCarButton.caption.colour.r, 1.0f);
}

TEST_F(SelectMenuTest, EnterStartsOnlyWhileNoTextBoxHoldsTheFocus)
{
    kxNewSelectMenu& menu = Open();
    // The last entry of the list holds the focus, so the name box now receives the keys and Enter
    // must not start.
    state->focus.push_back(&menu.currentSetup->playerNameBox);
    input.pressed.insert(28);
    Frame();
    EXPECT_TRUE(ScriptParameters.empty());
    EXPECT_EQ(gEngine->current, state);

    // Drops the text box and leaves the first entry. 156 is Enter on the number pad, which has to
    // start just as 28 does.
    state->focus.resize(1);
    input.pressed.insert(156);
    Frame();
    // The player and three computer racers.
    EXPECT_EQ(ScriptParameters.size(), 4u);
    EXPECT_NE(gEngine->current, state);
}

TEST_F(SelectMenuTest, WithoutMissionsOrCarsTheMenuOpensAndStartOnlyRefuses)
{
    for (const char16_t* file : {u"MISSION1", u"MISSION2", u"MISSION3"})
    {
        // The files and the car types are removed before the menu opens, as it reads the missions
        // then.
        files->files.erase(u"SCRIPTS\\" + std::u16string(file) + u".KXSCRIPT");
    }
    CarTypes.clear();
    kxNewSelectMenu& menu = Open();
    Frame();
    EXPECT_EQ(menu.currentSetup->startButton.refuse, 1);
    EXPECT_EQ(menu.currentSetup->preview->shown, nullptr);
    input.pressed.insert(28);
    Frame();
    EXPECT_TRUE(ScriptParameters.empty());
    EXPECT_EQ(gEngine->current, state);
    // Exactly one refusal sound: Enter causes it, and the frame before, without a key, stays
    // silent.
    EXPECT_EQ(audio->Count("FALSE.WAV"), 1);
}

TEST_F(SelectMenuTest, TheSetupScreenOpensOnTheFirstCarForAnUnknownNameAndWrapsThroughTheCars)
{
    GameConfig.lastCar = u"Hovercraft";
    // Colour 1 would exist for the first car, but it belongs to the unknown one, so it must fall
    // back to 0 as well.
    GameConfig.colour = 1;
    kxNewSelectMenu& menu = Open();
    kxGameSetupScreen& setup = *menu.currentSetup;
    EXPECT_EQ(setup.preview->carIndex, 0);
    EXPECT_EQ(setup.preview->colourIndex, 0);

    // Index 0 minus one wraps to 3, the last of the four types.
    setup.PreviousCar();
    EXPECT_EQ(setup.preview->carIndex, 3) << "before the first: the last";
    setup.SelectCar(3, 0);
    // Pretends the preview has fully grown; otherwise the reset to 0 by the change of car could
    // not be seen.
    setup.previewShown = Vec2{420.0f, 180.0f};
    // From index 3 the next would be 4, which wraps to 0.
    setup.NextCar();
    EXPECT_EQ(setup.preview->carIndex, 0);
    EXPECT_EQ(setup.preview->colourIndex, 0);
    EXPECT_EQ(setup.previewShown.x, 0.0f) << "zooms in again";

    // One colour row per car, with no buttons for a car of one colour.
    ASSERT_EQ(setup.colourRows.size(), 4u);
    EXPECT_EQ(setup.colourRows[0]->buttons.size(), 2u);
    EXPECT_EQ(setup.colourRows[1]->buttons.size(), 0u);
    const kxItemPayload colourButton{setup.colourRows[0]->buttons[1]->GetId()};
    menu.OnItemClicked(&colourButton);
    EXPECT_EQ(setup.preview->colourIndex, 1) << "a colour button chooses its colour";

    // A mission that keeps the option off greys the button and shows the off text.
    for (kxMissionRecord& record : menu.missionSection->groups[0].records)
    {
        // Set in every record of the group, so it holds for whichever one is current.
        record.secondFlag = 1;
    }
    // Asks for the option to be on; the mission's flag must win and keep the off text.
    setup.SetOption(1);
    EXPECT_FALSE(setup.optionButton.IsEnabled());
    EXPECT_EQ(setup.optionButton.textColour.r, 0.75f);
    EXPECT_EQ(setup.optionButton.lines[0].GetText(), LanguageText(50014));
    EXPECT_EQ(setup.optionButton.lines[1].GetText(), LanguageText(50015));
}

// Captions are centred to the half pixel: the car's name on the line through x 288, the Start button's
// caption in the middle of its button.
TEST_F(SelectMenuTest, CaptionsAreCentredToTheHalfPixel)
{
    // An odd width makes the half pixel visible: three characters are 21 pixels wide, half of that
    // is 10.5, and the label starts at 277.5.
    FixedPitchFont font(7.0f);
    kxLabel label;
    label.caption.SetFont(&font);
    label.caption.SetText(u"xxx");
    kxNewSelectMenu::CentreCaption(label);
    EXPECT_EQ(label.placement.GetPosition().x, 288.0f - 10.5f);
    EXPECT_EQ(label.placement.GetPosition().y, 415.0f);

    // All the game's fonts are swapped for the local one and kept here, because the menu built
    // below picks its fonts from this table.
    kxFont* hudFonts[kGameFontCount];
    std::copy(std::begin(GameFonts), std::end(GameFonts), std::begin(hudFonts));
    std::fill(std::begin(GameFonts), std::end(GameFonts), &font);
    kxIdNameMap& texts = *gEngine->language.texts;
    const std::u16string startText = LanguageText(50006);
    // A fixed text makes the expected width independent of the language: 5 * 7 is 35, and (100 -
    // 35) / 2 is 32.5.
    texts[50006] = u"Start";
    // The number is copied out, as the menu it comes from is deleted by Leave.
    const float offset = Open().currentSetup->startButton.caption.offset.x;
    texts[50006] = startText;
    // The menu must go before the local font does, since its captions were built with that font.
    Leave();
    std::copy(std::begin(hudFonts), std::end(hudFonts), std::begin(GameFonts));
    EXPECT_EQ(offset, 50.0f - 17.5f) << "five characters of 7 pixels in a button 100 wide";
}

// The screen's frame, a yellow quad a border larger than the screen, lies under the background; it shows
// wherever the background lets it through.
TEST_F(SelectMenuTest, TheScreensFrameIsDrawnUnderItsBackground)
{
    Open();
    // Leaves out what opening may have drawn, so the order below is that of one Render.
    drawn->records.clear();
    state->Render();
    // The frame reaches 2 pixels past the 800 by 600 screen on each side, from -2 to 802 and from
    // -2 to 602, which sets it apart from the background.
    const auto frame = std::find_if(drawn->records.begin(), drawn->records.end(), [](const OverlayRecord& r) {
        return r.what == "fill" && r.rect.left == -2.0f && r.rect.top == -2.0f;
    });
    ASSERT_NE(frame, drawn->records.end());
    EXPECT_EQ(frame->rect.right, 802.0f);
    EXPECT_EQ(frame->rect.bottom, 602.0f);
    EXPECT_EQ(frame->colour.r, 1.0f);
    EXPECT_EQ(frame->colour.g, 1.0f);
    EXPECT_EQ(frame->colour.b, 0.0f);
    // Viewport records are skipped because they can have the same rectangle as the background.
    const auto background = std::find_if(drawn->records.begin(), drawn->records.end(), [](const OverlayRecord& r) {
        return r.what != "viewport" && r.rect.left == 0.0f && r.rect.top == 0.0f && r.rect.right == 800.0f &&
               r.rect.bottom == 600.0f;
    });
    ASSERT_NE(background, drawn->records.end());
    // Records are kept in drawing order, so a smaller index means drawn earlier and therefore
    // underneath.
    EXPECT_LT(frame - drawn->records.begin(), background - drawn->records.begin()) << "the frame first";
}

// The menu reads the GUI messages of its widgets from bytes laid out as the table has them: the sender's id at
// 0, the key code at 4, the text widgets' confirmed byte at 8.
TEST_F(SelectMenuTest, TheMenuReadsItsGuiMessagesAtTheOffsetsOfTheirLayout)
{
    // Builds a payload of the given size: 4 bytes carry the id alone, 8 add the key code, and 12
    // add the confirmed byte. Fields beyond the size are left out, so the arguments for them do
    // not matter.
    const auto bytes = [](std::int32_t id, std::int32_t at4, std::uint8_t at8, std::size_t size) {
        std::vector<std::uint8_t> out(size, 0);
        std::memcpy(out.data(), &id, 4);
        if (size >= 8)
        {
            std::memcpy(out.data() + 4, &at4, 4);
        }
        if (size >= 12)
        {
            out[8] = at8;
        }
        return out;
    };
    const auto send = [](kxNewSelectMenu& menu, const kxTypeName& message, std::vector<std::uint8_t> payload) {
        return static_cast<kxMessageHandler&>(menu).Handle(message.Id(), payload.data(),
                                                           static_cast<std::int32_t>(payload.size()), 0);
    };

    // The multiplayer menu with the lobby: a chat line goes out (and the entry empties) only when confirmed.
    Leave();
    // Built directly instead of through Open, which makes a single-player menu. The engine is not
    // told about this state; Leave still deletes it.
    state = new kxSelectMenuState(1);
    kxNewSelectMenu& lobbyMenu = *state->menu;
    // The player mode and the host flag are set before the setup screen opens.
    lobbyMenu.SetSinglePlayer(0);
    lobbyMenu.SetHost(1);
    lobbyMenu.OpenSetupScreen();
    // Stops the test if the lobby is not current, since its chat entry is used next.
    ASSERT_TRUE(lobbyMenu.LobbyCurrent());
    kxTextEntry& chat = lobbyMenu.lobby->chatEntry;
    chat.SetText(u"hello");
    // The message is answered with 1 even when the line is not confirmed, so the entry's text
    // shows the difference.
    EXPECT_EQ(send(lobbyMenu, kxItemStateChanged, bytes(chat.GetId(), 0, 0, 12)), 1);
    EXPECT_EQ(chat.GetText(), u"hello") << "not confirmed";
    send(lobbyMenu, kxItemStateChanged, bytes(chat.GetId(), 0, 1, 12));
    EXPECT_EQ(chat.GetText(), u"") << "confirmed at offset 8";

    // Escape from the menu's own key list, and a click of the back button, leave the screen.
    kxNewSelectMenu& menu = Open();
    // 57 is the key code of Space and 1 that of Escape; both come with the menu's own id.
    send(menu, kxKeyDownMessage, bytes(menu.GetId(), 57, 0, 8));
    EXPECT_EQ(menu.leaving, 0) << "Space";
    send(menu, kxKeyDownMessage, bytes(menu.GetId(), 1, 0, 8));
    EXPECT_EQ(menu.leaving, 1) << "Escape";
    // A fresh menu, because leaving stays set in the old one and would hide whether the click had
    // any effect.
    kxNewSelectMenu& again = Open();
    send(again, kxItemClicked, bytes(-1, 0, 0, 4));
    EXPECT_EQ(again.leaving, 0) << "another id";
    send(again, kxItemClicked, bytes(again.backButton.GetId(), 0, 0, 4));
    EXPECT_EQ(again.leaving, 1) << "the back button";
}

} // namespace
