// The game state's four makers: how their particles start, age and end, and what a game reset leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "EffectsTestSupport.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameEntities.h"
#include "game/effects/particles/ParticleMakers.h"

namespace
{

using ParticleMakersTest = EffectsGameFixture;

} // namespace

// Each case takes one particle, fixes its random traits where it has any, and runs updates of
// 0.125 s. The cases come in pairs just before and just after the end of a life. That step is
// exact in binary, so the sums carry no rounding error: a slow flame has 1 - 0.375 * 2.625 =
// 0.015625 left after 21 updates, and one more takes it below zero.
TEST_F(ParticleMakersTest, EachMakersParticlesAgeAsTheirKindDoes)
{
    struct Case
    {
        const char* what;
        kxParticleGroup* maker;
        std::function<void(kxParticle&)> start;
        float dt;
        std::int32_t updates;
        // Negative: the particle has ended and is back in the free list.
        float alpha;
    };
    const float half = std::sqrt(0.5f);
    // The current pointers are read here in the test body, after the fixture's SetUp has run.
    const Case cases[] = {
        {"blood halfway", BloodMaker::current, {}, 0.125f, 4, half},
        {"blood after 1 s", BloodMaker::current, {}, 0.125f, 8, -1.0f},
        {"spark halfway", SparkMaker::current, {}, 0.125f, 4, 0.25f},
        {"spark after 1 s", SparkMaker::current, {}, 0.125f, 8, -1.0f},
        {"slow flame at 2.625 s", FireMaker::current,
         [](kxParticle& p) { static_cast<kxFireParticle&>(p).fadeRate = 0.375f; }, 0.125f, 21, 0.015625f},
        {"slow flame at 2.75 s", FireMaker::current,
         [](kxParticle& p) { static_cast<kxFireParticle&>(p).fadeRate = 0.375f; }, 0.125f, 22, -1.0f},
        {"fast flame at 1.25 s", FireMaker::current,
         [](kxParticle& p) { static_cast<kxFireParticle&>(p).fadeRate = 0.75f; }, 0.125f, 10, 0.0625f},
        {"fast flame at 1.375 s", FireMaker::current,
         [](kxParticle& p) { static_cast<kxFireParticle&>(p).fadeRate = 0.75f; }, 0.125f, 11, -1.0f},
        {"smoke of divisor 2 at 0.625 s", SmokeMaker::current,
         [](kxParticle& p) { static_cast<kxSmokeParticle&>(p).lifeDivisor = 2; }, 0.125f, 5, 0.0625f},
        {"smoke of divisor 2 at 0.75 s", SmokeMaker::current,
         [](kxParticle& p) { static_cast<kxSmokeParticle&>(p).lifeDivisor = 2; }, 0.125f, 6, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.maker, nullptr);
        // Several cases share a maker, and those with a live particle leave it active. Without
        // this the count of one active particle would fail in the next case of that maker.
        c.maker->ReleaseAll();
        kxParticle* p = c.maker->Acquire(kxParticleGroup::kBelowMaximum);
        ASSERT_NE(p, nullptr);
        // Blood and sparks have no start function, and calling an empty std::function throws.
        if (c.start)
        {
            c.start(*p);
        }
        for (std::int32_t i = 0; i < c.updates; ++i)
        {
            c.maker->Update(c.dt);
        }
        if (c.alpha < 0.0f)
        {
            EXPECT_TRUE(c.maker->active.empty());
            // An ended particle must be at the end of freeList, the place from which the next
            // Acquire takes it.
            EXPECT_EQ(c.maker->freeList.back(), p);
        }
        else
        {
            ASSERT_EQ(c.maker->active.size(), 1u);
            EXPECT_FLOAT_EQ(p->colour.a, c.alpha);
        }
    }
}

TEST_F(ParticleMakersTest, ParticlesStartWithTheirMakersTextureQuadBlendAndGravity)
{
    struct Case
    {
        const char* what;
        kxParticleMaker* maker;
        float quadWidth;
        std::int16_t blend;
        float gravityShare;
    };
    // Sparks are missing here because their size is random, so no single width fits them; they get
    // a range check below.
    const Case cases[] = {
        {"blood", BloodMaker::current, 1.25f, kxParticle::kModulate, 0.16666667f},
        {"fire", FireMaker::current, 10.0f, kxParticle::kAdditive, 0.0f},
        {"smoke", SmokeMaker::current, 10.0f, kxParticle::kModulate, 0.0f},
    };
    const Vec3 gravity = GamePhysics->GetGravity();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxParticle* p = c.maker->Acquire(kxParticleGroup::kBelowMaximum);
        EXPECT_EQ(p->texture, c.maker->texture);
        ASSERT_EQ(p->quads.size(), 1u);
        EXPECT_EQ(p->quads[0].width, c.quadWidth);
        // The quad is centred on the particle: a width of 10 starts at -5.
        EXPECT_EQ(p->quads[0].x, -0.5f * c.quadWidth);
        EXPECT_EQ(p->blend, c.blend);
        // Blood falls with a sixth of the world's gravity, while fire and smoke do not fall at
        // all.
        EXPECT_FLOAT_EQ(c.maker->gravity.y, gravity.y * c.gravityShare);
    }
    // Sparks fall with the world and come in sizes from 0.25 to 0.75.
    EXPECT_EQ(SparkMaker::current->gravity, gravity);
    // The size is random, so fifty particles are drawn; kAlways keeps a maximum from returning
    // null, which would be dereferenced here.
    for (int i = 0; i < 50; ++i)
    {
        const float size = SparkMaker::current->Acquire(kxParticleGroup::kAlways)->quads[0].width;
        EXPECT_GE(size, 0.25f);
        EXPECT_LE(size, 0.75f);
    }
    // A flame fades at 0.75, 0.5 or 0.375 a second.
    for (int i = 0; i < 50; ++i)
    {
        const float rate =
            static_cast<kxFireParticle*>(FireMaker::current->Acquire(kxParticleGroup::kAlways))->fadeRate;
        // Exact comparison works because all three rates are exact in binary.
        EXPECT_TRUE(rate == 0.75f || rate == 0.5f || rate == 0.375f) << rate;
    }
    // The blood maker's splats are a decal type of the world's decal renderer.
    const std::vector<kxDecalType*>& types = decals->types;
    // The list is searched by address: the maker's own splat member must be registered, not an
    // equal copy. The renderer therefore holds a pointer into the maker.
    EXPECT_NE(std::find(types.begin(), types.end(), &BloodMaker::current->splat), types.end());
    EXPECT_NE(BloodMaker::current->splat.shader, nullptr);
}

