// The fixed-function emulation drawn headless: with no shader set, the device's state (transforms, lights,
// material sources, fog, texture-coordinate generation, the texture-stage cascade) must give the pixels the
// original device's fixed-function pipeline gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/gfx/Device.h"
#include "platform/gfx/FixedFunction.h"
#include "support/SurfacePixels.h"

namespace
{

using namespace gfx;

// Side of the square back buffer in pixels; Screen() scales by it and Pixel() uses it as the row
// length.
constexpr std::uint32_t kSize = 64;

struct Colour
{
    float r, g, b, a;
};

// Splits an ARGB word into channels from 0 to 1, so expected results can be worked out in floating
// point.
Colour Unpack(std::uint32_t argb)
{
    return {static_cast<float>((argb >> 16) & 255) / 255.0f, static_cast<float>((argb >> 8) & 255) / 255.0f,
            static_cast<float>(argb & 255) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

// Clamps before rounding, so a case may compute a sum above 1 or a difference below 0 and still
// expect the saturated pixel. A channel of 0.5 becomes 127.5 and rounds to 128.
std::uint32_t Pack(Colour c)
{
    const auto channel = [](float v)
    { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// The member order must match the offsets in screenDeclaration: position at 0, colour at 16,
// texture coordinates at 20.
struct ScreenVertex
{
    float x, y, z, rhw;
    std::uint32_t diffuse;
    float u, v;
};

// Matches litDeclaration: position at 0, normal at 12, colour at 24. Its first 24 bytes are also
// the layout of plainDeclaration.
struct LitVertex
{
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t diffuse;
};

Matrix Screen()
{
    // Camera space in pixels straight to clip space: x right, y down, z kept.
    Matrix m;
    // The translation sits in row 3, as for row vectors. Pixel x = 32 gives 32 * 2 / 64 - 1 = 0,
    // the centre, and y = 0 gives 1, the top edge.
    m.m[0][0] = 2.0f / kSize;
    m.m[1][1] = -2.0f / kSize;
    m.m[3][0] = -1.0f;
    m.m[3][1] = 1.0f;
    // Keeps large depths inside the clip range: the fog test's z of 150 becomes 0.15.
    m.m[2][2] = 0.001f;
    return m;
}

// Opens a device with a square back buffer and holds the vertex layouts and textures the tests
// draw with. Each test sets its states, draws small quads at separate places and reads back single
// pixels.
class FixedFunctionTest : public SquareGLDeviceFixture
{
protected:
    FixedFunctionTest() : SquareGLDeviceFixture(kSize) {}

    void SetUp() override
    {
        // Ends SetUp if the device did not open, before it is used below.
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        ASSERT_EQ(device->CreateVertexDeclaration({{0, 0, DeclFloat4, 0, UsagePositionT, 0},
                                                   {0, 16, DeclColor, 0, UsageColor, 0},
                                                   {0, 20, DeclFloat2, 0, UsageTexCoord, 0},
                                                   kDeclEnd},
                                                  screenDeclaration),
                  Ok);
        ASSERT_EQ(device->CreateVertexDeclaration({{0, 0, DeclFloat3, 0, UsagePosition, 0},
                                                   {0, 12, DeclFloat3, 0, UsageNormal, 0},
                                                   {0, 24, DeclColor, 0, UsageColor, 0},
                                                   kDeclEnd},
                                                  litDeclaration),
                  Ok);
        ASSERT_EQ(
            device->CreateVertexDeclaration(
                {{0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclFloat3, 0, UsageNormal, 0}, kDeclEnd},
                plainDeclaration),
            Ok);
        // With culling and the depth test off, a quad's winding and depth cannot hide it, and a
        // later quad covers an earlier one.
        device->SetRenderState(RsCullMode, CullNone);
        device->SetRenderState(RsZEnable, 0);
        // Opaque black marks the pixels that nothing was drawn to; several tests expect it.
        device->Clear(ClearTarget, 0xFF000000, 1.0f, 0);
        // Only the projection is set here, so the lit quads' coordinates act as camera space.
        device->SetTransform(TransformProjection, Screen());
    }

    // Textures and declarations are released before the device that created them.
    void TearDown() override
    {
        textures.clear();
        screenDeclaration.reset();
        litDeclaration.reset();
        plainDeclaration.reset();
        device.reset();
    }

    // Creates a one-level texture from width * height ARGB texels, row by row from the top. The
    // fixture owns it until TearDown, so the returned pointer stays valid for the whole test.
    Texture* MakeTexture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& texels)
    {
        std::unique_ptr<Texture> texture;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, FormatA8R8G8B8, PoolManaged, texture), Ok);
        LockedRect locked;
        EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), Ok);
        for (std::uint32_t y = 0; y < height; ++y)
        {
            // Copied by row because the locked pitch may be larger than width * 4.
            std::memcpy(static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch, &texels[y * width],
                        width * 4);
        }
        texture->UnlockRect(0);
        textures.push_back(std::move(texture));
        return textures.back().get();
    }

