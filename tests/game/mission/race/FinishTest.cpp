#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RaceTestSupport.h"
#include "game/mission/TextOverlay.h"
#include "engine/core/WideString.h"
#include "engine/net/NetNode.h"
#include "game/mission/GameModeNodes.h"
#include "game/mission/race/Checkpoint.h"
#include "game/common/HighScoreScreen.h"
#include "game/mission/race/Finish.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/drivers/RaceDriver.h"
#include "engine/input/KeyCodes.h"
#include "engine/runtime/Engine.h"
#include "support/EngineDoubles.h"
#include "support/LogCapture.h"

namespace
{

// Notes what the race manager hands its high-score screen.
class RecordingHighScores final : public kxEntity, public kxHighScoreScreen
{
    KX_DECLARE_TYPE(RecordingHighScores)

public:
    kxEntity* Receiver() override { return this; }
    void SetEnteredName(const std::u16string& name) override { entered = name; }
    void SetTable(std::int32_t index) override { table = index; }
    void SetRaceOrder(const std::vector<kxHighScoreEntry>& racers) override { order = racers; }
    void Activate() override { ++activations; }
    bool IsActive() const override { return activations > 0 && !done; }
    bool IsDone() const override { return done; }

    bool done = false;
    std::u16string entered;
    std::int32_t table = -1;
    std::vector<kxHighScoreEntry> order;
    int activations = 0;
};

std::u16string Text(std::int32_t key)
{
    return RaceText(key);
}

class FinishTest : public RaceFixture
{
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        NewRace();
        GameConfig.highScores.clear();
    }

    // Everything goes; a race manager and its gate at the origin take their place.
    void NewRace()
    {
        DeleteAll(manager);
        race = new kxFinish();
        manager.Add(race);
        gate = new kxCheckpoint();
        manager.Add(gate);
        gate->position = Vec3{0.0f, 0.0f, 0.0f};
    }

    void TearDown() override
    {
        GameConfig.highScores.clear();
        RaceFixture::TearDown();
    }

    // Cars at the distances from the gate, all heading for it, the first `players` of them human; the race
    // started at once.
    std::vector<kxCar*> Start(const std::vector<float>& distances, std::size_t players = 0)
    {
        std::vector<kxCar*> cars;
        std::vector<std::int32_t> ids;
        for (std::size_t i = 0; i < distances.size(); ++i)
        {
            kxCar* car = MakeCar(Vec3{distances[i], 0.0f, 0.0f});
            car->checkpoints = {gate->id};
            car->checkpointTime = 60.0f;
            car->bumpFlag = i < players ? 0 : 1;
            cars.push_back(car);
            ids.push_back(car->id);
        }
        race->racerSources = {Source(ids)->id};
        race->StartNow();
        return cars;
    }

    void Update(float dt = 0.1f) { kxSend(race, kxUpdate, dt); }

    void Reached(kxCar* car)
    {
        kxTriggerFinishPayload reached{car->id, gate->id};
        kxSend(race, kxTriggerFinish, reached);
    }

    std::vector<std::int32_t> Places() const
    {
        std::vector<std::int32_t> places;
        for (const kxRacer& racer : race->racers)
        {
            places.push_back(racer.place);
        }
        return places;
    }

    kxFinish* race = nullptr;
    kxCheckpoint* gate = nullptr;
};

