/*
 * Burns fires on or away from a SensorTarget and checks where the flames appear, how much damage
 * arrives and when the fire returns to FirePool. Time passes through Step, which broadcasts
 * kxUpdate to the entities. GameEntities and FirePool are globals shared with other tests, so
 * TearDown has to empty and reset both.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SensorTestSupport.h"
#include "engine/core/EngineMessages.h"
#include "game/common/GameEntities.h"
#include "game/effects/Fire.h"
#include "game/effects/particles/ParticleMakers.h"
#include "platform/core/Rand.h"
#include "support/TestEntityManager.h"

namespace
{

class FireTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GameEntities = &entities;
        platform::SeedRand(3);
        entities.Add(target);
        entities.Add(source);
    }
    void TearDown() override
    {
        // Delete removes the entry from the map, so the loop takes the first one again instead of
        // walking with an iterator that would become invalid.
        while (!entities.entities.empty())
        {
            entities.Delete(entities.entities.begin()->second);
        }
        for (kxFire* fire : FirePool)
        {
            delete fire;
        }
        FirePool.clear();
        GameEntities = nullptr;
    }
    void Step(float dt) { entities.Broadcast(kxUpdate, dt); }

    TestEntityManager entities;
    FireMaker flames;
    SensorTarget* target = new SensorTarget();
    SensorTarget* source = new SensorTarget();
};

TEST_F(FireTest, BurnsOnTheSameSpotOfATurningEntityAndHurtsTenPerSecondPerRate)
{
    target->MoveTo(Vec3{100.0f, 0.0f, 0.0f});
    kxFire* fire = kxFire::Spawn(source->id, target->id, Vec3{100.0f, 0.0f, 10.0f}, 5.0f, 1.0f);
    EXPECT_EQ(fire->position, (Vec3{0.0f, 0.0f, 10.0f}));
    // The fire was spawned 10 along z from the target. A quarter turn about y swings that offset
    // to (10, 0, 0), and the move adds (0, 20, 0), hence the flame at (10, 20, 0).
    target->MoveTo(Vec3{0.0f, 20.0f, 0.0f});
    target->rotation = Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, kPi / 2.0f);
    Step(0.1f);
    ASSERT_EQ(flames.active.size(), 1u) << "one particle in the first step";
    // A half-bright flame that rises, drifting a little sideways.
    const kxParticle& flame = *flames.active.front();
    EXPECT_EQ(flame.colour.a, 0.5f);
    EXPECT_LE(std::fabs(flame.velocity.x), 2.5f);
    EXPECT_LE(std::fabs(flame.velocity.z), 2.5f);
    EXPECT_GE(flame.velocity.y, 5.0f);
    EXPECT_LE(flame.velocity.y, 35.0f);
    const Vec3 spot = flame.position;
    EXPECT_NEAR(spot.x, 10.0f, 1e-3f);
    EXPECT_NEAR(spot.y, 20.0f, 1e-3f);
    EXPECT_NEAR(spot.z, 0.0f, 1e-3f);
    // With the first step this makes 2 seconds: 10 damage a second at rate 1 gives 20.
    for (int i = 0; i < 19; ++i)
    {
        Step(0.1f);
    }
    EXPECT_NEAR(target->damage, 20.0f, 1e-3f);
    EXPECT_EQ(target->sources.back(), source);
    EXPECT_EQ(flames.active.size(), 20u) << "ten particles a second";
    // The source gone: the damage comes from nobody.
    entities.Delete(source);
    Step(0.1f);
    EXPECT_EQ(target->sources.back(), nullptr);
}

TEST_F(FireTest, GoesBackToThePoolOnceAfterItsLifetimeOrAReset)
{
    kxFire* fire = kxFire::Spawn(0, 0, Vec3{1.0f, 2.0f, 3.0f}, 3.0f, 1.0f);
    for (int i = 0; i < 29; ++i)
    {
        Step(0.1f);
    }
    EXPECT_NE(fire->owner, nullptr);
    EXPECT_EQ(target->damage, 0.0f) << "a world fire hurts nobody";
    // 2.9 s have passed; the larger step reaches 3.05 s, clear of rounding at the 3 s limit.
    Step(0.15f);
    EXPECT_EQ(fire->owner, nullptr);
    EXPECT_EQ(FirePool, std::vector<kxFire*>{fire});
    kxFire::Release(fire);
    EXPECT_EQ(FirePool.size(), 1u) << "never pooled twice";

    EXPECT_EQ(kxFire::Spawn(0, 0, Vec3{}, 3.0f, 1.0f), fire);
    std::uint8_t newMission = 1;
    entities.Broadcast(kxGameReset, newMission);
    EXPECT_EQ(FirePool, std::vector<kxFire*>{fire});
}

} // namespace
