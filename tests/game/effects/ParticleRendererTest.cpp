// The particle renderer on the recording device: which particles a fill takes, how they batch, the quads
// it writes in both vertex layouts, and the draws of the batches.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestSupport.h"
#include "game/effects/particles/ParticleGroup.h"
#include "game/effects/particles/ParticleRenderer.h"

namespace
{

// Made-up addresses, not real textures: the tests only compare these pointers, and reading through
// one would be undefined.
kxTexture* const kTextureA = reinterpret_cast<kxTexture*>(0xA0);
kxTexture* const kTextureB = reinterpret_cast<kxTexture*>(0xB0);

class ParticleRendererTest : public EffectsVideoFixture
{
protected:
    void TearDown() override
    {
        // The renderer and the particles go first, while what the base fixture set up still
        // stands; the base teardown comes last.
        renderer.reset();
        group.ReleaseAll();
        EffectsVideoFixture::TearDown();
    }

    // The device flags must be set before the renderer is built, and a change of layout takes a
    // new renderer. With the flag a vertex has float colours and takes 36 bytes; without it the
    // colour is packed into four bytes and the vertex takes 24.
    void MakeRenderer(bool floatColours)
    {
        video->deviceFlags = floatColours ? kVideoHardwareTransform : 0;
        renderer = std::make_unique<kxParticleRenderer>();
    }

    // A drawn particle of one quad 2 by 2 units as stored (4 by 4 drawn).
    kxParticle* Add(kxTexture* texture, std::int16_t blend, const Vec3& position = Vec3{0.0f, 0.0f, -100.0f})
    {
        kxParticle* p = group.Acquire(kxParticleGroup::kAlways);
        p->texture = texture;
        p->blend = blend;
        p->position = position;
        // A corner at (-1, -1) and a size of 2 by 2 centre the quad on the particle's position.
        p->AddQuad(-1.0f, -1.0f, 2.0f, 2.0f);
        return p;
    }

    // Returns a copy of the batches, so a result kept by a test does not change with the next
    // fill.
    std::vector<kxParticleRenderer::Batch> Fill()
    {
        renderer->Fill(&camera, group.active);
        return renderer->batches;
    }

    kxParticleGroup group;
    std::unique_ptr<kxParticleRenderer> renderer;
    kxCamera camera = FrontCamera();
};

} // namespace