TEST_F(FinishTest, RanksByCheckpointsThenNearnessThenListOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> passed;
        std::vector<float> distances;
        std::vector<std::int32_t> places;
    };
    const std::vector<Case> cases{
        {"more checkpoints lead", {1, 3, 2}, {10.0f, 500.0f, 20.0f}, {2, 0, 1}},
        {"equal checkpoints: the nearer leads", {2, 2, 2}, {300.0f, 100.0f, 200.0f}, {2, 0, 1}},
        {"a full tie goes by list order", {1, 1, 1}, {100.0f, 100.0f, 100.0f}, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        std::vector<kxCar*> cars = Start(c.distances);
        for (std::size_t i = 0; i < cars.size(); ++i)
        {
            cars[i]->checkpointsPassed = c.passed[i];
        }
        Update();
        EXPECT_EQ(Places(), c.places) << c.name;
        EXPECT_FLOAT_EQ(race->racers[0].distance, c.distances[0]) << c.name;
        // The leader is the most wanted target.
        for (std::size_t i = 0; i < cars.size(); ++i)
        {
            EXPECT_FLOAT_EQ(cars[i]->targetPriority, 1.0f - static_cast<float>(c.places[i]) / 3.0f) << c.name;
        }
        NewRace();
    }
}

TEST_F(FinishTest, ThreeLapsAnnounceTheFinalLapAndFinishOnTheThird)
{
    std::vector<std::string> log;
    auto* lapProbe = new ProbeNode(log, "lap");
    manager.Add(lapProbe);
    lapProbe->onTrigger = [&]
    {
        kxTriggerTargets targets;
        kxSend(race, kxGetTriggerTarget, targets);
        log.push_back("car " + std::to_string(targets.at(0)));
    };
    race->lapLinks = {lapProbe->id};
    race->lapCount = 3;
    std::vector<kxCar*> cars = Start({100.0f, 200.0f}, 1);
    kxCar* local = cars[0];
    carGame.localCar = local->id;
    EXPECT_EQ(race->raceClock, 0.0f) << "no count-down when started at once";

    Update(10.0f);
    Reached(local);
    EXPECT_EQ(race->racers[0].laps, 1);
    EXPECT_EQ(race->messageTime, 0.0f);
    Update(12.0f);
    Reached(local);
    EXPECT_EQ(race->message, Text(kxFinish::kFinalLapText));
    EXPECT_EQ(race->messageTime, 1.0f);
    EXPECT_EQ(gate->chimeArmed, 0) << "the final-lap call drowns the chime";
    gate->chimeArmed = 1;
    EXPECT_EQ(log, (std::vector<std::string>{
                       "lap " + std::to_string(race->id), "car " + std::to_string(local->id),
                       "lap " + std::to_string(race->id), "car " + std::to_string(local->id)}));
    Update(14.0f);
    Reached(local);
    const kxRacer& racer = race->racers[0];
    EXPECT_EQ(racer.laps, 3);
    EXPECT_EQ(racer.finished, 1);
    EXPECT_EQ(racer.place, 0);
    EXPECT_EQ(racer.lapTimes, (std::vector<float>{10.0f, 12.0f, 14.0f}));
    EXPECT_EQ(race->localFinished, 1);
    EXPECT_EQ(local->inputEnabled, 0);
    EXPECT_EQ(local->brake, 1.0f);
    EXPECT_EQ(log.size(), 4u) << "the last lap fires no lap links";
    EXPECT_EQ(race->result, 1) << "the only player racer finished first";
    // The first time on the track is its record.
    ASSERT_EQ(GameConfig.highScores.size(), 1u);
    ASSERT_EQ(GameConfig.highScores[0].entries.size(), 1u);
    EXPECT_EQ(GameConfig.highScores[0].entries[0].totalTime, 36.0f);
    EXPECT_EQ(race->message, Text(kxFinish::kTrackRecordText));
}

