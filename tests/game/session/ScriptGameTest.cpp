// The scripted session on a running game state: the sample script's start held, darkening, until a key,
// Enter and two seconds of world steps counted by its count node; "LOADSCRIPT" resetting the game and
// replacing the script's nodes (or leaving none for a missing file, and nothing at all for a name outside the
// game folder); a script that a script link starts running as its own level, whose race keeps its own best
// times, while a link to a script missing or damaged leaves the level as it was; the start on a client;
// respawn requests, local and from peers; "PCPATH"'s four players.
#include <cmath>
#include <gtest/gtest.h>

#include <limits>

#include "GameFixture.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/net/NetNode.h"
#include "engine/render/RenderTestSupport.h"
#include "game/mission/GameModeNodes.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/logic/LogicNodes.h"
#include "game/mission/logic/StartTrigger.h"
#include "game/mission/race/Finish.h"
#include "game/session/ScriptGame.h"
#include "game/session/world/PathGraph.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/equipment/CarWeapon.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/core/CodePage.h"
#include "support/LogCapture.h"
#include "tools/script/ScriptSource.h"

namespace
{

// Keeps the flags of the game resets it hears and the race resets it is sent.
class ResetRecorder : public kxEntity
{
    KX_DECLARE_TYPE(ResetRecorder)
    KX_DECLARE_HANDLERS(ResetRecorder, kxEntity, kxOn<kxGameReset, &ResetRecorder::OnGameReset>,
                        kxOn<kxTriggerReset, &ResetRecorder::OnTriggerReset>)

public:
    void OnGameReset(const std::uint8_t* flag) { gameResets.push_back(*flag); }
    void OnTriggerReset() { ++triggerResets; }

    std::vector<std::uint8_t> gameResets;
    int triggerResets = 0;
};

const char* const kAutoload = R"(
node start kxStartTrigger pauseOnStart=1 links=enter,wait
node enter kxKeyTrigger keys=28 links=both
node wait kxTimeTrigger duration=2 links=both
node both kxCountTrigger target=2
root start
)";

const char* const kPause = R"(
node start kxStartTrigger pauseOnStart=1
root start
)";

// A hub whose start links to a race in a folder of its own; the race's start resets its race manager.
const char* const kHub = R"(
node start kxStartTrigger links=race
node race kxScriptLink script=Tracks\Race
root start
)";

const char* const kRace = R"(
node start kxStartTrigger links=go
node go kxResetTrigger links=finish
node finish kxFinish
root start
)";

class ScriptGameTest : public GameFixture
{
protected:
    void SetUp() override
    {
        testMode = 1;
        GameFixture::SetUp();
        auto source = std::make_unique<MemoryFileSource>();
        AddScript(*source, u"Scripts\\Autoload.kxScript", kAutoload);
        AddScript(*source, u"Scripts\\Pause.kxScript", kPause);
        AddScript(*source, u"Scripts\\Hub.kxScript", kHub);
        AddScript(*source, u"Scripts\\Tracks\\Race.kxScript", kRace);
        kxFileSystem::AddSource(std::move(source));
        gEngine->SetMLP(game.get(), true);
        session = new kxScriptGame(u"Scripts\\Autoload.kxScript");
        game->gameMode = session;
        game->entities->Add(session);
        session->Prepare();
        session->Start();
    }
    void TearDown() override
    {
        GameFixture::TearDown();
        kxFileSystem::RemoveAllSources();
        CarPathGraphB.nodes.clear();
        ScriptParameters.clear();
        RaceManagers.clear();
        FreeCarTypes();
    }

    static void AddScript(MemoryFileSource& source, const std::u16string& name, const char* text)
    {
        kxScript script;
        std::string error;
        ASSERT_TRUE(ParseScriptSource(text, script, error)) << error;
        source.files[MemoryFileSource::Upper(name)] = WriteScript(script);
    }

    template <typename Node>
    std::vector<Node*> Nodes()
    {
        std::vector<Node*> found;
        for (const auto& [id, entity] : game->entities->entities)
        {
            if (auto* node = dynamic_cast<Node*>(entity))
            {
                found.push_back(node);
            }
        }
        return found;
    }

