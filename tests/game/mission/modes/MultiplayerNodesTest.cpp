/*
 * Drives a match's create-car node, its action node and its score menu by sending them messages
 * straight away, with no frame loop running. The fixture adds one create-car node and one match
 * parameter; a test fills in the players, sends the trigger with the parameter's id as subject,
 * and then looks up the cars by the handles the node kept in createdCars. Host messages go through
 * Handle instead, where the test picks size and sender. Later tests build on those cars: side
 * score and cash feed the end of the match and the score table.
 */
#include <algorithm>
#include <cstring>

#include "ModesTestSupport.h"
#include "engine/input/KeyCodes.h"
#include "game/mission/TextOverlay.h"
#include "support/EngineDoubles.h"
#include "game/mission/race/RaceTestSupport.h"
#include "engine/render/Texture.h"
#include "engine/net/NetNode.h"
#include "game/mission/logic/TriggerTarget.h"
#include "game/mission/modes/MultiplayerNodes.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "support/HeldClock.h"
#include "support/LogCapture.h"

namespace
{

// Fixture with one side, "Reds", whose match has no players until a test adds them.
class MultiplayerNodesTest : public ModesTest
{
protected:
    void SetUp() override
    {
        // The base goes first: it makes the manager the game's entity table and empties the
        // parameter list that the match is then added to.
        ModesTest::SetUp();
        node = Add(new kxMPCreateCar());
        match = new kxScriptMPCarParameter();
        match->teamName = u"Reds";
        AddScriptParameter(manager, match);
    }

    // Players 1, 2, ... with ids 11, 12, ...
    void AddPlayers(int count)
    {
        // Player 2 gets id 12 and the name "P2". The name is one character past '0', so it stays a
        // digit up to 9; player 31 would be called "PO", which matters to no check here.
        for (int i = 1; i <= count; ++i)
        {
            match->players.push_back({10 + i, u"P" + std::u16string(1, static_cast<char16_t>(u'0' + i)), u"Van", 1});
        }
    }

    // The manager gives the point its id, and the create-car node refers to spawn points by that
    // id, so tests store the id and not the pointer.
    kxTriggerTarget* SpawnPoint(float x)
    {
        auto* point = Add(new kxTriggerTarget());
        point->position = Vec3{x, 0.0f, 0.0f};
        return point;
    }

    // The subject tells the node which match to build, so tests pass the id of the parameter and
    // not that of a car or player.
    void Fire(std::int32_t subject) { kxSend(node, kxTriggerMessage, subject); }

    kxMPCreateCar* node = nullptr;
    kxScriptMPCarParameter* match = nullptr;
};

TEST_F(MultiplayerNodesTest, FourPlayersOnThreeSpawnPointsTakeThemInTurnAndOnlyTheLocalOneDrivesHere)
{
    AddPlayers(4);
    // One point fewer than there are players, so that the last player has to start again at the
    // first point.
    node->spawnPoints = {SpawnPoint(100.0f)->id, SpawnPoint(200.0f)->id, SpawnPoint(300.0f)->id};
    node->health = 500.0f;
    // Id 12 is the second player, index 1 in the match and in createdCars.
    scope.game.localPlayerId = 12;
    Fire(match->id);
    ASSERT_EQ(node->createdCars.size(), 4u);
    EXPECT_EQ(node->teamName, u"Reds");
    // The fourth car, index 3, wraps round three points to index 0 and stands at x = 100 again.
    const float expectedX[] = {100.0f, 200.0f, 300.0f, 100.0f};
    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        kxCar* car = Car(node->createdCars[i]);
        ASSERT_NE(car, nullptr);
        EXPECT_FLOAT_EQ(car->GetPosition().x, expectedX[i]);
        EXPECT_EQ(car->racerName, match->players[i].playerName);
        EXPECT_EQ(car->carType->name, u"Van");
        EXPECT_EQ(car->skinIndex, 1);
        EXPECT_EQ(car->health, 500.0f);
        const bool local = i == 1;
        // The local player's car carries owner 0 in place of the player's id; the others carry
        // their ids, 11, 13 and 14.
        EXPECT_EQ(car->ownerPeer, local ? 0 : match->players[i].playerId);
        kxDriver* driver = car->GetDriver();
        ASSERT_NE(driver, nullptr);
        // Each car has a driver, but a human driver sits in the local player's alone.
        EXPECT_EQ(dynamic_cast<kxHumanDriver*>(driver) != nullptr, local);
    }
    ASSERT_NE(scope.game.localPlayer, nullptr);
    EXPECT_EQ(scope.game.localPlayer->carId, node->createdCars[1]);
}