TEST_F(FinishTest, TheLocalCarsFinishOpensTheHighScoresWithTheRaceOrder)
{
    auto* screen = new RecordingHighScores();
    race->highScoreScreen = screen;
    race->highScoreEntity = screen;
    std::vector<kxCar*> cars = Start({100.0f, 200.0f, 300.0f}, 1);
    const char16_t* names[] = {u"Me", u"Rook", u"Mara"};
    for (std::size_t i = 0; i < cars.size(); ++i)
    {
        cars[i]->racerName = names[i];
    }
    carGame.localCar = cars[0]->id;
    EXPECT_EQ(manager.FindEntity(race->highScoreScreenId), screen) << "the screen joined the race's entities";
    EXPECT_EQ(screen->entered, u"Temp");
    EXPECT_EQ(screen->table, 0);

    Update(20.0f);
    Reached(cars[1]);
    EXPECT_EQ(screen->activations, 0) << "another car's finish";
    // A wreck taken away keeps its racer's name in the tables.
    manager.Delete(cars[2]);
    manager.FlushDeletes();
    Update(5.0f);
    Reached(cars[0]);
    ASSERT_EQ(screen->activations, 1);
    const std::vector<kxHighScoreEntry>& order = screen->order;
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].racerName, u"Rook");
    EXPECT_EQ(order[0].totalTime, 20.0f);
    EXPECT_EQ(order[1].racerName, u"Me");
    EXPECT_EQ(order[1].totalTime, 25.0f);
    EXPECT_EQ(order[2].racerName, u"Mara");
    EXPECT_LT(order[2].totalTime, 0.0f) << "still racing: no time";
}

// A race the local player is through with leads on: the best times show (at once for a finish, a few seconds
// after a wreck, while the finish screen says why), and once the player has left them the end links fire, once;
// while they fire the race names the player's car when the player won and nothing when the player lost.
TEST_F(FinishTest, ARaceThePlayerIsThroughWithLeadsOnThroughTheBestTimesToItsEndLinks)
{
    struct Case
    {
        const char* what;
        bool wreck;
        bool first;
    };
    for (const Case c : {Case{"won", false, true}, Case{"wrecked", true, false}, Case{"second", false, false}})
    {
        SCOPED_TRACE(c.what);
        NewRace();
        auto* screen = new RecordingHighScores();
        race->highScoreScreen = screen;
        race->highScoreEntity = screen;
        std::vector<std::string> heard;
        kxTriggerTargets named;
        auto* end = new ProbeNode(heard, "end");
        manager.Add(end);
        end->onTrigger = [&] { SendGetTriggerTarget(&manager, race->id, named); };
        race->endLinks = {end->id};
        std::vector<kxCar*> cars = Start({100.0f, 200.0f}, 1);
        carGame.localCar = cars[0]->id;
        if (c.wreck)
        {
            cars[0]->health = 0.0f;
            Update();
            Update(2.0f);
            EXPECT_EQ(screen->activations, 0) << "the finish screen first says why";
            Update(1.0f);
        }
        else
        {
            if (!c.first)
            {
                Reached(cars[1]);
            }
            Reached(cars[0]);
        }
        ASSERT_EQ(screen->activations, 1);
        Update();
        EXPECT_TRUE(heard.empty()) << "nothing before the player leaves the best times";
        screen->done = true;
        Update();
        EXPECT_EQ(heard, std::vector<std::string>{"end " + std::to_string(race->id)});
        EXPECT_EQ(named, c.first ? kxTriggerTargets{cars[0]->id} : kxTriggerTargets{});
        Update();
        EXPECT_EQ(heard.size(), 1u) << "once";
        EXPECT_EQ(race->lapCar, 0);
    }
}

// A script that runs its race again resets the same manager: the second finish leads on to the end links as
// the first did.
TEST_F(FinishTest, ARaceResetAndFinishedAgainFiresItsEndLinksAgain)
{
    auto* screen = new RecordingHighScores();
    race->highScoreScreen = screen;
    race->highScoreEntity = screen;
    std::vector<std::string> heard;
    auto* end = new ProbeNode(heard, "end");
    manager.Add(end);
    race->endLinks = {end->id};
    std::vector<kxCar*> cars = Start({100.0f, 200.0f}, 1);
    carGame.localCar = cars[0]->id;
    for (std::size_t run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE(run);
        if (run == 2)
        {
            std::uint8_t flags = 0;
            kxSend(race, kxTriggerReset, flags);
            screen->done = false;
            Update(kxFinish::kCountDown);
        }
        Reached(cars[0]);
        ASSERT_EQ(screen->activations, static_cast<int>(run));
        screen->done = true;
        Update();
        Update();
        EXPECT_EQ(heard.size(), run);
    }
}