    std::u16string CountText()
    {
        const std::vector<kxCountTrigger*> counts = Nodes<kxCountTrigger>();
        EXPECT_EQ(counts.size(), 1u);
        kxTriggerTextPayload payload{u"", 0};
        if (!counts.empty())
        {
            kxSend(counts[0], kxTriggerText, payload);
        }
        return payload.text;
    }

    kxScriptGame* session = nullptr;
};

TEST_F(ScriptGameTest, TheSampleScriptHoldsTheStartUntilAKeyThenCountsEnterAndTwoSeconds)
{
    EXPECT_EQ(session->scriptName, u"Autoload");
    ASSERT_EQ(session->rootHandles.size(), 1u);
    EXPECT_TRUE(game->startScreen);
    // Held: the screen darkens and no world step runs, so the time trigger waits.
    for (int i = 0; i < 30; ++i)
    {
        Frame(0.1);
    }
    EXPECT_EQ(game->startScreenFade, 1.0f);
    EXPECT_EQ(CountText(), u"0");

    input->pressed = {28};
    Frame(0.1);
    input->pressed.clear();
    EXPECT_FALSE(game->startScreen);
    EXPECT_EQ(CountText(), u"1");
    for (int i = 0; i < 19; ++i)
    {
        Frame(0.1);
    }
    EXPECT_EQ(CountText(), u"1");
    for (int i = 0; i < 3; ++i)
    {
        Frame(0.1);
    }
    EXPECT_EQ(CountText(), u"2");
    EXPECT_EQ(game->startScreenFade, 0.0f);
}

TEST_F(ScriptGameTest, LoadScriptReplacesTheScriptsNodes)
{
    input->pressed = {57};
    Frame(0.1);
    input->pressed.clear();
    ASSERT_FALSE(game->startScreen);

    ASSERT_TRUE(game->ExecuteCommand(u"LOADSCRIPT", u"Pause"));
    EXPECT_EQ(session->scriptName, u"Pause");
    EXPECT_TRUE(Nodes<kxCountTrigger>().empty());
    ASSERT_EQ(Nodes<kxStartTrigger>().size(), 1u);
    EXPECT_EQ(session->rootHandles, std::vector<std::int32_t>{Nodes<kxStartTrigger>()[0]->id});
    EXPECT_TRUE(game->startScreen);

    // A name that would leave the game folder is refused before anything is reset.
    auto* recorder = new ResetRecorder();
    game->entities->Add(recorder);
    LogCapture log;
    for (const char16_t* name : {u"..\\..\\Pause", u"\\tmp\\Pause", u"C:Pause", u""})
    {
        ASSERT_TRUE(game->ExecuteCommand(u"LOADSCRIPT", name));
    }
    EXPECT_TRUE(recorder->gameResets.empty());
    EXPECT_EQ(Nodes<kxStartTrigger>().size(), 1u);
    EXPECT_TRUE(log.Has(u"names no script inside the game folder"));

    // A missing file leaves the game reset for a new game, with no script at all.
    ASSERT_TRUE(game->ExecuteCommand(u"LOADSCRIPT", u"Missing"));
    game->entities->FlushDeletes();
    EXPECT_EQ(recorder->gameResets, std::vector<std::uint8_t>{1});
    EXPECT_TRUE(Nodes<kxTrigger>().empty());
    EXPECT_TRUE(session->rootHandles.empty());
    EXPECT_TRUE(log.Has(u"there is no Scripts\\Missing.kxScript"));
}

TEST_F(ScriptGameTest, AScriptLinkedToRunsAsItsOwnLevelAndItsRaceKeepsItsOwnBestTimes)
{
    GameConfig.highScores.clear();
    ASSERT_TRUE(game->ExecuteCommand(u"LOADSCRIPT", u"Hub"));
    ASSERT_EQ(Nodes<kxFinish>().size(), 1u) << "the link started the race";
    EXPECT_EQ(session->scriptName, u"Race");
    ASSERT_EQ(GameConfig.highScores.size(), 1u);
    EXPECT_EQ(GameConfig.highScores[0].levelName, u"Race") << "not the hub's list";
    EXPECT_EQ(Nodes<kxFinish>()[0]->highScoreTable, 0);
    GameConfig.highScores.clear();
}