    // Draws a quad whose vertices are already in screen pixels, so transforms do not apply. The
    // texture coordinates run from 0 to 1 across it.
    void ScreenQuad(float l, float t, float r, float b, std::uint32_t diffuse)
    {
        device->SetVertexDeclaration(screenDeclaration.get());
        // Strip order: top left, top right, bottom left, bottom right.
        const ScreenVertex v[4] = {{l, t, 0.5f, 1, diffuse, 0, 0},
                                   {r, t, 0.5f, 1, diffuse, 1, 0},
                                   {l, b, 0.5f, 1, diffuse, 0, 1},
                                   {r, b, 0.5f, 1, diffuse, 1, 1}};
        ASSERT_EQ(device->DrawPrimitiveUP(TriangleStrip, 2, v, sizeof v[0]), Ok);
    }

    // A quad in camera space (pixels, z into the screen) with the normal given, drawn lit.
    void LitQuad(float l, float t, float r, float b, float z, float nx, float ny, float nz,
                 std::uint32_t diffuse, bool withColour = true)
    {
        // Without a colour the declaration has no colour element, and the diffuse argument is
        // dropped.
        device->SetVertexDeclaration(withColour ? litDeclaration.get() : plainDeclaration.get());
        const LitVertex v[4] = {{l, t, z, nx, ny, nz, diffuse},
                                {r, t, z, nx, ny, nz, diffuse},
                                {l, b, z, nx, ny, nz, diffuse},
                                {r, b, z, nx, ny, nz, diffuse}};
        if (withColour)
        {
            ASSERT_EQ(device->DrawPrimitiveUP(TriangleStrip, 2, v, sizeof v[0]), Ok);
        }
        else
        {
            float plain[4][6];
            for (int i = 0; i < 4; ++i)
            {
                // The 24 bytes are the six floats of position and normal; the colour that follows
                // them is left out, which gives a stride of 24.
                std::memcpy(plain[i], &v[i], 24);
            }
            ASSERT_EQ(device->DrawPrimitiveUP(TriangleStrip, 2, plain, sizeof plain[0]), Ok);
        }
    }

    // Reads back the whole target for each call and picks one ARGB pixel, with y counted from the
    // top.
    std::uint32_t Pixel(int x, int y)
    {
        return ReadPixels(*device, device->GetBackBuffer(0))[static_cast<std::size_t>(y) * kSize + x];
    }

    // Sets one stage of the cascade. As the cases below show, operation 2 takes the first argument
    // and 3 the second, while argument 0 is the vertex colour and 2 the texel. The defaults
    // therefore pass the texel's alpha. The second alpha argument is not set here; a test that
    // needs it sets TssAlphaArg2 itself.
    void SetStage(std::uint32_t stage, std::uint32_t colorOp, std::uint32_t arg1, std::uint32_t arg2,
                  std::uint32_t alphaOp = 2, std::uint32_t alphaArg1 = 2)
    {
        device->SetTextureStageState(stage, TssColorOp, colorOp);
        device->SetTextureStageState(stage, TssColorArg1, arg1);
        device->SetTextureStageState(stage, TssColorArg2, arg2);
        device->SetTextureStageState(stage, TssAlphaOp, alphaOp);
        device->SetTextureStageState(stage, TssAlphaArg1, alphaArg1);
    }

