// The ring of decals and the decal renderer on the recording device.
#include <gtest/gtest.h>

#include "EffectsTestSupport.h"
#include "game/effects/marks/DecalRenderer.h"

namespace
{

// Gives each test a renderer with two registered types, holes before splats; the draws later come
// in that order. The types belong to the fixture and hold raw pointers, so the renderer's queue
// has to be emptied before they go.
class DecalRendererTest : public EffectsVideoFixture
{
protected:
    void SetUp() override
    {
        EffectsVideoFixture::SetUp();
        video->deviceFlags = kVideoHardwareTransform;
        renderer = std::make_unique<kxDecalRenderer>();
        for (kxDecalType* type : {&holes, &splats})
        {
            // The shaders vector owns the shader, and the type only borrows it.
            shaders.emplace_back(renderer->CreateShader(u"kxDecal_Mod.KXS"));
            type->shader = shaders.back().get();
            renderer->AddType(type);
        }
        // These addresses are not real textures. They only tell the two types' draws apart, so
        // nothing may dereference them.
        holes.texture = reinterpret_cast<kxTexture*>(0x10);
        splats.texture = reinterpret_cast<kxTexture*>(0x20);
    }

    // Can run twice for one test: ALastingTypesShaderGoesWithTheDevice calls it by hand and the
    // framework calls it again. The null test skips the render the second time, when the renderer
    // is already gone.
    void TearDown() override
    {
        // An unrendered frame's queue would outlive the test's types.
        if (renderer != nullptr)
        {
            kxRenderPayload pass = Pass(camera, kGeometryPass);
            renderer->OnRender(&pass);
        }
        shaders.clear();
        renderer.reset();
        EffectsVideoFixture::TearDown();
    }

    // A decal of the type whose first corner is at x.
    static kxDecal At(kxDecalType& type, float x)
    {
        kxDecal decal;
        decal.type = &type;
        decal.corners[0] = Vec3{x, 0.0f, 0.0f};
        return decal;
    }

    std::unique_ptr<kxDecalRenderer> renderer;
    std::vector<std::unique_ptr<kxShader>> shaders;
    kxDecalType holes;
    kxDecalType splats;
    kxCamera camera = FrontCamera();
};

} // namespace

// A type kept by a global outlives renderers and devices: its shader is the device's and goes as it closes,
// after the renderer that listed the type.
TEST_F(DecalRendererTest, ALastingTypesShaderGoesWithTheDevice)
{
    kxDecalType lasting;
    renderer->AddLastingType(lasting, u"kxDecal_Mod.KXS");
    ASSERT_NE(lasting.shader, nullptr);
    EXPECT_EQ(renderer->types.back(), &lasting);
    // Called by hand while lasting is still in scope, so that its shader pointer can be read after
    // the device has closed.
    TearDown();
    EXPECT_EQ(lasting.shader, nullptr);
}

TEST_F(DecalRendererTest, RingIdsGoStaleOnceOverwrittenOrResetAndNeverNameOtherDecals)
{
    // DecalCounter is the id the next AllocDecal hands out. It is a global that other tests
    // advance too, so ids here are taken relative to its present value.
    const std::int32_t first = DecalCounter;
    AllocDecal(&holes)->corners[0] = Vec3{1.0f, 2.0f, 3.0f};
    ASSERT_EQ(DecalCounter, first + 1);
    ASSERT_NE(GetDecal(first), nullptr);
    EXPECT_EQ(GetDecal(first)->type, &holes);
    EXPECT_EQ(GetDecal(first)->corners[0], (Vec3{1.0f, 2.0f, 3.0f}));
    // With the first allocation this makes 4096, which fills the ring without reusing a slot.
    for (std::int32_t i = 0; i < kDecalRingSize - 1; ++i)
    {
        AllocDecal(&splats);
    }
    EXPECT_NE(GetDecal(first), nullptr) << "4096 allocations: still in the ring";
    // Equals first + 4096, the id the next allocation takes, and that allocation lands in the slot
    // of first.
    const std::int32_t last = DecalCounter;
    AllocDecal(&splats);
    struct Case
    {
        const char* what;
        std::int32_t id;
        bool live;
    };
    const Case cases[] = {
        {"the 4097th allocation overwrote the first", first, false},
        {"the second is the oldest live one", first + 1, true},
        {"the newest", last, true},
        {"an id not handed out yet", DecalCounter, false},
        {"a negative id", -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetDecal(c.id) != nullptr, c.live);
        EXPECT_EQ(QueueDecal(c.id), c.live);
    }
    KX_RECORD_ID_NAME(kxGameReset);
    std::uint8_t newMission = 1;
    kxSend(renderer.get(), kxGameReset, newMission);
    // The table above found last to be live, so only the reset can have made it stale.
    EXPECT_EQ(GetDecal(last), nullptr) << "a reset makes every earlier id stale";
    EXPECT_FALSE(QueueDecal(last));
}