TEST_F(ScriptGameTest, AScriptLinkThatLoadsNothingLeavesTheRunningLevelsName)
{
    // One hub links to a script that is not there, the other to a race cut short.
    auto source = std::make_unique<MemoryFileSource>();
    AddScript(*source, u"Scripts\\ToGone.kxScript", R"(
node start kxStartTrigger links=race
node race kxScriptLink script=Tracks\Gone
root start
)");
    AddScript(*source, u"Scripts\\ToCut.kxScript", R"(
node start kxStartTrigger links=race
node race kxScriptLink script=Tracks\Cut
root start
)");
    AddScript(*source, u"Scripts\\Tracks\\Cut.kxScript", kRace);
    std::vector<std::uint8_t>& cut = source->files[MemoryFileSource::Upper(u"Scripts\\Tracks\\Cut.kxScript")];
    cut.resize(cut.size() / 2);
    kxFileSystem::AddSource(std::move(source));
    for (const char16_t* hub : {u"ToGone", u"ToCut"})
    {
        ASSERT_TRUE(game->ExecuteCommand(u"LOADSCRIPT", hub));
        EXPECT_TRUE(Nodes<kxFinish>().empty()) << platform::Utf8FromUtf16(hub);
        EXPECT_EQ(session->scriptName, hub);
    }
}