    std::unique_ptr<VertexDeclaration> screenDeclaration, litDeclaration, plainDeclaration;
    std::vector<std::unique_ptr<Texture>> textures;
};

// The direction is the way the light travels, so a surface is lit when its normal points against
// it.
Light Directional(float x, float y, float z, ColorValue diffuse)
{
    Light light;
    light.type = LightDirectional;
    light.direction = {x, y, z};
    light.diffuse = diffuse;
    return light;
}

} // namespace

TEST_F(FixedFunctionTest, UnlitVerticesPassTheirColourAndMissingColourIsWhite)
{
    device->SetRenderState(RsLighting, 0);
    ScreenQuad(0, 0, 8, 8, 0xFF336699);
    // The vertices carry no colour, so the 0 passed here must not show: the quad comes out white.
    LitQuad(16, 0, 24, 8, 0.5f, 0, 0, -1, 0, false);
    EXPECT_EQ(Pixel(4, 4), 0xFF336699u);
    EXPECT_EQ(Pixel(20, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(12, 4), 0xFF000000u);
}

TEST_F(FixedFunctionTest, DirectionalLightWithMaterialOrVertexColour)
{
    device->SetRenderState(RsLighting, 1);
    // Ambient light of 0x20 in each colour channel is the 32 / 255 used in the expected values.
    device->SetRenderState(RsAmbient, 0xFF202020);
    Material material;
    material.diffuse = {1.0f, 0.5f, 0.25f, 0.75f};
    material.ambient = {1.0f, 1.0f, 0.0f, 1.0f};
    material.emissive = {0.0f, 0.0f, 0.25f, 0.0f};
    device->SetMaterial(material);
    // Light falling along +z at 60 degrees from the normal (0, 0, -1): n.l = 0.5.
    device->SetLight(0, Directional(0.0f, std::sqrt(0.75f), 0.5f, {0.8f, 0.8f, 0.8f, 1.0f}));
    device->LightEnable(0, true);
    device->SetLight(1, Directional(0.0f, 0.0f, -1.0f, {1, 1, 1, 1})); // from behind: nothing
    device->LightEnable(1, true);
    SetStage(0, 3, 2, 0, 3, 0); // the lit colour and alpha, no texture

    LitQuad(0, 0, 8, 8, 0.5f, 0, 0, -1, 0, false);
    // The vertex colour stands in for the material's diffuse colour by default.
    LitQuad(16, 0, 24, 8, 0.5f, 0, 0, -1, 0x80FF0000);
    // With vertex colours switched off, the same red vertices must give the material's result
    // again.
    device->SetRenderState(RsColorVertex, 0);
    LitQuad(32, 0, 40, 8, 0.5f, 0, 0, -1, 0x80FF0000);

    const float ambient = 32.0f / 255.0f;
    // The light adds 0.8 * 0.5 = 0.4 times the material's diffuse colour: 0.4, 0.2 and 0.1. The
    // material has no blue ambient, so blue is the emissive 0.25 plus 0.1. Alpha is the material's
    // diffuse alpha, not a lit value.
    const Colour fromMaterial{ambient * 1.0f + 0.4f, ambient * 1.0f + 0.2f, 0.25f + 0.1f, 0.75f};
    EXPECT_TRUE(Near(Pixel(4, 4), Pack(fromMaterial)));
    // Pure red replaces only the diffuse colour: green keeps its ambient part and blue its
    // emissive part, and alpha is the vertex's 0x80.
    const Colour fromVertex{ambient + 0.4f, ambient, 0.25f, 128.0f / 255.0f};
    EXPECT_TRUE(Near(Pixel(20, 4), Pack(fromVertex)));
    EXPECT_TRUE(Near(Pixel(36, 4), Pack(fromMaterial)));
}

TEST_F(FixedFunctionTest, PointAndSpotLightsAttenuateAndStopAtTheirRange)
{
    device->SetRenderState(RsLighting, 1);
    Material material;
    material.diffuse = {1, 1, 1, 1};
    device->SetMaterial(material);
    // Each quad's corners lie 15.1 from a light 10 in front of its centre: n.l = 10 / 15.1.
    const float distance = std::sqrt(228.0f);
    // The corners are 8 away in x and y and 10 in z: 64 + 64 + 100 = 228. All four are equally
    // far, so lighting them gives one even colour across the quad.
    const float nDotL = 10.0f / distance;
    const auto place =
        [&](std::uint32_t index, std::uint32_t type, float cx, float range, float theta, float phi)
    {
        Light light;
        light.type = type;
        light.position = {cx, 12.0f, -10.0f};
        light.direction = {0, 0, 1};
        light.diffuse = {1, 1, 1, 1};
        light.range = range;
        // A constant attenuation of 0.5 divides the light by 0.5, which is the factor of 2 in the
        // expected values.
        light.attenuation0 = 0.5f;
        light.attenuation1 = 0.0f;
        light.attenuation2 = 0.0f;
        light.falloff = 1.0f;
        light.theta = theta;
        light.phi = phi;
        device->SetLight(index, light);
        device->LightEnable(index, true);
    };
    struct Case
    {
        std::uint32_t type;
        float range, theta, phi, expected;
    };
    const float radians = 3.14159265f / 180.0f;
    // n.l is about 0.662, so the unclamped value is 1.32 and saturates to 1. Seen from the spot
    // light, the corners lie about 48.5 degrees off its axis. Half angles of 60 and 70 hold them
    // fully, 10 and 30 miss them, and 30 and 60 put them in the falloff: (0.662 - 0.5) / (0.866 -
    // 0.5) = 0.443, times 1.32 gives about 0.59.
    const Case cases[] = {
        {LightPoint, 100.0f, 0, 0, std::min(1.0f, nDotL * 2.0f)},
        {LightPoint, 15.0f, 0, 0, 0.0f}, // out of range
        {LightPoint, 0.0f, 0, 0, 0.0f},  // range 0, as lights set without one
        {LightSpot, 100.0f, 120 * radians, 140 * radians, std::min(1.0f, nDotL * 2.0f)}, // inside the cone
        {LightSpot, 100.0f, 20 * radians, 60 * radians, 0.0f},                           // outside it
        {LightSpot, 100.0f, 60 * radians, 120 * radians,
         nDotL * 2.0f * (nDotL - std::cos(60 * radians)) / (std::cos(30 * radians) - std::cos(60 * radians))},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        // The quads are 16 wide but only 10 apart, so they overlap; each pixel is read before the
        // next quad is drawn.
        const float cx = 8.0f + 10.0f * static_cast<float>(i);
        for (std::uint32_t j = 0; j < kLightCount; ++j)
        {
            // Every light is switched off first, so that place() leaves slot 0 as the only source.
            device->LightEnable(j, false);
        }
        place(0, cases[i].type, cx, cases[i].range, cases[i].theta, cases[i].phi);
        LitQuad(cx - 8, 4, cx + 8, 20, 0.0f, 0, 0, -1, 0, false);
        const float v = cases[i].expected;
        EXPECT_TRUE(Near(Pixel(static_cast<int>(cx), 12), Pack({v, v, v, 1.0f}), 2)) << "case " << i;
    }
}

TEST_F(FixedFunctionTest, LinearVertexFogBlendsTowardTheFogColour)
{
    device->SetRenderState(RsLighting, 0);
    device->SetRenderState(RsFogEnable, 1);
    device->SetRenderState(RsFogVertexMode, 3);
    float start = 0.0f, end = 100.0f;
    std::uint32_t bits;
    // Render states are 32-bit words, so a float is passed by its bit pattern and not converted to
    // an integer.
    std::memcpy(&bits, &start, 4);
    device->SetRenderState(RsFogStart, bits);
    std::memcpy(&bits, &end, 4);
    device->SetRenderState(RsFogEnd, bits);
    device->SetRenderState(RsFogColor, 0xFF0000FF);
    // At depth 25 the fog factor is (100 - 25) / (100 - 0) = 0.75, so three quarters of the red
    // remain and a quarter is fog. Depth 150 is past the end and gives the pure fog colour.
    LitQuad(0, 0, 8, 8, 25.0f, 0, 0, -1, 0xFFFF0000);
    LitQuad(16, 0, 24, 8, 150.0f, 0, 0, -1, 0xFFFF0000);
    device->SetRenderState(RsFogEnable, 0);
    LitQuad(32, 0, 40, 8, 150.0f, 0, 0, -1, 0xFFFF0000);
    EXPECT_TRUE(Near(Pixel(4, 4), Pack({0.75f, 0, 0.25f, 1})));
    EXPECT_EQ(Pixel(20, 4), 0xFF0000FFu);
    EXPECT_EQ(Pixel(36, 4), 0xFFFF0000u);
}

TEST_F(FixedFunctionTest, TextureCoordinatesFromCameraSpaceWithTransforms)
{
    device->SetRenderState(RsLighting, 0);
    const std::vector<std::uint32_t> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    device->SetTexture(0, MakeTexture(2, 2, texels));
    // The texel alone, so each pixel read below names the texel that was sampled.
    SetStage(0, 2, 2, 1);
    // Camera-space position scaled to the screen: each quadrant samples its texel.
    device->SetTextureStageState(0, TssTexCoordIndex, 0x20000);
    device->SetTextureStageState(0, TssTextureTransformFlags, 2);
    Matrix scale;
    // Turns camera-space pixels into 0..1: x = 40 gives 0.625, the right column, and x = 8 gives
    // 0.125, the left one.
    scale.m[0][0] = 1.0f / kSize;
    scale.m[1][1] = 1.0f / kSize;
    scale.m[2][2] = 0.0f;
    scale.m[3][3] = 0.0f;
    device->SetTransform(TransformTexture0, scale);
    LitQuad(0, 0, 64, 48, 0.5f, 0, 0, -1, 0xFFFFFFFF);
    // The camera-space normal (0.75, 0.25, ...) as coordinates, untransformed: the top right texel.
    device->SetTextureStageState(0, TssTexCoordIndex, 0x10000);
    // The scale is still set but must be ignored now; applied, it would turn 0.75 into about 0.012
    // and select the left texel.
    device->SetTextureStageState(0, TssTextureTransformFlags, 0);
    LitQuad(0, 48, 64, 64, 0.5f, 0.75f, 0.25f, -0.6f, 0xFFFFFFFF);

    EXPECT_EQ(Pixel(8, 8), texels[0]);
    EXPECT_EQ(Pixel(40, 8), texels[1]);
    EXPECT_EQ(Pixel(8, 40), texels[2]);
    EXPECT_EQ(Pixel(40, 40), texels[3]);
    EXPECT_EQ(Pixel(8, 56), texels[1]);
}

TEST_F(FixedFunctionTest, StageOperationsAndArgumentModifiers)
{
    device->SetRenderState(RsLighting, 0);
    const std::uint32_t diffuseArgb = 0x80336699, texelArgb = 0xBF8040FF, factorArgb = 0x40FF0080;
    const Colour d = Unpack(diffuseArgb), t = Unpack(texelArgb), f = Unpack(factorArgb);
    device->SetTexture(0, MakeTexture(1, 1, {texelArgb}));
    device->SetRenderState(RsTextureFactor, factorArgb);
    using Fn = std::function<Colour()>;
    // Applies one operation to all four channels. The lambdas passed as op capture nothing, which
    // is what lets them convert to a plain function pointer.
    const auto each = [](Colour a, Colour b, float (*op)(float, float)) {
        return Colour{op(a.r, b.r), op(a.g, b.g), op(a.b, b.b), op(a.a, b.a)};
    };
    struct Case
    {
        const char* name;
        std::uint32_t op, arg1, arg2, arg0;
        Fn expected; // alpha is the texel's unless the case says otherwise
    };
    // Both colours are shifted by 0.5 to make them signed, and the sum of the three products is
    // scaled by 4.
    const float dot =
        4.0f * ((t.r - 0.5f) * (d.r - 0.5f) + (t.g - 0.5f) * (d.g - 0.5f) + (t.b - 0.5f) * (d.b - 0.5f));
    const Case cases[] = {
        {"modulate", 4, 2, 0, 1, [&] { return each(t, d, [](float a, float b) { return a * b; }); }},
        {"modulate2x", 5, 2, 0, 1, [&] { return each(t, d, [](float a, float b) { return a * b * 2; }); }},
        {"add", 7, 2, 0, 1, [&] { return each(t, d, [](float a, float b) { return a + b; }); }},
        {"add signed", 8, 2, 0, 1, [&] { return each(t, d, [](float a, float b) { return a + b - 0.5f; }); }},
        {"subtract", 10, 2, 0, 1, [&] { return each(t, d, [](float a, float b) { return a - b; }); }},
        {"add smooth", 11, 2, 0, 1,
         [&] { return each(t, d, [](float a, float b) { return a + b - a * b; }); }},
        {"select arg2", 3, 2, 0, 1, [&] { return d; }},
        {"blend diffuse alpha", 12, 2, 0, 1,
         [&] {
             // The weight is the vertex alpha: 0x80 / 255, about 0.5, of the texel and the rest of
             // the vertex colour.
             return Colour{t.r * d.a + d.r * (1 - d.a), t.g * d.a + d.g * (1 - d.a),
                           t.b * d.a + d.b * (1 - d.a), 0};
         }},
        {"dot product", 24, 2, 0, 1,
         [&] {
             return Colour{dot, dot, dot, dot};
         }},
        {"lerp by factor", 26, 2, 0, 3,
         [&] {
             // The third argument, the texture factor, weights each channel on its own.
             return Colour{f.r * t.r + (1 - f.r) * d.r, f.g * t.g + (1 - f.g) * d.g,
                           f.b * t.b + (1 - f.b) * d.b, 0};
         }},
        {"multiply add", 25, 2, 3, 0,
         [&] {
             // The third argument, here the vertex colour, is the one added to the product of the
             // other two.
             return Colour{d.r + t.r * f.r, d.g + t.g * f.g, d.b + t.b * f.b, 0};
         }},
        {"complement", 4, 2 | 0x10, 0, 1,
         [&] {
             return Colour{(1 - t.r) * d.r, (1 - t.g) * d.g, (1 - t.b) * d.b, 0};
         }},
        {"alpha replicate", 2, 2 | 0x20, 0, 1,
         [&] {
             return Colour{t.a, t.a, t.a, 0};
         }},
        {"factor", 4, 3, 0, 1, [&] { return each(f, d, [](float a, float b) { return a * b; }); }},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SetStage(0, c.op, c.arg1, c.arg2);
        device->SetTextureStageState(0, TssColorArg0, c.arg0);
        // Eight 8-pixel squares fill a row of the 64-pixel target, so the 14 cases take the top 16
        // rows and leave y = 32 free for the cascade checks.
        const float x = static_cast<float>(i % 8) * 8.0f, y = static_cast<float>(i / 8) * 8.0f;
        ScreenQuad(x, y, x + 8, y + 8, diffuseArgb);
        Colour expected = c.expected();
        // The dot product writes its result to alpha too; for the other operations the alpha stage
        // still passes the texel's alpha.
        if (c.op != 24)
        {
            expected.a = t.a;
        }
        EXPECT_TRUE(Near(Pixel(static_cast<int>(x) + 4, static_cast<int>(y) + 4), Pack(expected))) << c.name;
    }

    // A result kept in the temporary register feeds the next stage; a disabled first stage passes diffuse.
    device->SetTextureStageState(0, TssResultArg, 5);
    SetStage(0, 2, 2, 0);
    device->SetTexture(1, nullptr);
    // Multiplies the kept texel by the vertex colour. Its alpha operation takes the vertex alpha,
    // which is why d.a is expected instead of t.a.
    SetStage(1, 4, 5, 0, 2, 0);
    ScreenQuad(0, 32, 8, 40, diffuseArgb);
    EXPECT_TRUE(Near(Pixel(4, 36), Pack({t.r * d.r, t.g * d.g, t.b * d.b, d.a})));
    // Disabling stage 0 also ends the cascade for stage 1, which is still set up, so the vertex
    // colour arrives unchanged and is compared exactly.
    SetStage(0, 1, 2, 0, 1);
    ScreenQuad(8, 32, 16, 40, diffuseArgb);
    EXPECT_EQ(Pixel(12, 36), diffuseArgb);
}

TEST_F(FixedFunctionTest, AlphaTestAndBlendingTakeTheStageResult)
{
    device->SetRenderState(RsLighting, 0);
    device->SetTexture(0, MakeTexture(1, 1, {0x40FFFFFF}));
    SetStage(0, 4, 2, 0, 4, 2); // alpha: texture alpha times diffuse alpha
    // Supplies the second factor of the alpha product, which SetStage leaves alone.
    device->SetTextureStageState(0, TssAlphaArg2, 0);
    device->SetRenderState(RsAlphaTestEnable, 1);
    device->SetRenderState(RsAlphaFunc, CmpGreater);
    device->SetRenderState(RsAlphaRef, 0x30);
    ScreenQuad(0, 0, 8, 8, 0xFF00FF00);  // alpha 0x40 passes
    ScreenQuad(8, 0, 16, 8, 0x80FF0000); // alpha 0x20 fails
    device->SetRenderState(RsAlphaTestEnable, 0);
    device->Clear(ClearTarget, 0xFF0000FF, 1.0f, 0);
    device->SetRenderState(RsAlphaBlendEnable, 1);
    device->SetRenderState(RsSrcBlend, BlendSrcAlpha);
    device->SetRenderState(RsDestBlend, BlendInvSrcAlpha);
    ScreenQuad(16, 0, 24, 8, 0xFFFF0000);
    const float a = 64.0f / 255.0f;
    // The source alpha is 0x40 times 0xFF, so a = 64 / 255. The alpha channel is blended with the
    // same factors as the colours: a * a from the source plus 1 * (1 - a) from the opaque target,
    // about 0.81.
    EXPECT_TRUE(Near(Pixel(20, 4), Pack({a, 0, 1 - a, a * a + (1 - a)})));

    // Operations the emulation does not have make the state invalid, so effects fall back.
    std::uint32_t passes = 0;
    // Valid before the change, so the failures below come from the operation alone.
    EXPECT_EQ(device->ValidateDevice(passes), Ok);
    device->SetTextureStageState(0, TssColorOp, 22);
    EXPECT_EQ(device->ValidateDevice(passes), InvalidCall);
    device->SetTextureStageState(0, TssColorOp, 0x7FFFFFFF);
    EXPECT_EQ(device->ValidateDevice(passes), InvalidCall);
}

TEST_F(FixedFunctionTest, AlphaTestedPixelsAreDiscarded)
{
    device->SetRenderState(RsLighting, 0);
    device->SetRenderState(RsAlphaTestEnable, 1);
    device->SetRenderState(RsAlphaFunc, CmpGreater);
    // Alpha 0xC0 is above the reference and is written with its alpha intact, since blending is
    // not switched on; 0x40 is below it and leaves the clear colour.
    device->SetRenderState(RsAlphaRef, 0x80);
    SetStage(0, 3, 2, 0, 3, 0); // diffuse colour and alpha
    device->SetTexture(0, nullptr);
    ScreenQuad(0, 0, 8, 8, 0xC000FF00);
    ScreenQuad(8, 0, 16, 8, 0x4000FF00);
    EXPECT_EQ(Pixel(4, 4), 0xC000FF00u);
    EXPECT_EQ(Pixel(12, 4), 0xFF000000u);
}
