// The whole game in this process, started as "-TEST -M" in a copy of the sample game folder with the City
// script as the test session: the player's coupe is carried up a side street for thirty seconds of the
// game's time, the camera following it, and traffic and pedestrians are about it. A jump of 10,000 units out
// of the city sends every car and pedestrian back to its pool; back in the city the new area fills again.
#include <gtest/gtest.h>

#include "CityScript.h"
#include "game/mission/actions/SpawnPedestrians.h"
#include "game/mission/actions/SpawnTraffic.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/TrafficDriver.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace living_city_test
{

namespace
{

struct Seen
{
    bool found = false;
    // After the drive: cars driving (all of them within the keep radius), people on the pavements.
    int cars = 0;
    int carsFar = 0;
    int drivers = 0;
    int people = 0;
    int parkedShown = 0;
    // Two seconds after the jump out of the city.
    int carsOut = -1;
    int peopleOut = -1;
    int parkedOut = -1;
    // Five seconds after the jump back.
    int carsBack = 0;
    int peopleBack = 0;
};

int Shown(const kxSpawnTraffic& traffic)
{
    int shown = 0;
    for (const kxSpawnTraffic::Parked& record : traffic.parked)
    {
        shown += record.shown ? 1 : 0;
    }
    return shown;
}

class Script final : public CityScript
{
public:
    explicit Script(Seen& notes) : seen(notes)
    {
        hideCars = false;
        // The test reads nothing off the screen.
        DrawSmall();
    }

private:
    static constexpr float kDrive = 30.0f;
    static constexpr float kOut = 2.0f;
    static constexpr float kBack = 5.0f;
    // Up the side street left of the start, facing along it; back in the city, at the foot of the street on
    // the far side of the canal.
    static constexpr float kStreetX = -800.0f;
    static constexpr float kSpeed = 40.0f;
    // Over 10,000 units on up the street's line, the city behind the camera.
    static constexpr float kOutside = 10000.0f;

    void Settled(int frame) override
    {
        if (frame == 0)
        {
            auto* human = First<kxHumanDriver>();
            traffic = First<kxSpawnTraffic>();
            people = First<kxSpawnPedestrians>();
            coupe = human != nullptr ? human->GetCar() : nullptr;
            seen.found = traffic != nullptr && people != nullptr && coupe != nullptr;
            if (!seen.found)
            {
                gEngine->StopRunning();
                return;
            }
            level = coupe->GetPosition().y;
            GameState->entities->Add(&clock);
            return;
        }
        const float t = clock.seconds;
        if (phase == 0)
        {
            Carry(Vec3{kStreetX, level, -1500.0f + kSpeed * t});
            if (t >= kDrive)
            {
                Count();
                Carry(Vec3{kStreetX, level, kOutside});
                jumpedAt = t;
                phase = 1;
            }
        }
        else if (phase == 1)
        {
            Carry(Vec3{kStreetX, level, kOutside});
            if (t >= jumpedAt + kOut)
            {
                seen.carsOut = static_cast<int>(traffic->inScene.size());
                seen.peopleOut = static_cast<int>(people->inScene.size());
                seen.parkedOut = Shown(*traffic);
                jumpedAt = t;
                phase = 2;
            }
        }
        else
        {
            Carry(Vec3{-kStreetX, level, -1500.0f});
            if (t >= jumpedAt + kBack)
            {
                seen.carsBack = static_cast<int>(traffic->inScene.size());
                seen.peopleBack = static_cast<int>(people->inScene.size());
                gEngine->StopRunning();
            }
        }
    }

    // Placed at the point, facing up the street (+z) and rolling on, every frame.
    void Carry(const Vec3& point) { coupe->Place(point, FacingAlong(Vec3{0.0f, 0.0f, -1.0f}), Vec3{0.0f, 0.0f, -kSpeed}); }

    void Count()
    {
        const Vec3 at = coupe->GetPosition();
        seen.cars = static_cast<int>(traffic->inScene.size());
        for (const kxSpawnTraffic::Driving& entry : traffic->inScene)
        {
            seen.carsFar += (entry.car->GetPosition() - at).Length() > kxSpawnTraffic::kKeepRadius ? 1 : 0;
            seen.drivers += dynamic_cast<kxTrafficDriver*>(entry.car->GetDriver()) != nullptr ? 1 : 0;
        }
        seen.people = static_cast<int>(people->inScene.size());
        seen.parkedShown = Shown(*traffic);
    }

    Seen& seen;
    StepClock clock;
    kxSpawnTraffic* traffic = nullptr;
    kxSpawnPedestrians* people = nullptr;
    kxCar* coupe = nullptr;
    float level = 0.0f;
    float jumpedAt = 0.0f;
    int phase = 0;
};

TEST(LivingCity, TrafficAndPeopleFillTheCarsAreaGoWhenItLeavesAndFillTheNewOne)
{
    GameFolder game("City");
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    ASSERT_TRUE(seen.found);
    EXPECT_GT(seen.cars, 0);
    EXPECT_EQ(seen.carsFar, 0);
    EXPECT_EQ(seen.drivers, seen.cars);
    EXPECT_GT(seen.people, 0);
    EXPECT_GT(seen.parkedShown, 0);
    EXPECT_EQ(seen.carsOut, 0);
    EXPECT_EQ(seen.peopleOut, 0);
    EXPECT_EQ(seen.parkedOut, 0);
    EXPECT_GT(seen.carsBack, 0);
    EXPECT_GT(seen.peopleBack, 0);
}

} // namespace

} // namespace living_city_test