TEST_F(DecalRendererTest, EachTypeIsOneDrawOverItsOwnIndexRange)
{
    kxDecal hole = At(holes, 1.0f);
    hole.colour = Colour{0.5f, 0.5f, 0.5f, 1.0f};
    // The two types are queued alternately, so the grouping checked below has to come from the
    // renderer and not from the queueing order.
    At(splats, 10.0f).Queue();
    hole.Queue();
    At(splats, 11.0f).Queue();
    // A decal queued twice is drawn twice.
    hole.Queue();
    At(splats, 12.0f).Queue();
    kxRenderPayload other = Pass(camera, 2);
    renderer->OnRender(&other);
    EXPECT_TRUE(video->draws.empty()) << "queued decals wait for pass 1";
    kxRenderPayload pass = Pass(camera, kGeometryPass);
    renderer->OnRender(&pass);
    ASSERT_EQ(video->draws.size(), 2u);
    const EffectDraw& first = video->draws[0];
    const EffectDraw& second = video->draws[1];
    EXPECT_EQ(first.texture, holes.texture);
    EXPECT_EQ(first.pass, kGeometryPass);
    EXPECT_EQ(first.indices.first, 0);
    // Two holes make 12 indices and 8 vertices. The three splats follow with 18 indices starting
    // at 12 and vertices starting at 8.
    EXPECT_EQ(first.indices.count, 12);
    EXPECT_EQ(first.vertices.count, 8);
    EXPECT_EQ(second.texture, splats.texture);
    EXPECT_EQ(second.indices.first, 12) << "6 x the decals of the first type";
    EXPECT_EQ(second.indices.count, 18);
    EXPECT_EQ(second.vertices.first, 8);
    // Written type by type in the order each type's decals were queued.
    const std::vector<std::uint8_t> bytes = ReadBack(first.vertexBuffer, first.baseVertex, 20);
    const float xs[5] = {1.0f, 1.0f, 10.0f, 11.0f, 12.0f};
    for (std::size_t d = 0; d < 5; ++d)
    {
        // A decal is 4 vertices of 36 bytes, so decal d starts at byte 144 * d. The first splat is
        // decal 2, at byte 288, with x = 10.
        EXPECT_EQ(FloatAt(bytes, d * 4 * 36), xs[d]) << "decal " << d;
    }
    // Byte 12 is the first vertex's colour, right after its three position floats.
    EXPECT_EQ(FloatAt(bytes, 12), 0.5f) << "colour as floats";
    EXPECT_TRUE(DecalFrameQueue().empty());
    EXPECT_TRUE(holes.queued.empty());
    video->draws.clear();
    // The same pass is sent again with nothing queued in between, so a queue that survived the
    // first render would show here.
    renderer->OnRender(&pass);
    EXPECT_TRUE(video->draws.empty()) << "drawn once";
}

TEST_F(DecalRendererTest, ADecalWrittenOverOrGoneAfterItWasQueuedIsDrawnAsQueued)
{
    const std::int32_t ringId = DecalCounter;
    AllocDecal(&holes)->corners[0] = Vec3{1.0f, 0.0f, 0.0f};
    ASSERT_TRUE(QueueDecal(ringId));
    kxDecal owned = At(holes, 2.0f);
    owned.Queue();
    {
        // Goes out of scope before the render, so the queue must hold the decal's values and not
        // its address.
        kxDecal gone = At(holes, 3.0f);
        gone.Queue();
    }
    // The ring comes round to the queued slot; the owned decal is given another's values.
    for (std::int32_t i = 0; i < kDecalRingSize; ++i)
    {
        // The last of these 4096 allocations overwrites the slot of ringId. A queue of pointers
        // would then draw x = -1 in place of 1.
        AllocDecal(&splats)->corners[0] = Vec3{-1.0f, 0.0f, 0.0f};
    }
    // Reassigned after being queued at x = 2. Both the old and the new values must be drawn, as 2
    // and 4.
    owned = At(holes, 4.0f);
    owned.Queue();
    kxRenderPayload pass = Pass(camera, kGeometryPass);
    renderer->OnRender(&pass);
    // One draw, because all four queued decals are holes; the splats allocated above were never
    // queued.
    ASSERT_EQ(video->draws.size(), 1u);
    const std::vector<std::uint8_t> bytes = ReadBack(video->draws[0].vertexBuffer, video->draws[0].baseVertex, 16);
    const float xs[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (std::size_t d = 0; d < 4; ++d)
    {
        EXPECT_EQ(FloatAt(bytes, d * 4 * 36), xs[d]) << "decal " << d;
    }
}

TEST_F(DecalRendererTest, AFramesDecalsBeyondTheBuffersAreDropped)
{
    const kxDecal hole = At(holes, 0.0f);
    // Fills the buffers exactly with the first type, so the splat queued next is the first decal
    // without room.
    for (std::int32_t i = 0; i < kxDecalRenderer::kQuadCapacity; ++i)
    {
        hole.Queue();
    }
    At(splats, 0.0f).Queue();
    kxRenderPayload pass = Pass(camera, kGeometryPass);
    renderer->OnRender(&pass);
    ASSERT_EQ(video->draws.size(), 1u);
    EXPECT_EQ(video->draws[0].indices.count, 6 * kxDecalRenderer::kQuadCapacity);
    // A dropped decal leaves its type's queue as well, so it does not turn up in the next frame.
    EXPECT_TRUE(splats.queued.empty());
}
