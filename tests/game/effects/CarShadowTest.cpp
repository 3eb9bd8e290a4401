/*
 * Plays whole frames on a car shadow effect and inspects the draws the recording device keeps.
 * Each case sends an update, adds one square per car, then sends the render passes. The squares
 * must come out as a single draw in pass 1, cut off at 64, with positions and texture coordinates
 * readable from the vertex buffer.
 */
#include <gtest/gtest.h>

#include "EffectsTestSupport.h"
#include "game/effects/CarShadow.h"

namespace
{

using CarShadowTest = EffectsVideoFixture;

// A shadow square around (x, 0, 0).
void AddAt(kxCarShadow& shadow, float x)
{
    // The corners run along z first and then along x, not round the edge. The texture coordinates
    // checked below follow this order.
    shadow.AddShadow(Vec3{x - 1.0f, 0.0f, -1.0f}, Vec3{x - 1.0f, 0.0f, 1.0f}, Vec3{x + 1.0f, 0.0f, -1.0f},
                     Vec3{x + 1.0f, 0.0f, 1.0f});
}

TEST_F(CarShadowTest, AFramesShadowsAreOneDrawAndAFrameAfterAStepWithoutCarsDrawsNothing)
{
    kxCarShadow shadow;
    kxCamera camera = FrontCamera();
    const struct
    {
        const char* what;
        std::int32_t cars;
        // Quads drawn: one lock holds 64.
        std::int32_t drawn;
    } cases[] = {{"no car", 0, 0}, {"two cars", 2, 2}, {"more than a lock holds", 70, 64}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        video->draws.clear();
        float step = 1.0f / 75.0f;
        kxSend(&shadow, kxUpdate, step);
        for (std::int32_t i = 0; i < c.cars; ++i)
        {
            AddAt(shadow, static_cast<float>(10 * i));
        }
        // Goes through 32 passes, so a draw made in a wrong one would raise the count above 1.
        for (std::int32_t pass = 0; pass < 32; ++pass)
        {
            kxRenderPayload payload = Pass(camera, pass);
            kxSend(&shadow, kxRender, payload);
        }
        if (c.drawn == 0)
        {
            EXPECT_TRUE(video->draws.empty());
            continue;
        }
        ASSERT_EQ(video->draws.size(), 1u) << "only the passes the effect lists draw";
        const EffectDraw& draw = video->draws.front();
        EXPECT_EQ(draw.pass, 1);
        // A square takes 6 indices and 4 vertices: two cars give 12 and 8, seventy cars give 384
        // and 256.
        EXPECT_EQ(draw.indices.count, 6 * c.drawn);
        EXPECT_EQ(draw.vertices.count, 4 * c.drawn);
        ASSERT_NE(draw.texture, nullptr);
        // The second car's corners are vertices 4 to 7 of the block, with the texture's corners in order.
        const std::vector<std::uint8_t> bytes = ReadBack(draw.vertexBuffer, draw.baseVertex + 4, 4);
        const float uv[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
        for (std::size_t v = 0; v < 4; ++v)
        {
            // The second car stands at x = 10, so its first two corners lie at 9 and its last two
            // at 11.
            EXPECT_EQ(Vec3At(bytes, v * kxCarShadow::kStride).x, v < 2 ? 9.0f : 11.0f);
            // The position fills bytes 0 to 11, which puts the texture coordinates at 12 and 16.
            EXPECT_EQ(FloatAt(bytes, v * kxCarShadow::kStride + 12), uv[v][0]);
            EXPECT_EQ(FloatAt(bytes, v * kxCarShadow::kStride + 16), uv[v][1]);
        }
    }
}

} // namespace