TEST_F(FinishTest, CarsFinishingInOneUpdateTakePlacesInTriggerOrder)
{
    std::vector<kxCar*> cars = Start({100.0f, 200.0f, 300.0f});
    Update();
    // One finish trigger naming two cars, the third car's trigger first.
    Reached(cars[2]);
    std::int32_t both = Source({cars[1]->id, cars[0]->id})->id;
    kxSend(race, kxTriggerMessage, both);
    EXPECT_EQ(Places(), (std::vector<std::int32_t>{2, 1, 0}));
    Update();
    EXPECT_EQ(Places(), (std::vector<std::int32_t>{2, 1, 0})) << "finishing places stay";
    EXPECT_EQ(race->nextPlace, 3);
    // A car that is not racing changes nothing.
    kxCar* stranger = MakeCar(Vec3{});
    Reached(stranger);
    EXPECT_EQ(race->nextPlace, 3);
}

TEST_F(FinishTest, WreckAndTimeOutEliminate)
{
    {
        SCOPED_TRACE("a single player's wreck loses the race at once");
        std::vector<kxCar*> cars = Start({100.0f, 200.0f}, 1);
        carGame.localCar = cars[0]->id;
        cars[0]->health = 0.0f;
        Update();
        EXPECT_EQ(race->racers[0].wrecked, 1);
        EXPECT_EQ(race->localFinished, 1);
        EXPECT_EQ(race->result, -1);
        EXPECT_EQ(cars[0]->inputEnabled, 0);
    }
    {
        SCOPED_TRACE("without a player racer, time running out eliminates nobody");
        std::vector<kxCar*> cars = Start({100.0f, 200.0f});
        cars[1]->checkpointTime = 0.0f;
        Update();
        EXPECT_EQ(race->racers[1].timedOut, 0);
        EXPECT_EQ(race->timeOutArmed, 0);
    }
    {
        SCOPED_TRACE("a player racer out of time arms the time-out for all");
        std::vector<kxCar*> cars = Start({100.0f, 200.0f, 300.0f}, 1);
        cars[0]->checkpointTime = 0.0f;
        cars[2]->checkpointTime = -1.0f;
        Update();
        EXPECT_EQ(race->timeOutArmed, 1);
        EXPECT_EQ(race->racers[0].timedOut, 1);
        EXPECT_EQ(race->racers[1].timedOut, 0);
        EXPECT_EQ(race->racers[2].timedOut, 1);
        EXPECT_EQ(race->result, -1) << "no player racer is left";
    }
}

// In a network race the result waits for the last player racer: the remote player wrecked first, then the
// local one, still decides it.
TEST_F(FinishTest, ANetworkRaceIsDecidedWhenTheLastPlayerRacerDropsOut)
{
    scope.game.networkGame = true;
    const struct
    {
        const char* name;
        bool timeOut;
    } cases[] = {{"wrecks", false}, {"time-outs", true}};
    for (const auto& c : cases)
    {
        std::vector<kxCar*> cars = Start({100.0f, 200.0f, 300.0f}, 2);
        carGame.localCar = cars[0]->id;
        const auto out = [&](kxCar* car) { (c.timeOut ? car->checkpointTime : car->health) = 0.0f; };
        out(cars[1]);
        Update();
        EXPECT_EQ(race->result, 0) << c.name << ": the local player still races";
        out(cars[0]);
        Update();
        Update();
        EXPECT_EQ(race->localFinished, 1) << c.name;
        EXPECT_EQ(race->result, -1) << c.name;
        EXPECT_EQ(c.timeOut ? race->racers[1].timedOut : race->racers[1].wrecked, 1) << c.name;
        EXPECT_EQ(race->racers[1].timedOut + race->racers[1].wrecked, 1) << c.name << ": out for one reason";
        NewRace();
    }
}

