/*
 * Checks how a kxParticleGroup hands out, takes back and moves its particles. Acquire prefers a
 * particle from freeList; without one, the mode and the maximum decide whether it makes a new one,
 * takes over the oldest active one or returns null. Release and ReleaseAll move particles from
 * active back to freeList without destroying them, so pointers stay usable and are handed out
 * again after a reset. The order of both lists matters: active runs from oldest to newest, and
 * freeList is used from its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "game/effects/particles/ParticleGroup.h"

namespace
{

// Counts the particles it makes, so a test sees whether an acquisition allocated.
class CountingGroup : public kxParticleGroup
{
public:
    kxParticle* CreateParticle() override
    {
        ++created;
        return kxParticleGroup::CreateParticle();
    }
    int created = 0;
};

} // namespace

TEST(ParticleGroup, AcquisitionAtTheLimitFollowsTheMode)
{
    struct Case
    {
        const char* what;
        std::int32_t mode;
        bool freeTheFirst;
        // 'n' none, 'o' the oldest again, 'f' the freed one, 'c' a created one.
        char expect;
        std::size_t active;
        int created;
    };
    const Case cases[] = {
        {"mode 0 at the limit", kxParticleGroup::kBelowMaximum, false, 'n', 2, 2},
        {"mode 1 takes the oldest over", kxParticleGroup::kRecycleOldest, false, 'o', 2, 2},
        {"mode 2 goes beyond the limit", kxParticleGroup::kAlways, false, 'c', 3, 3},
        {"a free particle comes first in mode 0", kxParticleGroup::kBelowMaximum, true, 'f', 2, 2},
        {"and in mode 2", kxParticleGroup::kAlways, true, 'f', 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CountingGroup group;
        group.maximum = 2;
        // Two acquisitions fill the group to its maximum of 2, so the one under test starts at the
        // limit unless the first is freed.
        kxParticle* oldest = group.Acquire(kxParticleGroup::kBelowMaximum);
        kxParticle* second = group.Acquire(kxParticleGroup::kBelowMaximum);
        oldest->position = Vec3{1.0f, 2.0f, 3.0f};
        // Leaves the oldest with a used position and none of the usual start flags, so that a
        // reset can be seen. The kInBatch bit has to survive it, as the expected flags below show.
        oldest->flags = kxParticle::kInBatch;
        if (c.freeTheFirst)
        {
            group.Release(oldest);
        }
        kxParticle* got = group.Acquire(c.mode);
        EXPECT_EQ(group.active.size(), c.active);
        EXPECT_EQ(group.created, c.created);
        switch (c.expect)
        {
        case 'n':
            EXPECT_EQ(got, nullptr);
            break;
        // Taking over the oldest and reusing the freed one both give the same pointer, so they
        // share the checks; the counts above tell that neither made a particle.
        case 'o':
        case 'f':
            ASSERT_EQ(got, oldest);
            EXPECT_EQ(group.active.back(), oldest) << "it is the newest now";
            EXPECT_EQ(group.active.front(), second);
            EXPECT_EQ(got->position, Vec3{}) << "reset";
            EXPECT_EQ(got->flags,
                      kxParticle::kMoves | kxParticle::kDrawn | kxParticle::kFresh | kxParticle::kInBatch);
            break;
        default:
            EXPECT_NE(got, nullptr);
            EXPECT_NE(got, oldest);
            EXPECT_NE(got, second);
        }
    }
}

TEST(ParticleGroup, ReleasingKeepsTheParticlesForReuseInOrder)
{
    CountingGroup group;
    kxParticle* a = group.Acquire(kxParticleGroup::kBelowMaximum);
    kxParticle* b = group.Acquire(kxParticleGroup::kBelowMaximum);
    // This particle lives on the stack. If Release put it in freeList, a later Acquire would hand
    // out memory the group does not own.
    kxParticle stranger;
    group.Release(&stranger);
    EXPECT_EQ(group.active.size(), 2u) << "a particle that is not active is ignored";
    group.ReleaseAll();
    EXPECT_TRUE(group.active.empty());
    EXPECT_EQ(group.freeList, (std::vector<kxParticle*>{a, b}));
    // The last freed comes back first, and nothing is made.
    EXPECT_EQ(group.Acquire(kxParticleGroup::kBelowMaximum), b);
    EXPECT_EQ(group.Acquire(kxParticleGroup::kBelowMaximum), a);
    EXPECT_EQ(group.created, 2);
}

TEST(ParticleGroup, UpdateMovesTheMovingParticlesOnly)
{
    kxParticleGroup group;
    group.SetGravity(Vec3{0.0f, -10.0f, 0.0f});
    kxParticle* moving = group.Acquire(kxParticleGroup::kBelowMaximum);
    kxParticle* once = group.Acquire(kxParticleGroup::kBelowMaximum);
    kxParticle* still = group.Acquire(kxParticleGroup::kBelowMaximum);
    for (kxParticle* p : {moving, once, still})
    {
        p->velocity = Vec3{1.0f, 0.0f, 0.0f};
    }
    once->flags |= kxParticle::kStopAfterUpdate;
    // The complement is computed as an int, so the cast brings it back to the width of the flags.
    still->flags = static_cast<std::uint8_t>(still->flags & ~kxParticle::kMoves);
    group.Update(0.5f);
    // Gravity first, then the new velocity moves the particle.
    EXPECT_EQ(moving->velocity, (Vec3{1.0f, -5.0f, 0.0f}));
    EXPECT_EQ(moving->position, (Vec3{0.5f, -2.5f, 0.0f}));
    EXPECT_EQ(once->position, moving->position);
    EXPECT_EQ(still->position, Vec3{});
    // The second update takes the fall speed from -5 to -10, and half a second at -10 adds -5 to
    // the height of -2.5, giving -7.5.
    group.Update(0.5f);
    EXPECT_EQ(moving->position, (Vec3{1.0f, -7.5f, 0.0f}));
    EXPECT_EQ(once->position, (Vec3{0.5f, -2.5f, 0.0f}))
        << "a particle with 0x08 moves in exactly one update";
    EXPECT_EQ(still->position, Vec3{});
}

TEST(ParticleGroup, TexturedGroupsGiveTheirTextureAndBlendAndRadiiFollowTheQuads)
{
    // The texture is a made-up address that the test compares but never reads through.
    kxParticleGroupImpl group(reinterpret_cast<kxTexture*>(0x10), kxParticle::kAdditive);
    kxParticle* fresh = group.Acquire(kxParticleGroup::kBelowMaximum);
    // The round trip through freeList matters: a reused particle has been reset, so the group must
    // put its texture and blend back on each acquisition and not just on creation.
    group.Release(fresh);
    kxParticle* reused = group.Acquire(kxParticleGroup::kAlways);
    EXPECT_EQ(reused->texture, reinterpret_cast<kxTexture*>(0x10));
    EXPECT_EQ(reused->blend, kxParticle::kAdditive) << "the reset's blend 0 is replaced";
    reused->UpdateRadius();
    EXPECT_EQ(reused->radius, 0.0f) << "no quads";
    // The halo quad of the city's lamps: corners at -10 and +10.
    reused->AddQuad(-10.0f, -10.0f, 20.0f, 20.0f);
    // This quad reaches from -1 to 0, so its farthest corner is closer than that of the first. The
    // radius must stay the largest distance over the quads, the root of 10 * 10 + 10 * 10.
    reused->AddQuad(-1.0f, -1.0f, 1.0f, 1.0f);
    reused->UpdateRadius();
    EXPECT_FLOAT_EQ(reused->radius, std::sqrt(200.0f));
}

// A particle made elsewhere and handed to a group, as a group of an older kind would.
class HandMadeGroup : public kxParticleGroup
{
public:
    kxParticle* CreateParticle() override
    {
        // Allocated on its own with new, not in the group's blocks, so the group has to free it
        // differently from its own particles.
        auto* particle = new kxParticle();
        particle->Reset();
        return particle;
    }
};

TEST(ParticleGroup, ParticlesLieSideBySideAndStayPutAsThePoolGrows)
{
    kxParticleGroup group;
    std::vector<kxParticle*> made;
    for (int i = 0; i < 2000; ++i)
    {
        // kAlways ignores the maximum, so each of the 2000 calls gives a separate particle. The
        // distinct positions written here show later whether two of them overlap or a growing pool
        // has moved one.
        kxParticle* p = group.Acquire(kxParticleGroup::kAlways);
        p->position = Vec3{static_cast<float>(i), 0.0f, 0.0f};
        p->AddQuad(0.0f, 0.0f, 1.0f, 1.0f);
        made.push_back(p);
    }
    // The first block: one particle after the other at a fixed stride.
    const auto address = [&](int i) { return reinterpret_cast<std::uintptr_t>(made[static_cast<std::size_t>(i)]); };
    const std::uintptr_t stride = address(1) - address(0);
    EXPECT_GE(stride, sizeof(kxParticle));
    // Only the first 32 are compared, because the distance from one block to the next need not
    // equal the stride.
    for (int i = 1; i < 32; ++i)
    {
        EXPECT_EQ(address(i) - address(i - 1), stride) << i;
    }
    for (int i = 0; i < 2000; ++i)
    {
        EXPECT_EQ(made[static_cast<std::size_t>(i)]->position.x, static_cast<float>(i)) << "moved or overwritten";
    }
    // Released and taken again: no new particle, the same memory.
    group.ReleaseAll();
    EXPECT_EQ(group.Acquire(kxParticleGroup::kBelowMaximum), made.back());

    // A group whose particles come from elsewhere still gives them back properly when it goes.
    HandMadeGroup handMade;
    // No expectation follows; the check is that handMade's destructor at the end of the test can
    // free this particle and its quad.
    handMade.Acquire(kxParticleGroup::kAlways)->AddQuad(0.0f, 0.0f, 1.0f, 1.0f);
}
