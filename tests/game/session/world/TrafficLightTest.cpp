/*
 * Drives a two-phase traffic light group by hand and checks the chain from its timer to the lamps,
 * their path nodes, their glowing lights and the coloured pools on the ground. Group updates move
 * the timer and fade the lamps; a lamp's SetState also blocks or frees its node, while the lamp's
 * own Update queues the pools for drawing. The time steps of 0.25 are exact in binary, so timers
 * can be compared for equality. The last test takes its lamp from the world loader and lets the
 * world's steps drive it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "WorldFixture.h"
#include "game/effects/particles/ParticleGroup.h"
#include "game/session/world/PathGraph.h"

namespace
{

using Lamp = kxTrafficLamp;

// A group of two phases with one lamp each, on posts of their own, driving nodes of their own.
class TrafficLightTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // The phases must exist before AddLamp can put a lamp into one by its index.
        group.phases.resize(2);
        for (int i = 0; i < 2; ++i)
        {
            posts[i].position = Vec3{100.0f * static_cast<float>(i), 0.0f, 0.0f};
            lamps[i] = new Lamp(&posts[i], &nodes[i]);
            group.AddLamp(i, lamps[i]);
        }
    }

    // Decals queued since the fixture began: red, green.
    std::pair<std::size_t, std::size_t> Queued() const
    {
        return {LightMapType(kxLightMap::kRed)->queued.size(),
                LightMapType(kxLightMap::kGreen)->queued.size()};
    }

    kxTLGroup group;
    kxDynamicObject posts[2];
    kxPathNode nodes[2];
    Lamp* lamps[2] = {};
};

TEST_F(TrafficLightTest, EachPhaseIsGreenForFiveSecondsThenAmberForJustOverOne)
{
    // From each time on, until the next row: the lamps' states.
    const struct
    {
        float from;
        std::int32_t first;
        std::int32_t second;
    } timeline[] = {{0.0f, Lamp::kRedState, Lamp::kRedState},
                    {5.0f, Lamp::kAmberState, Lamp::kRedState},
                    {6.25f, Lamp::kRedState, Lamp::kGreenState},
                    {11.25f, Lamp::kRedState, Lamp::kAmberState},
                    {12.5f, Lamp::kGreenState, Lamp::kRedState}};
    // Sixty steps of 0.25 cover 15 seconds: one full cycle of 2 x (5 + 1.25) = 12.5 and 2.5 of the
    // next, so phase 0 is current again at the end. Lamp 0 stays red through the first five
    // seconds and gets its first green at 12.5.
    for (int step = 1; step <= 60; ++step)
    {
        group.Update(0.25f);
        const float t = 0.25f * static_cast<float>(step);
        SCOPED_TRACE(t);
        const auto* row = std::begin(timeline);
        for (const auto& r : timeline)
        {
            // Rows are in time order, so the last one that has begun wins: at 6.0 that is the row
            // from 5.0, at 6.25 the next.
            row = r.from <= t ? &r : row;
        }
        EXPECT_EQ(lamps[0]->state, row->first);
        EXPECT_EQ(lamps[1]->state, row->second);
        // A node is free exactly while its lamp is green.
        EXPECT_EQ(nodes[0].blocked, row->first != Lamp::kGreenState);
        EXPECT_EQ(nodes[1].blocked, row->second != Lamp::kGreenState);
        if (t == 5.0f || t == 6.0f)
        {
            // The timer is not a plain count of seconds: it reads 100 when amber starts at 5.0 and
            // 101 at 6.0, and red follows one step later.
            EXPECT_EQ(group.timer, t == 5.0f ? 100.0f : 101.0f) << "amber jumps the timer";
        }
    }
    EXPECT_EQ(group.currentPhase, 0);

    // A game reset starts over: all red, every node blocked.
    kxSend(&group, kxGameReset, group.timer);
    EXPECT_EQ(group.timer, 0.0f);
    EXPECT_EQ(lamps[0]->state, Lamp::kRedState);
    EXPECT_TRUE(nodes[0].blocked);
}

TEST_F(TrafficLightTest, ASwitchMessageEndsTheGreenTimeAtTheNextUpdate)
{
    for (int step = 0; step < 8; ++step)
    {
        group.Update(0.25f);
    }
    ASSERT_EQ(group.timer, 2.0f);
    EXPECT_EQ(group.Handle(kxTLData.Id(), nullptr, 0, 0), 1);
    EXPECT_EQ(lamps[0]->state, Lamp::kRedState) << "nothing changes before the update";
    group.Update(0.25f);
    EXPECT_EQ(lamps[0]->state, Lamp::kAmberState);
    // This is 100 plus the update's own 0.25, whereas an amber that comes by time reads exactly
    // 100 after its first update.
    EXPECT_EQ(group.timer, 100.25f);
}

TEST_F(TrafficLightTest, TheHoldBitSurvivesStateChangesAndKeepsRedAndAmberFromTheNode)
{
    // With the hold bit set, red and amber change the lamp's state but leave the node as it was:
    // free stays free in the first two rows, blocked stays blocked in the third. Green still frees
    // the node in the fourth. The last two rows show a lamp without the bit, where red and amber
    // block it.
    const struct
    {
        std::int32_t before;
        bool blocked;
        std::int32_t set;
        std::int32_t after;
        bool blockedAfter;
    } cases[] = {
        {Lamp::kHold | Lamp::kGreenState, false, Lamp::kRedState, Lamp::kHold | Lamp::kRedState, false},
        {Lamp::kHold | Lamp::kGreenState, false, Lamp::kAmberState, Lamp::kHold | Lamp::kAmberState, false},
        {Lamp::kHold | Lamp::kRedState, true, Lamp::kRedState, Lamp::kHold | Lamp::kRedState, true},
        {Lamp::kHold | Lamp::kRedState, true, Lamp::kGreenState, Lamp::kHold | Lamp::kGreenState, false},
        {Lamp::kGreenState, false, Lamp::kRedState, Lamp::kRedState, true},
        {Lamp::kGreenState, false, Lamp::kAmberState, Lamp::kAmberState, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.before * 100 + c.set);
        lamps[0]->state = c.before;
        nodes[0].blocked = c.blocked;
        lamps[0]->SetState(c.set);
        EXPECT_EQ(lamps[0]->state, c.after);
        EXPECT_EQ(nodes[0].blocked, c.blockedAfter);
    }
}

TEST_F(TrafficLightTest, LightsFadeWithTheFrameTimeAndAmberLightsBothPools)
{
    Lamp& lamp = *lamps[0];
    lamp.PlaceDecals(Vec3{}, IdentityMatrix);
    gEngine->frameTime = 0.1f;
    // Each row starts from the glow the row before it left. The pools match the red or green light
    // plus amber, capped at 1: after the first fade the green pool has about 0.151 + 0.902, so it
    // is full although the green light is nearly out.
    const struct
    {
        std::int32_t state;
        int fades;
        float red, amber, green;
        float redPool, greenPool;
    } cases[] = {
        // From the lamp's first colours (1, 128/255, 64/255): lit rises by 0.4, unlit falls by 0.1 a fade.
        {Lamp::kAmberState, 1, 0.9f, 128.0f / 255.0f + 0.4f, 64.0f / 255.0f - 0.1f, 1.0f, 1.0f},
        {Lamp::kRedState, 20, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {Lamp::kGreenState, 3, 0.7f, 0.0f, 1.0f, 0.7f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        lamp.state = c.state;
        for (int i = 0; i < c.fades; ++i)
        {
            lamp.Fade();
        }
        const float glow[] = {c.red, c.amber, c.green};
        for (int i = 0; i < Lamp::kLightCount; ++i)
        {
            EXPECT_NEAR(lamp.glow[i], glow[i], 1e-5f);
            ASSERT_NE(lamp.lights[i], nullptr);
            EXPECT_EQ(lamp.lights[i]->colour.a, lamp.glow[i]) << "the particle shows it";
        }
        EXPECT_NEAR(lamp.redDecal.colour.a, c.redPool, 1e-5f);
        EXPECT_NEAR(lamp.greenDecal.colour.a, c.greenPool, 1e-5f);
    }
    // Red after green: the green pool has gone dark, and only the red one is drawn when the post is seen.
    const auto before = Queued();
    // Ten fades take green from 1 to 0 while red climbs back from 0.7 to 1. Fade only changes
    // brightness; Update queues the pools and leaves out a dark one.
    lamp.state = Lamp::kRedState;
    for (int i = 0; i < 10; ++i)
    {
        lamp.Fade();
    }
    lamp.Update();
    EXPECT_EQ(Queued(), std::make_pair(before.first + 1, before.second));
}

TEST_F(TrafficLightTest, TheGroupFadesALampUntilItsLightsSettleAndAgainOnceItsStateChanges)
{
    Lamp& lamp = *lamps[0];
    gEngine->frameTime = 0.1f;
    // The group's timer stands still: only the fading moves. Each row: the state (written as the group
    // does, or straight into the lamp), the updates, then the lights and the pools.
    const struct
    {
        std::int32_t state;
        bool direct;
        int updates;
        float red, amber, green;
        float redPool, greenPool;
    } rows[] = {
        {Lamp::kRedState, false, 10, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {Lamp::kRedState, false, 5, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {Lamp::kGreenState, true, 1, 0.9f, 0.0f, 0.4f, 0.9f, 0.4f},
        {Lamp::kGreenState, true, 10, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
        {Lamp::kAmberState, false, 1, 0.0f, 0.4f, 0.9f, 0.4f, 1.0f},
        {Lamp::kAmberState, false, 10, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f},
    };
    // Rows build on each other. Ten updates are enough to settle the starting colours, as amber at
    // 128/255 needs six falls of 0.1. The second row shows that nothing drifts once settled, the
    // third that a changed state wakes the fading again.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.state * 100 + row.updates);
        if (row.direct)
        {
            // Writing past SetState means no call announces the change; the group has to notice it
            // from the lamp's state.
            lamp.state = row.state;
        }
        else
        {
            lamp.SetState(row.state);
        }
        for (int i = 0; i < row.updates; ++i)
        {
            // Zero stops only the group's timer; the fade takes its step from the engine's frame
            // time.
            group.Update(0.0f);
        }
        const float glow[] = {row.red, row.amber, row.green};
        for (int i = 0; i < Lamp::kLightCount; ++i)
        {
            EXPECT_NEAR(lamp.glow[i], glow[i], 1e-5f);
            EXPECT_EQ(lamp.lights[i]->colour.a, lamp.glow[i]);
        }
        EXPECT_NEAR(lamp.redDecal.colour.a, row.redPool, 1e-5f);
        EXPECT_NEAR(lamp.greenDecal.colour.a, row.greenPool, 1e-5f);
    }
}

TEST_F(TrafficLightTest, ALampSwitchedOffKeepsCyclingButNeitherGlowsNorLightsTheGround)
{
    Lamp& lamp = *lamps[0];
    lamp.PlaceDecals(Vec3{}, IdentityMatrix);
    const auto before = Queued();
    lamp.Update();
    for (const kxParticle* light : lamp.lights)
    {
        EXPECT_NE(light->flags & kxParticle::kDrawn, 0);
        EXPECT_NE(light->flags & kxParticle::kDrawOnce, 0) << "drawn once a request";
    }
    // Red (1) and green (64/255) are lit at the start.
    EXPECT_EQ(Queued(), std::make_pair(before.first + 1, before.second + 1));

    for (kxParticle* light : lamp.lights)
    {
        // Cleared by hand, so that finding the flag still clear after the next Update shows that a
        // disabled lamp no longer asks to be drawn.
        light->flags = static_cast<std::uint8_t>(light->flags & ~kxParticle::kDrawn);
    }
    lamp.Disable();
    lamp.Update();
    for (const kxParticle* light : lamp.lights)
    {
        EXPECT_EQ(light->flags & kxParticle::kDrawn, 0);
    }
    EXPECT_EQ(Queued(), std::make_pair(before.first + 1, before.second + 1));
    // Twenty steps are 5 seconds, when phase 0 turns amber. The dark lamp still changes state and
    // its node stays blocked.
    for (int step = 0; step < 20; ++step)
    {
        group.Update(0.25f);
    }
    EXPECT_EQ(lamp.state, Lamp::kAmberState);
    EXPECT_TRUE(nodes[0].blocked);
    lamp.Enable();
    lamp.Update();
    EXPECT_NE(lamp.lights[0]->flags & kxParticle::kDrawn, 0);
}

class TrafficLampLoadTest : public WorldFixture
{
};

// The loader's lamps: lights in front of the turned post, pools on the ground below them.
TEST_F(TrafficLampLoadTest, LampsStandInFrontOfTheirPostAndLightTheGroundBelow)
{
    WorldData world = SmallWorld();
    WorldObjectData post = Dynamic(u"TRAFFICLITEX01_N", Vec3{0.0f, 20.0f, 0.0f}, 1, 1, u"STATE00\rBOX007");
    // A quarter turn about y: the lights' -8 along z comes out at -8 along x.
    post.rotation = Quaternion::FromAxisAngle(UpAxis, 0.5f * kPi);
    world.dynamicObjects = {post};
    Load(world);
    ASSERT_EQ(TrafficLightGroups.size(), 1u);
    Lamp& lamp = *TrafficLightGroups[0]->phases[0][0];
    EXPECT_EQ(lamp.node, &CarPathGraphA.nodes[0]);
    EXPECT_EQ(lamp.state, Lamp::kRedState);
    EXPECT_TRUE(lamp.node->blocked);
    const Vec3 red = lamp.lights[Lamp::kRed]->position;
    // The post stands at y 20: the red light sits 6.8 above that and the green one 4.2 below,
    // giving 26.8 and 15.8.
    EXPECT_NEAR(red.x, -8.0f, 1e-4f);
    EXPECT_NEAR(red.y, 26.8f, 1e-4f);
    EXPECT_NEAR(red.z, 0.0f, 1e-4f);
    EXPECT_NEAR(lamp.lights[Lamp::kGreen]->position.y, 15.8f, 1e-4f);
    EXPECT_EQ(lamp.redDecal.type, LightMapType(kxLightMap::kRed));
    EXPECT_EQ(lamp.greenDecal.type, LightMapType(kxLightMap::kGreen));
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(lamp.redDecal.corners[c].y, 1.6f, 1e-3f);
        EXPECT_EQ(lamp.greenDecal.corners[c], lamp.redDecal.corners[c]) << "one pool under the lamp";
    }
    EXPECT_TRUE(lamp.owner->groundLight);
    // The world's steps drive the group: the only phase goes amber, then red and straight back to green.
    for (int step = 0; step < 25; ++step)
    {
        // 25 steps of 0.25 are 6.25 seconds, the length of one phase. With no other phase to take
        // over, red and the new green fall in the same step.
        game->world.Step(0.25f);
    }
    EXPECT_EQ(lamp.state, Lamp::kGreenState);
    EXPECT_FALSE(lamp.node->blocked);
}

} // namespace
