// A whole race without a human: four sample coupes driven by race drivers round a square loop of the car
// path graph over a flat ground, through three checkpoints and the finish line, two laps, stepped at the
// game's fixed rate until every car has finished. Each car finishes once, in its own place, and a second
// run with the same seed ends the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "RaceTrack.h"
#include "engine/files/ResourceFactory.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/DamageScale.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/Finish.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/cartypes/CarFolder.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/drivers/RaceDriver.h"
#include "platform/core/Rand.h"
#include "tools/cartype/SampleCars.h"
#include "tools/model/SampleModels.h"

namespace
{

constexpr float kRaceStep = 1.0f / 75.0f;
constexpr int kRaceMostSteps = 5 * 60 * 75;
constexpr float kSide = 800.0f;

struct Outcome
{
    std::vector<std::int32_t> places;
    std::vector<std::vector<float>> lapTimes;
    int steps = 0;
};

class RaceRunTest : public CarFolder
{
protected:
    void SetUp() override
    {
        CarFolder::SetUp();
        ASSERT_TRUE(WriteSampleCar(Root(), SampleCarTypes().front()));
        Write("Models/Checkpoint.KXM", EncodeKxm(CheckpointGateMesh(u"Model.KXT")));
        // As the engine has it: models are looked for in "Models" too.
        gModelFactory->folders = {u"Models"};
        ASSERT_TRUE(coupe.Load(u"Coupe.KXC", false));
        SwitchDamageOff();
        // A square loop.
        MakeLoop({{0, 0, 0}, {0, 0, -kSide}, {-kSide, 0, -kSide}, {-kSide, 0, 0}});
    }

    void TearDown() override
    {
        CarPathGraphA.nodes.clear();
        coupe.skins.clear();
        gModelFactory->folders.clear();
        CarFolder::TearDown();
    }

    Outcome Run(unsigned seed)
    {
        platform::SeedRand(seed);
        TestEntityManager entities;
        MissionGameScope scope;
        FlatWorld world(entities, 0.0f);

        // Three checkpoints at the far corners, the line at the start corner; the line fires the race,
        // whose lap links set the first checkpoint going again.
        std::vector<kxCheckpoint*> gates;
        for (const Vec3& at :
             {Vec3{0, 0, -kSide}, Vec3{-kSide, 0, -kSide}, Vec3{-kSide, 0, 0}, Vec3{0, 0, 0}})
        {
            auto* gate = new kxCheckpoint();
            gate->position = at;
            entities.Add(gate);
            gates.push_back(gate);
        }
        auto* race = new kxFinish();
        entities.Add(race);
        for (std::size_t i = 0; i + 1 < gates.size(); ++i)
        {
            gates[i]->links = {gates[i + 1]->id};
        }
        gates.back()->links = {race->id};
        race->lapLinks = {gates.front()->id};
        race->lapCount = 2;

        // Four cars in a column up the first side, facing along it (-z).
        auto* cars = new TargetSource();
        entities.Add(cars);
        for (int i = 0; i < 4; ++i)
        {
            auto* car = new kxCar(&coupe, 0, true);
            car->Spawn(Vec3{(i % 2 == 0 ? -15.0f : 15.0f), 5.0f, 60.0f + 60.0f * static_cast<float>(i)},
                       IdentityQuaternion, ZeroVector, 0);
            car->racerName = u"Racer";
            cars->cars.push_back(car->id);
        }
        std::int32_t subject = cars->id;
        kxSend(gates.front(), kxTriggerMessage, subject);
        for (const std::int32_t id : cars->cars)
        {
            auto* driver = new kxRaceDriver();
            driver->player->SetCar(id);
            driver->Init(&CarPathGraphA, &CarPathGraphB, 0);
        }
        race->racerSources = {cars->id};
        race->StartNow();

        Outcome outcome;
        float dt = kRaceStep;
        while (outcome.steps < kRaceMostSteps && !std::all_of(race->racers.begin(), race->racers.end(),
                                                          [](const kxRacer& r) { return r.finished != 0; }))
        {
            world.Step(entities, dt);
            ++outcome.steps;
        }
        for (const kxRacer& racer : race->racers)
        {
            outcome.places.push_back(racer.place);
            outcome.lapTimes.push_back(racer.lapTimes);
        }
        DeleteAll(entities);
        return outcome;
    }

    kxCarType coupe;
};

TEST_F(RaceRunTest, FourRaceDriversFinishTwoLapsInDistinctPlacesTheSameEachRun)
{
    const Outcome first = Run(35);
    ASSERT_EQ(first.places.size(), 4u);
    EXPECT_LT(first.steps, kRaceMostSteps) << "every car finished within five minutes";
    EXPECT_GT(first.steps, 10 * 75) << "two laps of 3200 take longer than ten seconds";
    std::vector<std::int32_t> places = first.places;
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<std::int32_t>{0, 1, 2, 3}));
    for (const std::vector<float>& laps : first.lapTimes)
    {
        EXPECT_EQ(laps.size(), 2u);
    }
    const Outcome second = Run(35);
    EXPECT_EQ(second.places, first.places);
    EXPECT_EQ(second.lapTimes, first.lapTimes);
    EXPECT_EQ(second.steps, first.steps);
}

// The gate's model gives the sphere cars pass through: found by its bare name as the sample scripts give it,
// or by its path in the game folder, and its mark goes back to the video when the gate goes.
TEST_F(RaceRunTest, TheGateIsFoundWithOrWithoutItsFolderAndItsModelSizesThePassSphere)
{
    for (const char16_t* name : {u"Checkpoint.KXM", u"Models\\Checkpoint.KXM"})
    {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        const std::size_t textures = gEngine->video->textureCache.size();
        auto* gate = new kxCheckpoint();
        gate->modelName = name;
        gate->MakeVisuals();
        // Twice the half-size diagonal of the sample gate, (30, 20, 2).
        EXPECT_NEAR(gate->passRadius, 72.22f, 0.01f);
        EXPECT_NE(gate->hudTexture, nullptr);
        delete gate;
        EXPECT_EQ(gEngine->video->textureCache.size(), textures);
    }
}

} // namespace
