// The render utility textures on the recording device: the normalisation cube signed in half floats, or
// encoded in bytes on a device without float cubes, each with its parameter and define; the square-root ramp.
#include <gtest/gtest.h>

#include <cmath>

#include "GameFixture.h"
#include "engine/render/Texture.h"
#include "engine/render/formats/ParameterSet.h"
#include "game/session/RenderUtils.h"
#include "platform/gfx/SurfaceConvert.h"

namespace
{

class RenderUtilsTest : public GameFixture
{
protected:
    void TearDown() override
    {
        if (gameVideo != nullptr)
        {
            gEngine->video = std::move(gameVideo);
            gVideo = gEngine->video.get();
        }
        GameFixture::TearDown();
    }

    // The game's video while a test draws on another.
    std::unique_ptr<kxVideo> gameVideo;
};

// Texel (row, column) of a face and level, read through a lock: red, green, blue.
Vec3 Texel(kxTexture* cube, std::int32_t face, std::int32_t level, std::int32_t row, std::int32_t column)
{
    kxTexture* surface = static_cast<kxCubeTextureObject*>(cube)->GetFace(face);
    const float edge = static_cast<float>(kxRenderUtils::kCubeEdge >> level);
    const kxLockedLevel locked = surface->LockLevel(Rect{0.0f, 0.0f, edge, edge}, level);
    EXPECT_NE(locked.bits, nullptr);
    Vec3 rgb;
    if (locked.bits != nullptr)
    {
        const auto* line = static_cast<const std::uint8_t*>(locked.bits) + static_cast<std::size_t>(row) * locked.pitch;
        if (surface->GetFormat() == kxFormatA16B16G16R16F)
        {
            const auto* h = reinterpret_cast<const std::uint16_t*>(line) + static_cast<std::size_t>(column) * 4;
            rgb = Vec3{gfx::HalfToFloat(h[0]), gfx::HalfToFloat(h[1]), gfx::HalfToFloat(h[2])};
        }
        else
        {
            // Three bytes B, G, R a texel.
            const std::uint8_t* p = line + static_cast<std::size_t>(column) * 3;
            rgb = Vec3{p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f};
        }
        surface->UnlockLevel(level);
    }
    return rgb;
}

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(RenderUtilsTest, TheSignedCubeHoldsEachTexelsOwnDirection)
{
    ASSERT_NE(GameRenderUtils, nullptr);
    kxTexture* cube = GameRenderUtils->normalizeCube;
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(GameRenderUtils->signedCube);
    EXPECT_EQ(cube->GetFormat(), kxFormatA16B16G16R16F);
    EXPECT_EQ(cube->GetLevelCount(), 3);
    const kxParameterSlot* slot = game->world.FindSlot(ParameterId(u"NormalizeMap"));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Texture(), cube);
    EXPECT_TRUE(slot->IsLocal());
    const std::vector<kxShaderDefine> defines = ShaderDefines();
    EXPECT_NE(std::find(defines.begin(), defines.end(), kxShaderDefine{u"SIGNED_CUBEMAP", u"1"}), defines.end());

    const float length = std::sqrt(128.0f * 128.0f + 2.0f * 127.5f * 127.5f);
    struct Case
    {
        std::int32_t face, level, row, column;
        Vec3 direction;
    };
    const Case cases[] = {
        {0, 0, 0, 0, Vec3{128.0f, 127.5f, 127.5f}.Scale(1.0f / length)},
        // The corner diagonally opposite on +x, and the same corner on -z.
        {0, 0, 255, 255, Vec3{128.0f, -127.5f, -127.5f}.Scale(1.0f / length)},
        {5, 0, 0, 0, Vec3{127.5f, 127.5f, -128.0f}.Scale(1.0f / length)},
        // Half a texel off the centre of +y and -y, on the smallest level (edge 64).
        {2, 2, 32, 32, Vec3{0.5f, 32.0f, 0.5f}.Scale(1.0f / std::sqrt(1024.5f))},
        {3, 2, 31, 31, Vec3{-0.5f, -32.0f, 0.5f}.Scale(1.0f / std::sqrt(1024.5f))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.face * 1000 + c.row);
        ExpectNear(Texel(cube, c.face, c.level, c.row, c.column), c.direction, 0.002f);
    }
}

TEST_F(RenderUtilsTest, WithoutFloatCubesTheVectorsAreEncodedInBytes)
{
    // A device of its own: the video remembers the answers of the game's.
    auto system = gfx::CreateNullSystem();
    system->config.unsupported.insert({gfx::FormatA16B16G16R16F, gfx::FormatA32B32G32R32F});
    auto noFloats = std::make_unique<D3D9Video>(std::move(system));
    std::vector<kxTexture*> none;
    ASSERT_TRUE(noFloats->Open(window, kxVideoMode{800, 600}, none));
    std::swap(gEngine->video, gameVideo);
    gEngine->video = std::move(noFloats);
    kxParameterSet parameters;
    kxRenderUtils utils(&parameters);
    ASSERT_NE(utils.normalizeCube, nullptr);
    EXPECT_FALSE(utils.signedCube);
    EXPECT_EQ(utils.normalizeCube->GetFormat(), kxFormatR8G8B8);
    EXPECT_EQ(parameters.FindSlot(ParameterId(u"NormalizeMap")), nullptr);
    const kxParameterSlot* slot = parameters.FindSlot(ParameterId(u"NormalizeMapSigned"));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Texture(), utils.normalizeCube);
    EXPECT_EQ(ShaderDefines().back(), (kxShaderDefine{u"UNSIGNED_CUBEMAP", u"1"}));

    // The texel next to the centre of +x is all but (1, 0, 0): (1, 0.5, 0.5) once encoded.
    ExpectNear(Texel(utils.normalizeCube, 0, 0, 127, 127), Vec3{1.0f, 0.5f, 0.5f}, 1.0f / 255.0f);
    ExpectNear(Texel(utils.normalizeCube, 4, 0, 127, 127), Vec3{0.5f, 0.5f, 1.0f}, 1.0f / 255.0f);
    ExpectNear(Texel(utils.normalizeCube, 3, 0, 127, 127), Vec3{0.5f, 0.0f, 0.5f}, 1.0f / 255.0f);
}

TEST_F(RenderUtilsTest, TheRampHoldsTheSquareRootsInBytes)
{
    ASSERT_NE(GameRenderUtils, nullptr);
    kxTexture* ramp = GameRenderUtils->sqrtTexture;
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(game->world.FindSlot(ParameterId(u"SqrtTex"))->Texture(), ramp);
    const kxLockedLevel locked = ramp->LockLevel(ramp->GetFullRect(), 0);
    ASSERT_NE(locked.bits, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(locked.bits);
    // The last byte stays below 255: 1/2047 rounds down in single precision.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 5}, {512, 127}, {2047, 254}};
    for (const auto& [index, value] : cases)
    {
        EXPECT_EQ(bytes[index], value) << index;
    }
    ramp->UnlockLevel(0);
}

} // namespace