// Finished in a network race, the local player watches, after 5 s, the first player racer still on the
// track; Enter, Return or Space moves on to the next one still racing, from the one watched.
TEST_F(FinishTest, AFinishedNetworkPlayerWatchesTheOtherPlayers)
{
    scope.game.networkGame = true;
    kxEntityCamera camera;
    carGame.camera = &camera;
    ScriptedInput input;
    kxInputSystem* savedInput = gEngine->input;
    gEngine->input = &input;
    std::vector<kxCar*> cars = Start({100.0f, 200.0f, 300.0f, 400.0f}, 4);
    cars[2]->bumpFlag = 1;
    race->racers[2].playerRacer = 0;
    carGame.localCar = cars[0]->id;
    Reached(cars[0]);
    ASSERT_EQ(race->localFinished, 1);
    EXPECT_EQ(camera.mode, 9) << "the finish view";
    Update(4.9f);
    EXPECT_EQ(race->spectated, -1);
    Update(0.2f);
    EXPECT_EQ(race->spectated, 1);
    EXPECT_EQ(camera.targetId, cars[1]->id);
    EXPECT_EQ(camera.mode, 0);

    const struct
    {
        const char* what;
        int key;
        std::int32_t wrecked;
        std::int32_t watched;
    } presses[] = {
        {"Return while the watched one races", kxKey::Enter, -1, 1},
        {"Space after it was wrecked: the next player racer", kxKey::Space, 1, 3},
        {"the pad's Enter wraps round to it again", kxKey::PadEnter, -1, 3},
        {"no key, no change", 0, -1, 3},
    };
    for (const auto& p : presses)
    {
        if (p.wrecked >= 0)
        {
            cars[static_cast<std::size_t>(p.wrecked)]->health = 0.0f;
            input.pressed.clear();
            Update();
        }
        input.pressed = {p.key};
        Update();
        EXPECT_EQ(race->spectated, p.watched) << p.what;
        EXPECT_EQ(camera.targetId, cars[static_cast<std::size_t>(p.watched)]->id) << p.what;
    }
    input.pressed.clear();
    gEngine->input = savedInput;
    carGame.camera = nullptr;
}

// The computer racers wait at the start until a player racer puts its car in gear; one that loses a place
// to a player racer is told to boost.
TEST_F(FinishTest, APlayersGearReleasesTheComputerRacersWhoBoostWhenAPlayerPasses)
{
    std::vector<kxCar*> cars = Start({100.0f, 200.0f, 300.0f}, 1);
    std::vector<kxRaceDriver*> drivers;
    for (kxCar* car : {cars[1], cars[2]})
    {
        auto* driver = new kxRaceDriver();
        driver->player->SetCar(car->id);
        driver->Init(nullptr, nullptr, 0);
        driver->startDelay = 0.4f;
        drivers.push_back(driver);
    }
    cars[0]->gear = 0;
    Update();
    EXPECT_EQ(drivers[0]->startDelay, 0.4f);
    cars[0]->gear = 1;
    Update();
    EXPECT_EQ(drivers[0]->startDelay, 0.0f);
    EXPECT_EQ(drivers[1]->startDelay, 0.0f);

    // Places 0, 1, 2 by distance; the player moves past the first computer racer, then the second
    // computer racer passes the first.
    EXPECT_EQ(Places(), (std::vector<std::int32_t>{0, 1, 2}));
    const struct
    {
        const char* what;
        float distances[3];
        float boosts[2];
    } moves[] = {
        {"the player falls behind the first", {250.0f, 200.0f, 300.0f}, {0.0f, 0.0f}},
        {"the player passes it again", {150.0f, 200.0f, 300.0f}, {1.0f, 0.0f}},
        {"a computer racer passes the other", {150.0f, 300.0f, 250.0f}, {0.0f, 0.0f}},
    };
    for (const auto& m : moves)
    {
        for (std::size_t i = 0; i < 3; ++i)
        {
            cars[i]->Place(Vec3{m.distances[i], 0.0f, 0.0f}, IdentityQuaternion, ZeroVector);
        }
        for (kxRaceDriver* driver : drivers)
        {
            driver->boostTime = 0.0f;
        }
        Update();
        EXPECT_EQ(drivers[0]->boostTime, m.boosts[0]) << m.what;
        EXPECT_EQ(drivers[1]->boostTime, m.boosts[1]) << m.what;
    }
}