TEST_F(ParticleMakersTest, SmokeGrowsByItsGrowthAndKeepsItsNatureThroughReuse)
{
    SmokeMaker& maker = *SmokeMaker::current;
    auto* puff = static_cast<kxSmokeParticle*>(maker.Acquire(kxParticleGroup::kBelowMaximum));
    // Set by hand so that the value can be recognised after the particle has been reused.
    puff->lifeDivisor = 4;
    maker.Update(0.125f);
    EXPECT_EQ(puff->quads[0].width, 10.0f) << "growth 0 keeps the size";
    puff->growth = 1.0f;
    // Growth is a share of the size per second: 10 * 1 * 0.125 adds 1.25. The left edge moves to
    // half the new width, so the puff grows around its centre.
    maker.Update(0.125f);
    EXPECT_FLOAT_EQ(puff->quads[0].width, 11.25f);
    EXPECT_FLOAT_EQ(puff->quads[0].x, -5.625f);
    const std::int8_t spin = puff->spin;
    // Going through freeList splits the state in two: the divisor and the spin belong to the
    // particle and stay, while growth and quad size belong to one use and return to 0 and 10.
    maker.ReleaseAll();
    auto* again = static_cast<kxSmokeParticle*>(maker.Acquire(kxParticleGroup::kBelowMaximum));
    ASSERT_EQ(again, puff);
    EXPECT_EQ(again->lifeDivisor, 4);
    EXPECT_EQ(again->spin, spin);
    EXPECT_EQ(again->growth, 0.0f);
    EXPECT_EQ(again->quads[0].width, 10.0f);
    again->SetQuadSize(4.0f);
    EXPECT_EQ(again->quads[0].x, -2.0f);
    EXPECT_EQ(again->quads[0].width, 4.0f);
}

TEST_F(ParticleMakersTest, MakersDrawInTheParticlePassAndAGameResetEmptiesThem)
{
    for (kxParticleMaker* maker : std::vector<kxParticleMaker*>{FireMaker::current, SmokeMaker::current,
                                                                SparkMaker::current, BloodMaker::current})
    {
        // Two particles each, placed in front of the camera so that they are in view.
        maker->Acquire(kxParticleGroup::kBelowMaximum)->position = Vec3{0.0f, 0.0f, -100.0f};
        maker->Acquire(kxParticleGroup::kBelowMaximum)->position = Vec3{0.0f, 0.0f, -100.0f};
    }
    kxCamera camera = FrontCamera();
    RenderFrame(camera);
    // One draw for each maker, not for each particle: two makers share the additive shader and two
    // the modulating one.
    EXPECT_EQ(Video().Count(u"kxParticle_Add.KXS"), 2u) << "fire and sparks";
    EXPECT_EQ(Video().Count(u"kxParticle_Mod.KXS"), 2u) << "smoke and blood";
    for (const EffectDraw& draw : Video().draws)
    {
        EXPECT_EQ(draw.pass, kParticlePass);
        // Two quads of two triangles each make 12 indices, so both particles of a maker went out
        // in one draw.
        EXPECT_EQ(draw.indices.count, 12);
    }
    KX_RECORD_ID_NAME(kxGameReset);
    std::uint8_t newMission = 1;
    // The makers are not called directly; the reset reaches them as a broadcast through the
    // entities.
    entities.Broadcast(kxGameReset, newMission);
    for (kxParticleMaker* maker : std::vector<kxParticleMaker*>{FireMaker::current, SmokeMaker::current,
                                                                SparkMaker::current, BloodMaker::current})
    {
        EXPECT_TRUE(maker->active.empty());
        // The reset frees the particles for reuse and does not destroy them, so both are still
        // there for the next mission.
        EXPECT_EQ(maker->freeList.size(), 2u);
    }
    // The recorded draws pile up from frame to frame, so the first frame's must go before the
    // empty one is checked.
    Video().draws.clear();
    RenderFrame(camera);
    EXPECT_TRUE(Video().draws.empty());
}