TEST_F(ScriptGameTest, AClientFiresNoRootAndNumbersItsOwnEntitiesFromTheBottom)
{
    kxClientNode client;
    game->clientNode = &client;
    game->startScreen = false;
    session->LoadScript(u"Scripts\\Pause.kxScript");
    session->Start();
    game->clientNode = nullptr;
    EXPECT_EQ(session->rootHandles.size(), 1u);
    EXPECT_FALSE(game->startScreen) << "the host runs the mission";
    EXPECT_EQ(client.NewId(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(client.NewId(), std::numeric_limits<std::int32_t>::min() + 1);
}

TEST_F(ScriptGameTest, RespawnPutsTheCarOnTheNearestNodeWithNeighboursOfGraphB)
{
    // The node nearest the car has no neighbours; the next is linked to a third.
    CarPathGraphB.nodes.resize(3);
    CarPathGraphB.nodes[0].position = Vec3{12.0f, 0.0f, 0.0f};
    CarPathGraphB.nodes[1].position = Vec3{50.0f, 0.0f, 0.0f};
    CarPathGraphB.nodes[2].position = Vec3{400.0f, 0.0f, 0.0f};
    CarPathGraphB.nodes[1].neighbours = {&CarPathGraphB.nodes[2]};
    CarPathGraphB.nodes[2].neighbours = {&CarPathGraphB.nodes[1]};

    auto* slot = new kxPlayer();
    auto* car = new kxCar(nullptr, 0);
    auto* driver = new kxDriver();
    game->entities->Add(slot);
    game->entities->Add(car);
    game->entities->Add(driver);
    slot->carId = car->id;
    slot->driverId = driver->id;
    car->playerSlot = slot;
    car->ownerPeer = 7;
    driver->player = slot;
    const Vec3 nearest{50.0f, 0.0f, 0.0f};
    const Vec3 start{10.0f, 0.0f, 0.0f};
    const Quaternion turned = Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 1.0f);

    // A peer asks with a raw frame; only the peer that drives the car may have it moved.
    const struct
    {
        const char* what;
        std::int32_t carId;
        std::int32_t sender;
        bool moves;
    } cases[] = {
        {"this machine's request", car->id, 0, true}, {"the driving peer", car->id, 7, true},
        {"another peer", car->id, 9, false},          {"no car", 0, 0, false},
        {"an unknown identifier", 999999, 0, false},  {"an entity that is no car", slot->id, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        car->Place(start, turned, ZeroVector);
        std::int32_t id = c.carId;
        session->Handle(static_cast<std::int32_t>(kxRespawnMessage.Id()), &id, sizeof id, c.sender);
        EXPECT_EQ(car->GetPosition(), c.moves ? nearest : start);
        EXPECT_NEAR(std::fabs(car->GetRotation().Dot(c.moves ? IdentityQuaternion : turned)), 1.0f, 1e-5f);
    }

    // The session's own operation asks with the slot's car.
    car->Place(start, turned, ZeroVector);
    session->Respawn(slot);
    EXPECT_EQ(car->GetPosition(), nearest);

    // Of the rest, a peer reaches nothing: a reset from a peer would end the host's session.
    std::uint8_t end = 0;
    EXPECT_EQ(session->Handle(static_cast<std::int32_t>(kxGameReset.Id()), &end, 1, 7), 0);
    EXPECT_EQ(game->gameMode, session);
}

TEST_F(ScriptGameTest, WeaponCommandsArmOnlyThePlayersCar)
{
    auto* car = new kxCar(nullptr, 0);
    game->entities->Add(car);
    session->player->carId = car->id;
    const struct
    {
        const char16_t* word;
        const char16_t* item;
    } commands[] = {{u"AIRSTRIKE", u"kxCarAirStrike"}, {u"MISSILE", u"kxCarMissile"}, {u"ROCKET", u"kxCarRocket"},
                    {u"MINE", u"kxCarMine"},           {u"FLAMER", u"kxCarFlamer"},   {u"MINIGUN", u"kxCarMiniGun"},
                    {u"ROCK", u"kxCarRock"}};
    for (const std::uint8_t inCar : {1, 0})
    {
        session->player->inCar = inCar;
        for (const auto& c : commands)
        {
            SCOPED_TRACE(platform::Utf8FromUtf16(c.word) + (inCar != 0 ? " in the car" : " on foot"));
            car->SetWeapon(nullptr);
            const std::int32_t nextId = game->entities->nextId;
            ASSERT_TRUE(game->ExecuteCommand(c.word, u""));
            // In the car the item takes the next identifier of the car's registry.
            EXPECT_EQ(game->entities->nextId, nextId + inCar);
            std::u16string name;
            kxEntity* item = car->weapon;
            if (item == nullptr && car->special != nullptr && car->special->id == nextId)
            {
                item = car->special;
            }
            if (item != nullptr)
            {
                item->GetTypeName(name);
            }
            EXPECT_EQ(name, inCar != 0 ? c.item : u"");
        }
    }
    // The rock is switched on as it is given.
    ASSERT_NE(car->special, nullptr);
    EXPECT_EQ(car->special->on, 1);
}

TEST_F(ScriptGameTest, PathTestLeavesFourComputerPlayersOnTheScript)
{
    CarTypes.push_back(std::make_unique<kxCarType>());
    CarTypes.back()->name = u"Van";
    // A race listed before the script loads belongs to the game before and is not started.
    auto* earlier = new ResetRecorder();
    game->entities->Add(earlier);
    RaceManagers.push_back(earlier);
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE(game->ExecuteCommand(u"PCPATH", u"Pause"));
    }
    EXPECT_EQ(earlier->triggerResets, 0);
    EXPECT_TRUE(RaceManagers.empty());
    EXPECT_EQ(session->scriptName, u"Pause");
    const std::vector<kxRushCreatePlayerParameter*> players = Nodes<kxRushCreatePlayerParameter>();
    ASSERT_EQ(players.size(), 4u) << "the first run's players went";
    ASSERT_EQ(ScriptParameters.size(), 4u);
    for (int n = 1; n <= 4; ++n)
    {
        SCOPED_TRACE(n);
        auto* player = static_cast<kxRushCreatePlayerParameter*>(
            game->entities->FindEntity(ScriptParameters[static_cast<std::size_t>(n - 1)]));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->name, FormatWide("Player %d", n));
        EXPECT_EQ(player->playerName, FormatWide("AI %d", n));
        EXPECT_EQ(player->carType, u"Van");
        EXPECT_EQ(player->ai, 1);
        EXPECT_EQ(player->local, 1) << "computer players run on this machine";
        EXPECT_EQ(player->automaticGears, 1);
    }
}

} // namespace