TEST_F(FinishTest, RacersBehindGetCatchUpBoostDoublingWithEachPlace)
{
    std::vector<kxCar*> cars = Start({100.0f, 200.0f, 300.0f, 400.0f});
    for (kxCar* car : cars)
    {
        ASSERT_NE(car->boost, nullptr);
        car->boost->amount = 0.0f;
    }
    Update(0.5f);
    for (std::size_t place = 0; place < cars.size(); ++place)
    {
        const float expected =
            place == 0 ? 0.0f : std::ldexp(1.0f, static_cast<int>(place) - 1) * 0.5f * 0.0010416667f;
        EXPECT_FLOAT_EQ(cars[place]->boost->amount, expected) << place;
    }
    EXPECT_FLOAT_EQ(cars[3]->boost->amount, 4.0f * 0.5f * 0.0010416667f);
}

TEST_F(FinishTest, HistoryKeepsProgressAndGivesTheGapBehind)
{
    std::vector<kxCar*> cars = Start({900.0f, 900.0f});
    // The leader drives in on the gate; the other follows two seconds later.
    for (int step = 0; step <= 8; ++step)
    {
        cars[0]->Place(Vec3{900.0f - 100.0f * static_cast<float>(step), 0.0f, 0.0f}, IdentityQuaternion,
                       ZeroVector);
        cars[1]->Place(Vec3{std::min(900.0f, 1100.0f - 100.0f * static_cast<float>(step)), 0.0f, 0.0f},
                       IdentityQuaternion, ZeroVector);
        Update(1.0f);
    }
    const kxRacer& leader = race->racers[0];
    const kxRacer& follower = race->racers[1];
    EXPECT_EQ(leader.place, 0);
    EXPECT_EQ(leader.history.size(), 9u);
    EXPECT_EQ(follower.history.size(), 7u) << "standing still adds no samples";
    float gap = 0.0f;
    ASSERT_TRUE(TimeGap(leader, follower, gap));
    EXPECT_FLOAT_EQ(gap, 2.0f);
    // Falling back to a lower count drops the samples ahead of it.
    cars[0]->checkpointsPassed = 0;
    cars[1]->checkpointsPassed = 1;
    Update(1.0f);
    EXPECT_FALSE(TimeGap(race->racers[0], race->racers[1], gap)) << "no sample with the other's count";
}

