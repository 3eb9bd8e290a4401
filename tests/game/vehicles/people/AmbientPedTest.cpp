/*
 * Checks how a pedestrian on a path graph answers a danger it senses: walk on, re-route, turn back
 * or pray. A test spawns one, sets its heading and fear timer, feeds it contacts with a danger
 * sphere by hand, then reads its state and path nodes. The place to flee to comes from a global
 * picker function, which the fixture points at its own node, or at none. A few tests then step the
 * registered entities through time to see the body move or turn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OnFootFixture.h"
#include "game/vehicles/people/AmbientPed.h"
#include "game/vehicles/people/PedPathNode.h"

namespace
{

// A pedestrian of the sample figure a few units from a short graph, with the escape picker answering from
// the test's own node. The danger lies ahead (+z), where both the node it came from and the escape node lie.
class AmbientPedTest : public OnFootTest
{
protected:
    void SetUp() override
    {
        OnFootTest::SetUp();
        WriteFigure("Pedestrians/PedMan", {"Walk.KXA", "Run.KXA", "Idle.KXA", "Pray.KXA", "Show1.KXA",
                                           "Show2.KXA", "die_back.KXA", "Hit.KXA"});
        LoadPedTypes();
        type = PedTypes[0].get();
        a.neighbours = {&b};
        b.neighbours = {&a};
        escape.neighbours = {&a};
        // Static, because the picker lambda below captures nothing and can reach the node no other
        // way. It outlives each fixture object, so set-up assigns it afresh and a test may null it
        // to leave nowhere to flee.
        Escape = &escape;
        PickPedNodeAround = [](const Vec3&, float farSquared, float nearSquared) -> kxPedPathNode* {
            // Both limits are squared distances: 1000 x 1000 and 100 x 100, so a flight goal is
            // sought between 100 and 1000 units away.
            EXPECT_EQ(farSquared, 1000000.0f);
            EXPECT_EQ(nearSquared, 10000.0f);
            return Escape;
        };
        danger.SetCategoryBits(kxAmbientPed::kDangerCategory);
        danger.SetPosition(Vec3{0.0f, 0.0f, 300.0f});
        // Each sensing adds one step length to the fear timer, so this fixes the sums of the fear
        // test.
        kxAmbientPed::StepLength = 0.1f;
    }

    void TearDown() override
    {
        PickPedNodeAround = nullptr;
        Escape = nullptr;
        OnFootTest::TearDown();
    }

    // Senses the danger once, already afraid enough to react.
    void Frighten(kxAmbientPed& ped)
    {
        kxCollisionPayload payload{&ped.box, &danger, 1};
        ped.OnCollision(&payload);
        EXPECT_EQ(payload.proceed, 0) << "a sensor never pushes";
    }

    // Starts at b heading for a, toward the danger, then is moved to the origin between the two
    // nodes. A fear timer of zero means the first sensing already brings a reaction.
    kxAmbientPed* Walker()
    {
        auto* ped = new kxAmbientPed(type);
        ped->SpawnOnPath(&b, 0.0f);
        ped->box.SetPosition(Vec3{});
        ped->fearTimer = 0.0f;
        return ped;
    }

    static inline kxPedPathNode* Escape = nullptr;
    kxPedType* type = nullptr;
    kxPedPathNode a{Vec3{0.0f, 0.0f, 50.0f}, {}};
    kxPedPathNode b{Vec3{0.0f, 0.0f, -50.0f}, {}};
    kxPedPathNode escape{Vec3{10.0f, 0.0f, 200.0f}, {}};
    kxCollisionSphere danger{5.0f};
};

TEST_F(AmbientPedTest, FearBuildsUpBeforeThePedestrianReacts)
{
    kxAmbientPed* ped = Walker();
    EXPECT_EQ(ped->state, kxSmartPed::kWalk);
    EXPECT_EQ(ped->nextNode, &a);
    // Two sensings are needed from here: -0.15 + 0.1 = -0.05 is still below zero, the next gives
    // 0.05.
    ped->fearTimer = -0.15f;
    Frighten(*ped);
    EXPECT_EQ(ped->state, kxSmartPed::kWalk) << "-0.05: not yet";
    Frighten(*ped);
    EXPECT_EQ(ped->state, kxSmartPed::kRun);
}

TEST_F(AmbientPedTest, AfterTwentySixReRoutesItKneelsAndPraysFacingTheDanger)
{
    kxAmbientPed* ped = Walker();
    // One time in five it turns back instead; the way back leads toward the danger here too, so the next
    // fright re-routes again.
    for (int i = 0; i < 1000 && ped->fleeCount <= kxAmbientPed::kFleeLimit; ++i)
    {
        Frighten(*ped);
        ASSERT_EQ(ped->state, kxSmartPed::kRun);
        // Heads it back toward the danger. Left on its way to the escape node it could simply keep
        // running, and the count would stand still.
        ped->nextNode = &a;
    }
    ASSERT_EQ(ped->fleeCount, kxAmbientPed::kFleeLimit + 1);
    Frighten(*ped);
    EXPECT_EQ(ped->state, kxSmartPed::kPray);
    EXPECT_EQ(ped->dangerPoint, danger.GetPosition());
    const Vec3 before = ped->GetPosition();
    // Starts with its back to the danger, so the facing check below passes only if it really
    // turns.
    ped->box.SetRotation(FacingRotation(Vec3{0.0f, 0.0f, -1.0f}));
    Run(2.0f);
    const Vec3 moved = ped->GetPosition() - before;
    EXPECT_LT(std::hypot(moved.x, moved.z), 0.5f) << "a praying pedestrian stays put";
    const Vec3 wanted = FacingRotation(Vec3{0.0f, 0.0f, 1.0f}).ToMatrix().Row(2);
    // A dot product of 0.9 allows about 26 degrees between the two headings.
    EXPECT_GT(ped->GetRotation().ToMatrix().Row(2).Dot(wanted), 0.9f) << "turned toward the danger";
}

TEST_F(AmbientPedTest, RunningAwayKeepsRunningAndAWallSendsItElsewhere)
{
    kxAmbientPed* ped = Walker();
    ped->SetAnimState(kxSmartPed::kRun);
    // Node b lies at z = -50 and the danger at z = 300, so this heading already leads away and
    // needs no re-route.
    ped->nextNode = &b;
    Frighten(*ped);
    EXPECT_EQ(ped->state, kxSmartPed::kRun);
    EXPECT_EQ(ped->nextNode, &b);
    EXPECT_EQ(ped->fleeCount, 0);

    ped->OnFloorContact(Vec3{0.0f, 1.0f, 0.0f}, 0.0f);
    EXPECT_EQ(ped->nextNode, &b) << "the floor is no wall";
    // What tells a wall from the floor is the normal: this one is nearly level, the floor's points
    // straight up.
    ped->OnFloorContact(Vec3{1.0f, 0.05f, 0.0f}, 0.0f);
    EXPECT_EQ(ped->nextNode, &escape);
}

TEST_F(AmbientPedTest, WithNowhereToRunTheWalkerTurnsBackAndTheHookerPrays)
{
    Escape = nullptr;
    kxAmbientPed* walker = Walker();
    Frighten(*walker);
    EXPECT_EQ(walker->state, kxSmartPed::kRun);
    // It came from b bound for a. Turning back swaps the two nodes, so it needs no other
    // neighbour.
    EXPECT_EQ(walker->previousNode, &a);
    EXPECT_EQ(walker->nextNode, &b);

    auto* hooker = new kxHookerPed(type);
    hooker->Place(Vec3{0.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, 10.0f});
    EXPECT_EQ(hooker->state, kxSmartPed::kShow);
    hooker->fearTimer = 0.0f;
    Frighten(*hooker);
    EXPECT_EQ(hooker->state, kxSmartPed::kPray);
    EXPECT_EQ(hooker->nextNode, &hooker->facingNode) << "she never turns back";
}

TEST_F(AmbientPedTest, AFrightenedHookerAlwaysRunsOffAndAResetBringsHerHome)
{
    auto* hooker = new kxHookerPed(type);
    const Vec3 home{20.0f, 0.0f, 0.0f};
    hooker->Place(home, Vec3{20.0f, 0.0f, 10.0f});
    EXPECT_EQ(hooker->GetPosition(), home);
    EXPECT_EQ(hooker->health, kxHookerPed::kHealth);
    // Twenty rounds because a walker's choice is random: with a one in five chance of turning
    // back, she would pass them all by luck in only about 1% of runs (0.8 to the power 20). Each
    // round restores timer, heading, state and place, so the frights are alike.
    for (int i = 0; i < 20; ++i)
    {
        hooker->fearTimer = 0.0f;
        hooker->nextNode = &hooker->facingNode;
        hooker->SetAnimState(kxSmartPed::kWalk);
        hooker->box.SetPosition(home);
        Frighten(*hooker);
        ASSERT_EQ(hooker->nextNode, &escape);
        ASSERT_EQ(hooker->state, kxSmartPed::kRun);
    }
    Run(1.0f);
    EXPECT_NE(hooker->GetPosition(), home);
    // Spoilt on purpose, so that the reset has something to restore.
    hooker->health = 1.0f;
    std::int32_t mission = 0;
    entities.Broadcast(kxGameReset, mission);
    ASSERT_EQ(Count<kxHookerPed>(), 1) << "a reset does not delete her";
    EXPECT_EQ(hooker->GetPosition(), home);
    EXPECT_EQ(hooker->state, kxSmartPed::kShow);
    EXPECT_EQ(hooker->health, kxHookerPed::kHealth);
    EXPECT_EQ(hooker->fleeCount, 0);
    EXPECT_EQ(hooker->nextNode, &hooker->facingNode);
}

// To the visibility compiler she is an occluder (so the visibility manager tests her once, as one): her
// type's box at her corner, wherever she stands now, counted to half the view distance.
TEST_F(AmbientPedTest, TheHookerAnswersAsAnOccluderAtHerCorner)
{
    auto* hooker = new kxHookerPed(type);
    const Vec3 home{20.0f, 0.0f, 0.0f};
    hooker->Place(home, Vec3{20.0f, 0.0f, 10.0f});
    // Moved far from her corner, so a matrix built from her present position would fail the check
    // on row 3, which holds the translation.
    hooker->box.SetPosition(Vec3{300.0f, 0.0f, 0.0f});
    EXPECT_TRUE(hooker->CanHandle(static_cast<std::int32_t>(kxOcclusionData.Id())));
    kxOcclusionDataPayload occluder;
    ASSERT_EQ(kxSend(hooker, kxOcclusionData, occluder), 1);
    EXPECT_EQ(occluder.box.centre, ZeroVector);
    EXPECT_EQ(occluder.box.halfExtents, type->boxSize);
    EXPECT_EQ(occluder.matrix.Row(3), home);
    EXPECT_EQ(occluder.rangeFactor, 0.5f);
}

} // namespace