TEST_F(ParticleRendererTest, ParticlesBatchByRunsOfTextureAndBlend)
{
    MakeRenderer(true);
    using Batch = kxParticleRenderer::Batch;
    struct Particle
    {
        kxTexture* texture;
        std::int16_t blend;
        bool drawn;
    };
    struct Case
    {
        const char* what;
        std::vector<Particle> particles;
        std::vector<Batch> batches;
    };
    // The third number of a batch is the size of its run. Each particle here has one quad, so
    // these cases do not tell a count of particles from a count of quads.
    const Case cases[] = {
        {"a texture again after another makes a third batch",
         {{kTextureA, 0, true}, {kTextureB, 0, true}, {kTextureA, 0, true}},
         {{kTextureA, 0, 1}, {kTextureB, 0, 1}, {kTextureA, 0, 1}}},
        {"the blend splits a run",
         {{kTextureA, 0, true}, {kTextureA, 0, true}, {kTextureA, 1, true}},
         {{kTextureA, 0, 2}, {kTextureA, 1, 1}}},
        {"particles not drawn join their neighbours' run",
         {{kTextureA, 0, true}, {kTextureB, 1, false}, {kTextureA, 0, true}},
         {{kTextureA, 0, 2}}},
        {"nothing flagged", {{kTextureA, 0, false}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Particles of the case before would otherwise still be in the active list and start the
        // first run.
        group.ReleaseAll();
        for (const Particle& p : c.particles)
        {
            kxParticle* particle = Add(p.texture, p.blend);
            if (!p.drawn)
            {
                // Add hands out a particle that is already flagged for drawing, so a case that
                // wants it left out clears just that bit.
                particle->flags = static_cast<std::uint8_t>(particle->flags & ~kxParticle::kDrawn);
            }
        }
        // The comparison includes the order: batches follow the active list and are not sorted by
        // texture, which is why A, B, A stays three batches.
        EXPECT_EQ(Fill(), c.batches);
    }
}

TEST_F(ParticleRendererTest, AnEmptyOrUnflaggedListLocksNothing)
{
    MakeRenderer(true);
    // Counted after the renderer is built, so that locks made during its construction do not
    // matter; only the two fills below are measured.
    const std::size_t locks = video->Locks();
    Fill();
    // Clearing all flags leaves a particle in the active list that asks for nothing, the second
    // way to have no quads to write.
    Add(kTextureA, 0)->flags = 0;
    Fill();
    EXPECT_TRUE(renderer->batches.empty());
    EXPECT_EQ(video->Locks(), locks);
}

TEST_F(ParticleRendererTest, DrawFlagsDecideWhichFramesShowAParticle)
{
    MakeRenderer(true);
    kxParticle* once = Add(kTextureA, 0);
    // The once-only flag is added to the draw flag that is already set. The two particles use
    // different textures, so each shows up as a batch of its own.
    once->flags |= kxParticle::kDrawOnce;
    kxParticle* always = Add(kTextureB, 0);
    EXPECT_EQ(Fill().size(), 2u);
    EXPECT_NE(once->flags & kxParticle::kInBatch, 0);
    EXPECT_EQ(once->flags & kxParticle::kDrawn, 0) << "the request lasts one fill";
    // The second fill must also clear the in-batch mark left on the particle by the first one, not
    // just skip the particle.
    EXPECT_EQ(Fill(), (std::vector<kxParticleRenderer::Batch>{{kTextureB, 0, 1}}));
    EXPECT_EQ(once->flags & kxParticle::kInBatch, 0);
    EXPECT_NE(always->flags & kxParticle::kInBatch, 0);
    // Faded out to nothing it would change no pixel under either blend: it is left out, its once-only
    // request spent all the same.
    kxParticle* faded = Add(kTextureA, kxParticle::kAdditive);
    faded->flags |= kxParticle::kDrawOnce;
    // Alpha is the only thing that keeps this particle out: it is flagged for drawing like the
    // others and has a quad.
    faded->colour.a = 0.0f;
    EXPECT_EQ(Fill(), (std::vector<kxParticleRenderer::Batch>{{kTextureB, 0, 1}}));
    EXPECT_EQ(faded->flags & (kxParticle::kInBatch | kxParticle::kDrawn), 0);
}

TEST_F(ParticleRendererTest, QuadsAreDrawnAtTwiceTheirStoredSizeFacingTheCameraInEitherLayout)
{
    struct Case
    {
        bool floatColours;
        std::int32_t stride;
    };
    for (const Case c : {Case{true, 36}, Case{false, 24}})
    {
        SCOPED_TRACE(c.stride);
        renderer.reset();
        group.ReleaseAll();
        MakeRenderer(c.floatColours);
        kxParticle* p = Add(kTextureA, 1, Vec3{5.0f, 6.0f, -100.0f});
        p->colour = Colour{1.0f, 0.5f, 0.25f, 0.5f};
        // Texture corners first, (0.25, 0) to (0.75, 1), then the stored corner (-10, -10) and the
        // size 20 by 20. The stored span of -10 to 10 doubles to -20 to 20, so around x = 5 the
        // corners lie at 25 and -15, and around y = 6 at -14 and 26.
        p->quads[0] = kxParticleQuad{0.25f, 0.0f, 0.75f, 1.0f, -10.0f, -10.0f, 20.0f, 20.0f};
        Fill();
        kxRenderPayload pass = Pass(camera, kParticlePass);
        renderer->Draw(pass);
        ASSERT_EQ(video->draws.size(), 1u);
        const EffectDraw& draw = video->draws.back();
        video->draws.clear();
        ASSERT_EQ(draw.vertexBuffer->stride, c.stride);
        const std::vector<std::uint8_t> bytes = ReadBack(draw.vertexBuffer, draw.baseVertex, 4);
        // The camera looks along -z: its right is -x and its up +y. Corners at -20 and +20 from the centre.
        const Vec3 expected[4] = {{25.0f, -14.0f, -100.0f},
                                  {25.0f, 26.0f, -100.0f},
                                  {-15.0f, -14.0f, -100.0f},
                                  {-15.0f, 26.0f, -100.0f}};
        // v runs against y: the lower corners, at y = -14, take v = 1 and the upper ones v = 0.
        const float uv[4][2] = {{0.25f, 1.0f}, {0.25f, 0.0f}, {0.75f, 1.0f}, {0.75f, 0.0f}};
        for (std::size_t v = 0; v < 4; ++v)
        {
            const std::size_t at = v * static_cast<std::size_t>(c.stride);
            const Vec3 corner = Vec3At(bytes, at);
            EXPECT_NEAR(corner.x, expected[v].x, 1e-4f);
            EXPECT_NEAR(corner.y, expected[v].y, 1e-4f);
            EXPECT_NEAR(corner.z, expected[v].z, 1e-4f);
            // The position takes 12 bytes in both layouts. Four colour floats then put the texture
            // coordinates at 12 + 16 = 28, and four colour bytes put them at 12 + 4 = 16.
            const std::size_t uvAt = at + (c.floatColours ? 28 : 16);
            EXPECT_EQ(FloatAt(bytes, uvAt), uv[v][0]);
            EXPECT_EQ(FloatAt(bytes, uvAt + 4), uv[v][1]);
            if (c.floatColours)
            {
                // Float colours are stored red, green, blue, alpha, so alpha lies three floats
                // after red, at 12 + 12 = 24.
                EXPECT_EQ(FloatAt(bytes, at + 12), 1.0f);
                EXPECT_EQ(FloatAt(bytes, at + 16), 0.5f);
                EXPECT_EQ(FloatAt(bytes, at + 24), 0.5f);
            }
            else
            {
                // Blue, green, red, alpha, each channel x 255 truncated.
                EXPECT_EQ(bytes[at + 12], 63);
                // 0.5 x 255 is 127.5 and 0.25 x 255 is 63.75; rounding to nearest would give 128
                // and 64 and fail these checks.
                EXPECT_EQ(bytes[at + 13], 127);
                EXPECT_EQ(bytes[at + 14], 255);
                EXPECT_EQ(bytes[at + 15], 127);
            }
        }
    }
}

TEST_F(ParticleRendererTest, ARotationTurnsTheQuadsByItsNegativeAngle)
{
    MakeRenderer(true);
    kxParticle* p = Add(kTextureA, 0, Vec3{});
    // With no width or height all four corners fall on one point, (1, 0) stored and (2, 0) drawn,
    // so reading a single vertex is enough. The particle sits at the origin, which makes that
    // vertex the turned offset itself.
    p->quads[0] = kxParticleQuad{0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    p->rotation = 0.5f * kPi;
    Fill();
    kxRenderPayload pass = Pass(camera, kParticlePass);
    renderer->Draw(pass);
    ASSERT_EQ(video->draws.size(), 1u);
    const std::vector<std::uint8_t> bytes =
        ReadBack(video->draws[0].vertexBuffer, video->draws[0].baseVertex, 1);
    // (2, 0) on the screen turned a quarter clockwise is (0, -2): down, where the camera's up is +y.
    const Vec3 corner = Vec3At(bytes, 0);
    EXPECT_NEAR(corner.x, 0.0f, 1e-5f);
    EXPECT_NEAR(corner.y, -2.0f, 1e-5f);
}

TEST_F(ParticleRendererTest, EachBatchIsOneDrawWhereItsShaderDrawsAndKeepsItsPlaceWhereItDoesNot)
{
    MakeRenderer(true);
    // Two quads in the first batch and one in the second, so that the second one's offsets are not
    // zero.
    Add(kTextureA, 0);
    Add(kTextureA, 0);
    Add(kTextureB, 1);
    Fill();
    kxRenderPayload particlePass = Pass(camera, kParticlePass);
    renderer->Draw(particlePass);
    ASSERT_EQ(video->draws.size(), 2u);
    EXPECT_EQ(video->draws[0].shader, u"kxParticle_Mod.KXS");
    EXPECT_EQ(video->draws[0].texture, kTextureA);
    // A quad takes six indices and four vertices: the first batch has 2 x 6 = 12 indices, and the
    // second starts at index 12 and vertex 8.
    EXPECT_EQ(video->draws[0].indices.first, 0);
    EXPECT_EQ(video->draws[0].indices.count, 12);
    EXPECT_EQ(video->draws[1].shader, u"kxParticle_Add.KXS");
    EXPECT_EQ(video->draws[1].indices.first, 12);
    EXPECT_EQ(video->draws[1].vertices.first, 8);
    EXPECT_EQ(video->draws[1].vertices.count, 4);
    // The modulating effect left out of the pass: the additive batch still starts after its quads.
    video->draws.clear();
    // No fill happens between the draws: the same batches are drawn again with one shader masked
    // out.
    video->Shader(u"kxParticle_Mod.KXS")->mask = 0;
    renderer->Draw(particlePass);
    ASSERT_EQ(video->draws.size(), 1u);
    EXPECT_EQ(video->draws[0].indices.first, 12);
    video->draws.clear();
    // The modulating shader is still masked out here, so it is the additive one that shows a pass
    // other than its own draws nothing.
    kxRenderPayload otherPass = Pass(camera, 3);
    renderer->Draw(otherPass);
    EXPECT_TRUE(video->draws.empty());
}

TEST_F(ParticleRendererTest, ParticlesBeyondTheBufferWaitForALaterFrame)
{
    MakeRenderer(false);
    // The loop runs to the capacity inclusive, which makes exactly one particle too many.
    for (std::int32_t i = 0; i <= kxParticleRenderer::kQuadCapacity; ++i)
    {
        Add(kTextureA, 0);
    }
    kxParticle* last = group.active.back();
    ASSERT_EQ(Fill(),
              (std::vector<kxParticleRenderer::Batch>{{kTextureA, 0, kxParticleRenderer::kQuadCapacity}}));
    EXPECT_EQ(last->flags & kxParticle::kInBatch, 0);
    // The draw flag is still set on the particle that found no room, so a later fill can take it.
    EXPECT_NE(last->flags & kxParticle::kDrawn, 0);
}