TEST(HighScoreTest, AFasterTimeGoesBeforeTheFirstSlowerOneAndTheTableKeepsTen)
{
    const auto table = [](std::vector<float> times)
    {
        kxHighScoreTable t;
        for (const float time : times)
        {
            t.entries.push_back(kxHighScoreEntry{u"", u"", {}, time});
        }
        return t;
    };
    const auto times = [](const kxHighScoreTable& t)
    {
        std::vector<float> out;
        for (const kxHighScoreEntry& e : t.entries)
        {
            out.push_back(e.totalTime);
        }
        return out;
    };
    struct Case
    {
        const char* name;
        std::vector<float> before;
        float time;
        std::int32_t at;
        std::vector<float> after;
    };
    const std::vector<Case> cases{
        {"an empty table takes any time", {}, 99.0f, 0, {99.0f}},
        {"a tie goes after", {50.0f, 60.0f}, 50.0f, 1, {50.0f, 50.0f, 60.0f}},
        {"slower than all leaves it alone", {50.0f, 60.0f}, 70.0f, -1, {50.0f, 60.0f}},
        {"a new best", {50.0f}, 40.0f, 0, {40.0f, 50.0f}},
        {"a full table loses its last",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         2.5f,
         2,
         {1, 2, 2.5f, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases)
    {
        kxHighScoreTable t = table(c.before);
        EXPECT_EQ(InsertHighScore(t, kxHighScoreEntry{u"", u"", {}, c.time}), c.at) << c.name;
        EXPECT_EQ(times(t), c.after) << c.name;
    }
    std::vector<kxHighScoreTable> tables;
    EXPECT_EQ(FindHighScoreTable(tables, u"Race"), 0u);
    EXPECT_EQ(FindHighScoreTable(tables, u"Rush"), 1u);
    EXPECT_EQ(FindHighScoreTable(tables, u"Race"), 0u);
}

TEST_F(FinishTest, StartNowSkipsTheCountDownAndManagersLeaveTheirListWhenDestroyed)
{
    EXPECT_NE(std::find(RaceManagers.begin(), RaceManagers.end(), race), RaceManagers.end());
    std::uint8_t flags = 0;
    kxSend(race, kxTriggerReset, flags);
    EXPECT_EQ(race->raceClock, -3.0f);
    StartRaceNow(race);
    EXPECT_EQ(race->raceClock, 0.0f);
    kxSend(race, kxTriggerDestroy, flags);
    manager.FlushDeletes();
    EXPECT_EQ(std::find(RaceManagers.begin(), RaceManagers.end(), race), RaceManagers.end());
}

// The race panel and the finish banners go back to the video device with the race manager.
TEST_F(FinishTest, TheRaceManagerGivesItsPicturesBackWhenItGoes)
{
    TextOverlayInUse screen;
    ASSERT_TRUE(screen.opened);
    const auto handles = [] {
        std::size_t count = 0;
        for (const kxTextureCacheEntry& entry : gEngine->video->textureCache)
        {
            count += entry.handles.size();
        }
        return count;
    };
    const std::size_t before = handles();
    auto* made = new kxFinish();
    manager.Add(made);
    EXPECT_EQ(handles(), before + 3);
    manager.Delete(made);
    manager.FlushDeletes();
    EXPECT_EQ(handles(), before);
}

TEST_F(FinishTest, OnlyTheHostsLapReportsAreCounted)
{
    std::vector<kxCar*> cars = Start({100.0f});
    const std::int64_t refused = RefusedPeerMessages();
    kxTriggerFinishPayload reached{cars[0]->id, gate->id};
    EXPECT_EQ(race->Handle(static_cast<std::int32_t>(kxTriggerFinish.Id()), &reached, sizeof(reached), 4), 0);
    EXPECT_EQ(RefusedPeerMessages(), refused + 1);
    EXPECT_EQ(race->racers[0].laps, 0);
    EXPECT_EQ(
        race->Handle(static_cast<std::int32_t>(kxTriggerFinish.Id()), &reached, sizeof(reached), kHostSender),
        1);
    EXPECT_EQ(race->racers[0].laps, 1);
}

TEST(RaceTimeTest, FormatsMinutesAndHundredthsAndFadesAnnouncements)
{
    struct Time
    {
        float seconds;
        const char16_t* text;
    };
    for (const Time t : {Time{65.234f, u"1:05.23"}, Time{130.0f, u"2:10.00"}, Time{-4.0f, u"0:00.00"},
                         Time{9.999f, u"0:10.00"}, Time{59.999f, u"1:00.00"}})
    {
        EXPECT_EQ(FormatRaceTime(t.seconds), t.text) << t.seconds;
    }
    struct Alpha
    {
        float t;
        float alpha;
    };
    for (const Alpha a : {Alpha{1.0f, 0.0f}, Alpha{0.95f, 0.5f}, Alpha{0.9f, 1.0f}, Alpha{0.75f, 1.0f},
                          Alpha{0.375f, 0.5f}, Alpha{0.0f, 0.0f}})
    {
        EXPECT_NEAR(AnnouncementAlpha(a.t), a.alpha, 1e-5f) << a.t;
    }
}

} // namespace