TEST_F(MultiplayerNodesTest, TheHostsMessageBuildsTheSameCarsAndEverythingElseIsRefused)
{
    AddPlayers(2);
    node->spawnPoints = {SpawnPoint(100.0f)->id, SpawnPoint(200.0f)->id};
    kxMPCreateCarPayload message;
    message.subject = match->id;
    // The points are swapped against the node's own list, so the position checked below shows
    // whether the message's order or the node's was used.
    message.spawnPoints[0] = node->spawnPoints[1];
    message.spawnPoints[1] = node->spawnPoints[0];
    message.cars[0] = 5000;
    message.cars[1] = 5004;
    // The payload is taken by value, so each call hands over its own copy. Calling Handle directly
    // lets the test give a size and a sender that kxSend offers no argument for.
    const auto send = [&](kxMPCreateCarPayload payload, std::int32_t size, std::int32_t sender) {
        return node->Handle(static_cast<std::int32_t>(kxMPCreateCarMessage.Id()), &payload, size, sender);
    };
    LogCapture captured;
    kxMPCreateCarPayload twice = message;
    // Two cars under one handle: the whole message is refused, not just its second car.
    twice.cars[1] = 5000;
    kxMPCreateCarPayload notAMatch = message;
    // This subject exists in the manager but is a node, not a match, so finding the entity is not
    // enough.
    notAMatch.subject = node->id;
    // In turn: a wrong size, a sender other than the host, a repeated handle and a subject that is
    // no match. Each has one fault, so each refusal is put down to its own check.
    send(message, 259, kHostSender);
    send(message, sizeof message, 9);
    send(twice, sizeof twice, kHostSender);
    send(notAMatch, sizeof notAMatch, kHostSender);
    EXPECT_TRUE(node->createdCars.empty());
    send(message, sizeof message, kHostSender);
    ASSERT_EQ(node->createdCars, (std::vector<std::int32_t>{5000, 5004}));
    // Handle 5000 comes first in the message, whose first point is the node's second, x = 200.
    EXPECT_FLOAT_EQ(Car(5000)->GetPosition().x, 200.0f);
    EXPECT_EQ(Car(5000)->skinIndex, 0) << "the peers paint every car in its first skin";
    // The same handles again are taken now.
    send(message, sizeof message, kHostSender);
    EXPECT_EQ(node->createdCars.size(), 2u);
    // One line for each refusal; the cars built are notices of their own.
    EXPECT_EQ(std::count_if(captured.Lines().begin(), captured.Lines().end(),
                            [](const std::u16string& line) {
                                // Lines of the node that name a player report a car built and are
                                // left out. Four refusals above and the repeated message make
                                // five.
                                return line.starts_with(u"kxMPCreateCar") && line.find(u" for player ") == std::u16string::npos;
                            }),
              5);

    // A match of more players than a message carries is refused.
    AddPlayers(31);
    // With the two players from before the match has 33. Refusing it must leave the two cars
    // already built as the node's list.
    Fire(match->id);
    EXPECT_EQ(node->createdCars.size(), 2u);
}

TEST_F(MultiplayerNodesTest, OnAPeerTheHostsHandlesNextInLineStayTheCarsAndTheSlotsComeAfter)
{
    AddPlayers(2);
    // One of the two players is local, so a player slot has to be made here as well as the cars
    // and drivers.
    scope.game.localPlayerId = 12;
    kxMPCreateCarPayload message;
    message.subject = match->id;
    // These are the two handles the manager would give out next. If a driver or slot were added
    // between the cars, it would take the second car's handle.
    message.cars[0] = manager.nextId;
    message.cars[1] = manager.nextId + 1;
    node->Handle(static_cast<std::int32_t>(kxMPCreateCarMessage.Id()), &message, sizeof message, kHostSender);
    for (std::size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        kxCar* car = Car(message.cars[i]);
        ASSERT_NE(car, nullptr) << "a player slot took the car's handle";
        ASSERT_NE(car->GetDriver(), nullptr);
        // A driver's id above the last car's handle shows that the count moved past both cars
        // before anything else was numbered.
        EXPECT_GT(car->GetDriver()->id, message.cars[1]);
    }
}

TEST_F(MultiplayerNodesTest, AWreckedCarComesBackRepairedAfterFourSeconds)
{
    AddPlayers(1);
    node->spawnPoints = {SpawnPoint(100.0f)->id};
    Fire(match->id);
    kxCar* car = Car(node->createdCars.at(0));
    ASSERT_NE(car, nullptr);
    // Switched off first, so that finding the driver enabled later shows the node did it.
    car->GetDriver()->Disable();
    // Exactly 4.0 seconds is not yet enough and 4.1 is. The refused case runs first, and each pass
    // sets the wreck up afresh.
    for (const float dead : {4.0f, 4.1f})
    {
        SCOPED_TRACE(dead);
        // Away from the spawn point at x = 100, so a car that came back can be told from one left
        // lying.
        car->Place(Vec3{5.0f, 0.0f, 5.0f}, IdentityQuaternion, ZeroVector);
        car->health = 0.0f;
        car->deadTime = dead;
        car->fuel = 1.0f;
        car->damageCounter = 9.0f;
        car->boost->amount = 0.0f;
        float dt = 0.01f;
        // The update goes to the create-car node, not the car: the node watches its cars' deadTime
        // and restores them.
        kxSend(node, kxUpdate, dt);
        const bool back = dead > 4.0f;
        EXPECT_EQ(car->health, back ? car->maxHealth : 0.0f);
        EXPECT_EQ(car->fuel, back ? car->fuelCapacity : 1.0f);
        EXPECT_EQ(car->damageCounter, back ? 0.0f : 9.0f);
        EXPECT_EQ(car->boost->amount, back ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(car->GetPosition().x, back ? 100.0f : 5.0f);
        EXPECT_EQ(car->GetDriver()->enabled, back ? 1 : 0);
    }
}

TEST_F(MultiplayerNodesTest, AnActionGoesToItsReceiverOrElseToTheReceiversTargets)
{
    AddPlayers(2);
    Fire(match->id);
    const std::vector<std::int32_t> cars = node->createdCars;
    auto* action = Add(new kxMPAction());
    action->action = 0;
    action->value = 3;
    // The subject handles the message itself: the side's score.
    std::int32_t subject = node->id;
    // The create-car node takes action 0 itself, so its score goes from 0 to 3 and the action is
    // not passed on to its cars.
    kxSend(action, kxTriggerMessage, subject);
    EXPECT_EQ(node->teamScore, 3);
    EXPECT_EQ(Car(cars[0])->cash, 0);
    // A subject that does not: the action goes to its targets, the cars.
    auto* source = Add(new TargetSource());
    source->cars = cars;
    subject = source->id;
    action->action = 1;
    kxSend(action, kxTriggerMessage, subject);
    // Action 1 takes the value away: cash 0 less 3 gives -3 for each target.
    EXPECT_EQ(Car(cars[0])->cash, -3);
    EXPECT_EQ(Car(cars[1])->cash, -3);
    EXPECT_EQ(node->teamScore, 3);
}

// The tenth point ends the match on every machine; ten seconds later the main menu follows where the mission
// runs (one machine alone, the host). A host's player's machine goes where its host goes, which the host tells
// it: however long its own clock runs on, it does not leave on its own. The line that says it waits counts
// against the host: with the host's lines used up (the log's clock held), it is held back.
TEST_F(MultiplayerNodesTest, AScoreOfTenEndsTheMatchAndTheMainMenuFollowsTenSecondsLaterWhereTheMissionRuns)
{
    AddPlayers(1);
    Fire(match->id);
    kxCar* car = Car(node->createdCars.at(0));
    kxServerNode hostNode;
    HeldClock clock;
    LogCapture log;
    {
        // Lines written while this scope lives count as the host's. It closes before the cases
        // run, having used up the burst the host is allowed.
        const kxLogSourceScope host(kxLogSource::Host());
        for (int i = 0; i < static_cast<int>(kxLogManager::kSourceBurst); ++i)
        {
            LogMessage(gLog, "earlier line");
        }
    }
    struct Case
    {
        const char* what;
        bool network;
        bool host;
        // Whether this machine is expected to go to the main menu by itself.
        bool mainMenu;
    };
    for (const Case& c : {Case{"one machine alone", false, false, true}, Case{"the host", true, true, true},
                          Case{"a host's player", true, false, false}})
    {
        SCOPED_TRACE(c.what);
        scope.game.networkGame = c.network;
        scope.game.server = c.host ? &hostNode : nullptr;
        scope.game.calls.clear();
        auto* menu = Add(new kxMPScoreMenu());
        menu->teams = {node->id};
        float dt = 1.0f;
        // A side score of 9 with no cash does not end the match; raising the car's cash to 10
        // below does.
        node->teamScore = 9;
        car->cash = 0;
        kxSend(menu, kxUpdate, dt);
        EXPECT_EQ(menu->roundOver, 0);
        car->cash = 10;
        kxSend(menu, kxUpdate, dt);
        EXPECT_EQ(menu->roundOver, 1);
        node->teamScore = 0;
        for (int second = 1; second <= 12; ++second)
        {
            kxSend(menu, kxUpdate, dt);
            const bool shown = std::count(scope.game.calls.begin(), scope.game.calls.end(), "main menu") == 1;
            // At one second a step, the tenth step still shows no menu and the eleventh does.
            // Counting exactly one call also catches a menu opened again at step 12.
            EXPECT_EQ(shown, c.mainMenu && second >= 11) << second;
        }
        // A frame of ten minutes would bring out a client leaving on its own clock, or a second
        // call on the machines that have already left.
        float longFrame = 600.0f;
        kxSend(menu, kxUpdate, longFrame);
        EXPECT_EQ(std::count(scope.game.calls.begin(), scope.game.calls.end(), "main menu"), c.mainMenu ? 1 : 0);
        EXPECT_EQ(menu->roundOver, 1);
        EXPECT_FALSE(log.Has(u"waits for its host")) << "a line of the host's, written past its allowance";
        // The next case needs a menu whose roundOver and waiting time start afresh.
        manager.Delete(menu);
    }
    // The host node lives on this function's stack, so the game must not keep its address.
    scope.game.server = nullptr;
}

TEST_F(MultiplayerNodesTest, TheScoreTableShowsWhileTabIsHeldOrTheMatchIsOverAndNamesSidesOnlyWhenThereAreSeveral)
{
    AddPlayers(2);
    Fire(match->id);
    ASSERT_EQ(node->createdCars.size(), 2u);
    Car(node->createdCars[0])->cash = 7;
    auto* blues = Add(new kxMPCreateCar());
    blues->teamName = u"Blues";
    blues->teamScore = 3;
    auto* menu = Add(new kxMPScoreMenu());
    menu->teams = {node->id};
    // The screen comes after the cars, which therefore hold nothing of its device when it goes.
    TextOverlayInUse screen;
    ASSERT_TRUE(screen.opened);
    BlankFont font;
    scope.game.hudFont = &font;
    ScriptedInput input;
    gEngine->input = &input;
    // Renders one pass and returns each text as "text x,y", with the position cut to whole
    // numbers. Old texts are cleared first, so a result holds one pass alone.
    const auto shown = [&](std::int32_t pass) {
        screen.overlay->texts.clear();
        kxRenderPayload payload;
        payload.passIndex = pass;
        kxSend(menu, kxRender, payload);
        std::vector<std::string> lines;
        for (const DrawnText& t : screen.overlay->texts)
        {
            lines.push_back(std::string(t.text.begin(), t.text.end()) + " " + std::to_string(static_cast<int>(t.at.x)) +
                            "," + std::to_string(static_cast<int>(t.at.y)));
        }
        return lines;
    };
    using Lines = std::vector<std::string>;
    EXPECT_EQ(shown(30), Lines{}) << "neither Tab nor the end of the match";
    input.held = {kxKey::Tab};
    EXPECT_EQ(shown(31), Lines{}) << "the mini-map pass only";
    EXPECT_EQ(shown(30), (Lines{"P1 100,130", "7 300,130", "P2 100,160", "0 300,160"})) << "one side: no side line";
    menu->teams = {node->id, blues->id};
    // Each side has a column 400 further right, with its scores 200 right of the names and 30
    // between rows. The players' rows stay at 130 and 160 whether or not the side line above them
    // is drawn.
    EXPECT_EQ(shown(30), (Lines{"Reds 80,100", "0 280,100", "P1 100,130", "7 300,130", "P2 100,160", "0 300,160",
                                "Blues 480,100", "3 680,100"}));
    // With no key held, roundOver alone must keep the table up: two sides and two players, a name
    // and a number each, make eight texts.
    input.held.clear();
    menu->roundOver = 1;
    EXPECT_EQ(shown(30).size(), 8u) << "the table stays once the match is over";
    // The scripted input is a local object, so the engine has to let go of it before the test
    // returns.
    gEngine->input = nullptr;
}


} // namespace
