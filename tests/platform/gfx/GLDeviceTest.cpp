// Draws headless through the OpenGL backend and reads the pixels back: the pictures must be the ones the
// original device makes (pixel centres on integers, top-left fill rule, texel centres, winding, formats).
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gfx/Device.h"
#include "platform/gfx/SurfaceConvert.h"
#include "support/SurfacePixels.h"

namespace
{

using namespace gfx;

// Side of the window and of the back buffer the fixture opens. The tests' coordinates are written
// out for 64, and At uses this value as its row length, so changing it means reworking both.
constexpr std::uint32_t kDeviceSize = 64;

// One vertex as the draws hand it over, 28 bytes with no padding. Its layout must agree with the
// offsets in the declaration SetUp builds: position at 0, colour at 16, texture coordinates at 20.
// Positions are in target pixels and the colour is 0xAARRGGBB.
struct Vertex
{
    float x, y, z, w;
    std::uint32_t color;
    float u, v;
};

const char* const kColourShader = R"(#version 450 core
layout(location = 0) in vec4 color;
layout(location = 0) out vec4 gfxColor0;
void main() { gfxColor0 = color; }
)";

// The sampler at binding 0 takes what SetTexture(0, ...) binds. The texel is multiplied by the
// vertex colour, so the tests draw with 0xFFFFFFFF to get it back unchanged.
const char* const kTextureShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D tex0;
layout(location = 0) in vec4 color;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec4 gfxColor0;
void main() { gfxColor0 = texture(tex0, uv) * color; }
)";

// Reads constant register 3, the one the test fills with SetPixelShaderConstantF(3, ...). In
// std140 each vec4 takes 16 bytes, so register 3 starts at byte 48 of the block.
const char* const kConstantShader = R"(#version 450 core
layout(std140, binding = 1) uniform gfxPixelConstants { vec4 pc[224]; };
layout(location = 0) out vec4 gfxColor0;
void main() { gfxColor0 = pc[3]; }
)";

// The same block and register with red and blue swapped: the constant (1, 0, 0, 1) comes out as
// (0, 0, 1, 1). A blue quad therefore proves both that this shader ran and that it saw the
// constant set earlier.
const char* const kConstantShader2 = R"(#version 450 core
layout(std140, binding = 1) uniform gfxPixelConstants { vec4 pc[224]; };
layout(location = 0) out vec4 gfxColor0;
void main() { gfxColor0 = pc[3].bgra; }
)";

// A query's answer, waited for; fails the test if the device reports anything but the answer.
std::uint32_t QueryResult(Query& query)
{
    // Starts at 0, so a query that fails without writing an answer yields a count of 0 besides the
    // failed expectation.
    std::uint32_t count = 0;
    Result r;
    // Only False means "not ready yet"; any other result ends the wait. There is no time limit, so
    // a query that stays at False hangs the test.
    while ((r = query.GetData(count, true)) == False)
    {
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and compiles
    // only in a void function.
    EXPECT_EQ(r, Ok);
    return count;
}

// Gives each test a fresh device with one vertex shader, two pixel shaders and one vertex
// declaration already made and bound. The device and its window come from the base fixture; what
// is declared here is created from that device and must be released before it.
class GLDeviceTest : public SquareGLDeviceFixture
{
protected:
    GLDeviceTest() : SquareGLDeviceFixture(kDeviceSize) {}

    void SetUp() override
    {
        // A fatal assertion inside OpenDevice leaves only OpenDevice. The wrapper makes SetUp stop
        // as well, where it would otherwise go on to use a device that was not opened.
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        std::string log;
        ASSERT_EQ(device->CreateVertexShader(kScreenVertexShader, vs, &log), Ok) << log;
        ASSERT_EQ(device->CreatePixelShader(kColourShader, colourPs, &log), Ok) << log;
        ASSERT_EQ(device->CreatePixelShader(kTextureShader, texturePs, &log), Ok) << log;
        // Stream 0 with the offsets of Vertex: four floats fill bytes 0 to 15, the packed colour
        // bytes 16 to 19, and two floats start at 20. kDeclEnd closes the list.
        const std::vector<VertexElement> elements{{0, 0, DeclFloat4, 0, UsagePosition, 0},
                                                  {0, 16, DeclColor, 0, UsageColor, 0},
                                                  {0, 20, DeclFloat2, 0, UsageTexCoord, 0},
                                                  kDeclEnd};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, declaration), Ok);
        // Comes last because it binds the shaders and the declaration created above.
        UseTarget(kDeviceSize, kDeviceSize);
    }

    void TearDown() override
    {
        // The device is dropped here, before the fixture's own members are destroyed, so
        // everything created from it has to go first. GoogleTest also calls this after a failed
        // SetUp, when some of the pointers are still null; resetting those does nothing.
        vs.reset();
        colourPs.reset();
        texturePs.reset();
        declaration.reset();
        device.reset();
    }

    // The vertex shader maps screen pixels of a target of this size.
    void UseTarget(std::uint32_t w, std::uint32_t h)
    {
        // Clip space is 2 units wide, so one pixel is 2/w of it: 0.03125 for a 64-pixel target,
        // 0.125 for a 16-pixel one. A wrong size here scales everything drawn afterwards, so call
        // this again whenever the target's size changes.
        const float c0[4] = {2.0f / static_cast<float>(w), 2.0f / static_cast<float>(h), 0, 0};
        device->SetVertexShaderConstantF(0, c0, 1);
        device->SetVertexShader(vs.get());
        // Goes back to the plain colour shader every time, so a test that wants another pixel
        // shader must set it after calling UseTarget. The render target itself is not touched
        // here.
        device->SetPixelShader(colourPs.get());
        device->SetVertexDeclaration(declaration.get());
    }

    // Draws a rectangle given by its edges in pixels. With centres on integers and the top-left
    // rule, Quad(0, 0, 8, 8, ...) covers pixels 0 to 7 both ways, and the neighbour starting at 8
    // does not overlap it. The assertion is fatal only to this helper: a failed draw marks the
    // test as failed but the test runs on.
    void Quad(float l, float t, float r, float b, std::uint32_t color, float z = 0.5f, float u0 = 0,
              float v0 = 0, float u1 = 1, float v1 = 1)
    {
        // Strip order: top left, top right, bottom left, bottom right. Two primitives share these
        // four vertices; going round the outline instead would make the triangles overlap and
        // leave a gap.
        const Vertex v[4] = {{l, t, z, 1, color, u0, v0},
                             {r, t, z, 1, color, u1, v0},
                             {l, b, z, 1, color, u0, v1},
                             {r, b, z, 1, color, u1, v1}};
        ASSERT_EQ(device->DrawPrimitiveUP(TriangleStrip, 2, v, sizeof(Vertex)), Ok);
    }

    // Takes three x, y pairs and keeps their order, since that order is the winding the culling
    // test is about. The depth is fixed at 0.5.
    void Triangle(const float (&p)[6], std::uint32_t color)
    {
        const Vertex v[3] = {{p[0], p[1], 0.5f, 1, color, 0, 0},
                             {p[2], p[3], 0.5f, 1, color, 0, 0},
                             {p[4], p[5], 0.5f, 1, color, 0, 0}};
        ASSERT_EQ(device->DrawPrimitiveUP(TriangleList, 1, v, sizeof(Vertex)), Ok);
    }

    // The result is indexed by the surface's own width: row 5 of a 16-pixel target starts at 5 *
    // 16. At fits only surfaces that are kDeviceSize wide.
    std::vector<std::uint32_t> Read(Surface* surface) { return ReadPixels(*device, surface); }
    std::vector<std::uint32_t> ReadBack() { return Read(device->GetBackBuffer(0)); }

    std::unique_ptr<VertexShader> vs;
    std::unique_ptr<PixelShader> colourPs, texturePs;
    std::unique_ptr<VertexDeclaration> declaration;
};

// Looks up one pixel, row 0 being the top. There is no range check, and the row length is fixed at
// kDeviceSize, so tests that use another size index their pixels by hand.
std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y)
{
    return pixels[static_cast<std::size_t>(y) * kDeviceSize + x];
}

// Packed as 0xAARRGGBB. All four are opaque, so comparing a pixel with one of them checks its
// alpha too.
constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

TEST_F(GLDeviceTest, EdgesFollowPixelCentresOnIntegersAndTexelsMapOneToOne)
{
    device->SetRenderState(RsCullMode, CullNone);
    device->Clear(ClearTarget | ClearZBuffer, kBlack, 1.0f, 0);
    // Edges at .4: pixel centres 11..20 across and 6..8 down are inside; row 0 is the top.
    Quad(10.4f, 5.4f, 20.4f, 8.4f, kRed);

    // A 4x4 texture drawn from -0.5 to size-0.5 with linear filtering gives each pixel its texel exactly.
    std::unique_ptr<Texture> texture;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, FormatA8R8G8B8, PoolManaged, texture), Ok);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), Ok);
    for (std::uint32_t y = 0; y < 4; ++y)
    {
        // Steps by the pitch the lock reports, which may be larger than the 16 bytes that four
        // texels need.
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch);
        for (std::uint32_t x = 0; x < 4; ++x)
        {
            // Red grows with x and green with y, so no two texels are alike and any shift or flip
            // shows. Texel (2, 1) is 0xFF783C20.
            row[x] = 0xFF000000u | (x * 60u << 16) | (y * 60u << 8) | 0x20u;
        }
    }
    ASSERT_EQ(texture->UnlockRect(0), Ok);
    device->SetPixelShader(texturePs.get());
    device->SetTexture(0, texture.get());
    device->SetSamplerState(0, SampMinFilter, FilterLinear);
    device->SetSamplerState(0, SampMagFilter, FilterLinear);
    // Covers pixels 32 to 35. At pixel 32 the coordinate is (32 - 31.5) / 4 = 0.125, the exact
    // centre of texel 0, so linear filtering gives its neighbours no weight. An error of half a
    // pixel would blend two texels and fail the exact comparison below.
    Quad(31.5f, 31.5f, 35.5f, 35.5f, 0xFFFFFFFF);

    const auto pixels = ReadBack();
    EXPECT_EQ(At(pixels, 11, 6), kRed);
    EXPECT_EQ(At(pixels, 20, 8), kRed);
    EXPECT_EQ(At(pixels, 10, 6), kBlack);
    EXPECT_EQ(At(pixels, 21, 6), kBlack);
    EXPECT_EQ(At(pixels, 11, 5), kBlack);
    EXPECT_EQ(At(pixels, 11, 9), kBlack);
    for (std::uint32_t y = 0; y < 4; ++y)
    {
        for (std::uint32_t x = 0; x < 4; ++x)
        {
            EXPECT_EQ(At(pixels, 32 + x, 32 + y), 0xFF000000u | (x * 60u << 16) | (y * 60u << 8) | 0x20u)
                << x << "," << y;
        }
    }
    // The pixels just outside stay black, so the quad is exactly four pixels wide.
    EXPECT_EQ(At(pixels, 31, 32), kBlack);
    EXPECT_EQ(At(pixels, 36, 32), kBlack);
}

TEST_F(GLDeviceTest, CullingWindingAndDepthTests)
{
    device->Clear(ClearTarget | ClearZBuffer, kBlack, 1.0f, 0);
    // Clockwise on screen (y down) is the front; the default culls counter-clockwise triangles.
    const float clockwise[6] = {2, 2, 12, 2, 2, 12};
    const float counterClockwise[6] = {20, 2, 20, 12, 30, 2};
    Triangle(clockwise, kGreen);
    Triangle(counterClockwise, kGreen);
    // The rule is now reversed, so only the counter-clockwise triangle of the second pair may
    // appear: (22, 22) turns blue and (4, 22) stays black.
    device->SetRenderState(RsCullMode, CullCW);
    const float clockwise2[6] = {2, 20, 12, 20, 2, 30};
    const float counterClockwise2[6] = {20, 20, 20, 30, 30, 20};
    Triangle(clockwise2, kBlue);
    Triangle(counterClockwise2, kBlue);

    // Depth: a near quad stays in front of a far one drawn later; ZFUNC greater lets the far one through.
    device->SetRenderState(RsCullMode, CullNone);
    Quad(40, 40, 50, 50, kRed, 0.2f);
    Quad(40, 40, 50, 50, kGreen, 0.8f);
    Quad(52, 40, 62, 50, kRed, 0.2f);
    device->SetRenderState(RsZFunc, CmpGreater);
    Quad(52, 40, 62, 50, kGreen, 0.8f);
    // Puts the usual comparison back before depth testing is switched off. Under it the blue quad
    // at 0.9 would lose to the red one at 0.2, so blue winning below is due to RsZEnable alone.
    device->SetRenderState(RsZFunc, CmpLessEqual);
    device->SetRenderState(RsZEnable, 0);
    Quad(40, 52, 50, 62, kRed, 0.2f);
    Quad(40, 52, 50, 62, kBlue, 0.9f);

    const auto pixels = ReadBack();
    EXPECT_EQ(At(pixels, 4, 4), kGreen);
    EXPECT_EQ(At(pixels, 22, 4), kBlack);
    EXPECT_EQ(At(pixels, 4, 22), kBlack);
    EXPECT_EQ(At(pixels, 22, 22), kBlue);
    EXPECT_EQ(At(pixels, 45, 45), kRed);
    EXPECT_EQ(At(pixels, 57, 45), kGreen);
    EXPECT_EQ(At(pixels, 45, 57), kBlue);
}

// The steps share one picture, each in its own area over a blue ground. Each state is switched
// back before the next step, because a state left on would change every draw after it.
TEST_F(GLDeviceTest, BlendAlphaTestScissorViewportClipPlanesAndWireframe)
{
    device->SetRenderState(RsCullMode, CullNone);
    device->Clear(ClearTarget | ClearZBuffer, 0xFF0000FF, 1.0f, 0);
    // Blending half red over blue.
    device->SetRenderState(RsAlphaBlendEnable, 1);
    device->SetRenderState(RsSrcBlend, BlendSrcAlpha);
    device->SetRenderState(RsDestBlend, BlendInvSrcAlpha);
    // Alpha 0x80 is 128/255, so red becomes about 128 and the blue below keeps 255 * 127/255 =
    // 127. The checks allow one step either way for rounding.
    Quad(0, 0, 8, 8, 0x80FF0000);
    device->SetRenderState(RsAlphaBlendEnable, 0);
    // Alpha test: alpha 0x40 fails "greater than 0x80", alpha 0xC0 passes.
    device->SetRenderState(RsAlphaTestEnable, 1);
    device->SetRenderState(RsAlphaRef, 0x80);
    device->SetRenderState(RsAlphaFunc, CmpGreater);
    Quad(10, 0, 18, 8, 0x40FF0000);
    Quad(20, 0, 28, 8, 0xC0FF0000);
    device->SetRenderState(RsAlphaTestEnable, 0);
    // Scissor limits both drawing and clearing.
    device->SetRenderState(RsScissorTestEnable, 1);
    // Left, top, right, bottom, with the right and bottom edges outside: columns 32 to 35, rows 0
    // to 3. The clear reaches (33, 2) but not (33, 5), and the quad starting at column 36 lies
    // wholly outside.
    device->SetScissorRect(Rect{32, 0, 36, 4});
    device->Clear(ClearTarget, kGreen, 1.0f, 0);
    Quad(36, 0, 44, 8, kGreen);
    device->SetRenderState(RsScissorTestEnable, 0);
    // Clear honours the viewport.
    device->SetViewport(Viewport{48, 0, 4, 4, 0, 1});
    device->Clear(ClearTarget, kRed, 1.0f, 0);
    device->SetViewport(Viewport{0, 0, kDeviceSize, kDeviceSize, 0, 1});
    // A clip plane in clip space keeps x >= 0 (the right half).
    const float plane[4] = {1, 0, 0, 0};
    device->SetClipPlane(0, plane);
    device->SetRenderState(RsClipPlaneEnable, 1);
    Quad(16, 16, 48, 24, kGreen);
    device->SetRenderState(RsClipPlaneEnable, 0);
    // Wireframe draws edges only.
    device->SetRenderState(RsFillMode, FillWireframe);
    // Pixel 8 spans 7.5 to 8.5, so an edge at 8.25 lies clearly inside column 8 instead of on a
    // border between two pixels. The strip's shared diagonal is drawn as well, along x + y = 64.5;
    // the interior sample (12, 46) sums to 58 and keeps clear of it.
    Quad(8.25f, 40.25f, 24.25f, 56.25f, kRed);
    device->SetRenderState(RsFillMode, FillSolid);
    {
        const Vertex v[2] = {{30.25f, 40.25f, 0.5f, 1, kRed, 0, 0}, {30.25f, 56.25f, 0.5f, 1, kRed, 0, 0}};
        ASSERT_EQ(device->DrawPrimitiveUP(LineList, 1, v, sizeof(Vertex)), Ok);
    }

    const auto pixels = ReadBack();
    const std::uint32_t blended = At(pixels, 4, 4);
    EXPECT_NEAR(static_cast<int>((blended >> 16) & 255), 128, 1);
    EXPECT_NEAR(static_cast<int>(blended & 255), 127, 1);
    EXPECT_EQ(At(pixels, 12, 4), 0xFF0000FF);
    // Alpha is masked off: with blending disabled the quad's own alpha is written, and that is
    // 0xC0, not 255.
    EXPECT_EQ(At(pixels, 22, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(pixels, 33, 2), kGreen);
    EXPECT_EQ(At(pixels, 33, 5), 0xFF0000FF);
    EXPECT_EQ(At(pixels, 40, 4), 0xFF0000FF);
    EXPECT_EQ(At(pixels, 49, 2), kRed);
    EXPECT_EQ(At(pixels, 53, 2), 0xFF0000FF);
    EXPECT_EQ(At(pixels, 24, 20), 0xFF0000FF);
    EXPECT_EQ(At(pixels, 40, 20), kGreen);
    EXPECT_EQ(At(pixels, 12, 46), 0xFF0000FF);
    EXPECT_EQ(At(pixels, 8, 48), kRed);
    EXPECT_EQ(At(pixels, 30, 48), kRed);
}

// One row of the format table: the bytes as they lie in memory, low byte first, and the colour the
// shader must see. The tolerance is in 8-bit steps per channel; cases holding a half get 1, since
// 0.5 * 255 = 127.5 may round either way.
struct FormatCase
{
    Format format;
    std::vector<std::uint8_t> texel; // one texel, or one 4x4 block
    std::uint32_t expected;          // sampled colour, 0xAARRGGBB
    int tolerance;
};

TEST_F(GLDeviceTest, EveryTextureFormatSamplesAsTheOriginal)
{
    // Knows two values only: anything other than 0.5 gives the bits of 1.0, so a case with another
    // number needs its own bits here.
    auto half = [](float f) -> std::vector<std::uint8_t>
    {
        // 0.5 and 1.0 in half precision.
        const std::uint16_t h = f == 0.5f ? 0x3800 : 0x3C00;
        return {static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)};
    };
    auto floats = [](std::initializer_list<float> values)
    {
        std::vector<std::uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    };
    std::vector<std::uint8_t> halves;
    for (float f : {0.5f, 1.0f, 0.5f, 1.0f})
    {
        const auto h = half(f);
        halves.insert(halves.end(), h.begin(), h.end());
    }
    // DXT blocks of one colour: colour 0 = pure red (0xF800) with every index 0.
    const std::vector<std::uint8_t> dxt1{0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    // DXT3 puts 4 bits of alpha per texel in front of the colour block. The value 8 widens to 8 *
    // 17 = 0x88.
    std::vector<std::uint8_t> dxt3(8, 0x88);
    dxt3.insert(dxt3.end(), dxt1.begin(), dxt1.end());
    // DXT5 starts with two alpha end points followed by 3-bit indices. Index 0 picks the first end
    // point, 0x80, for every texel.
    std::vector<std::uint8_t> dxt5{0x80, 0x80, 0, 0, 0, 0, 0, 0};
    dxt5.insert(dxt5.end(), dxt1.begin(), dxt1.end());

    // Channels a format lacks have fixed values: alpha reads as 1, the colour of an alpha-only
    // format as 0, and the green and blue of a red-only float format as 1, hence 0xFF80FFFF.
    // Luminance fills red, green and blue alike. Narrow channels widen to the full range: 0x4321
    // in A4R4G4B4 gives 0x44332211.
    const std::vector<FormatCase> cases{
        {FormatA8R8G8B8, {0x10, 0x20, 0x30, 0x80}, 0x80302010, 0},
        {FormatX8R8G8B8, {0x10, 0x20, 0x30, 0x00}, 0xFF302010, 0},
        {FormatR8G8B8, {0x10, 0x20, 0x30}, 0xFF302010, 0},
        {FormatR5G6B5, {0x1F, 0xF8}, 0xFFFF00FF, 0},
        {FormatX1R5G5B5, {0x00, 0x7C}, 0xFFFF0000, 0},
        {FormatA1R5G5B5, {0x1F, 0x00}, 0x000000FF, 0},
        {FormatA4R4G4B4, {0x21, 0x43}, 0x44332211, 0},
        {FormatA8, {0x80}, 0x80000000, 0},
        {FormatL8, {0x80}, 0xFF808080, 0},
        {FormatL16, {0x00, 0x80}, 0xFF808080, 1},
        {FormatR16F, half(0.5f), 0xFF80FFFF, 1},
        {FormatR32F, floats({0.5f}), 0xFF80FFFF, 1},
        {FormatA16B16G16R16F, halves, 0xFF80FF80, 1},
        {FormatA32B32G32R32F, floats({1.0f, 0.5f, 0.0f, 1.0f}), 0xFFFF8000, 1},
        {FormatDXT1, dxt1, 0xFFFF0000, 0},
        {FormatDXT3, dxt3, 0x88FF0000, 0},
        {FormatDXT5, dxt5, 0x80FF0000, 0},
    };
    device->SetRenderState(RsCullMode, CullNone);
    device->SetPixelShader(texturePs.get());
    device->Clear(ClearTarget | ClearZBuffer, 0x00000000, 1.0f, 0);
    std::vector<std::unique_ptr<Texture>> textures;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const FormatCase& c = cases[i];
        const bool compressed = IsCompressed(c.format);
        // One texel, or one 4x4 block for the compressed formats. Either way the data is a single
        // row, so one memcpy is enough and the pitch does not matter.
        const std::uint32_t size = compressed ? 4 : 1;
        std::unique_ptr<Texture> texture;
        ASSERT_EQ(device->CreateTexture(size, size, 1, 0, c.format, PoolManaged, texture), Ok) << i;
        LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), Ok) << i;
        std::memcpy(locked.bits, c.texel.data(), c.texel.size());
        ASSERT_EQ(texture->UnlockRect(0), Ok);
        device->SetTexture(0, texture.get());
        // Lays the cases out eight to a row, 8 pixels apart: case 10 lands at (16, 8). The
        // 64-pixel target has room for 64 cases.
        const float x = static_cast<float>(i % 8) * 8, y = static_cast<float>(i / 8) * 8;
        Quad(x, y, x + 4, y + 4, 0xFFFFFFFF);
        // Keeps the textures alive beyond the loop; the last one is still bound to sampler 0 when
        // the pixels are read.
        textures.push_back(std::move(texture));
    }
    const auto pixels = ReadBack();
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const std::uint32_t got =
            At(pixels, static_cast<int>(i % 8) * 8 + 1, static_cast<int>(i / 8) * 8 + 1);
        // Compares channel by channel, since a difference of one in the packed value would mean
        // nothing for the higher channels.
        for (int shift = 0; shift < 32; shift += 8)
        {
            EXPECT_NEAR(static_cast<int>((got >> shift) & 255),
                        static_cast<int>((cases[i].expected >> shift) & 255), cases[i].tolerance)
                << "format " << cases[i].format << " got " << std::hex << got;
        }
    }
}

TEST_F(GLDeviceTest, CubeFacesRenderTargetsAndReadBackKeepTheirOrientation)
{
    const char* cubeShader = R"(#version 450 core
layout(std140, binding = 1) uniform gfxPixelConstants { vec4 pc[224]; };
layout(binding = 0) uniform samplerCube cube;
layout(location = 0) out vec4 gfxColor0;
void main() { gfxColor0 = texture(cube, pc[0].xyz); }
)";
    std::unique_ptr<PixelShader> cubePs;
    std::string log;
    ASSERT_EQ(device->CreatePixelShader(cubeShader, cubePs, &log), Ok) << log;
    std::unique_ptr<CubeTexture> cube;
    ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, FormatA8R8G8B8, PoolManaged, cube), Ok);
    // A different red for each face, in the order +X, -X, +Y, -Y, +Z, -Z that the directions below
    // follow, so two swapped faces show up.
    const std::uint32_t faceColours[6] = {0xFF100000, 0xFF200000, 0xFF300000,
                                          0xFF400000, 0xFF500000, 0xFF600000};
    for (std::uint32_t face = 0; face < 6; ++face)
    {
        LockedRect locked;
        ASSERT_EQ(cube->GetCubeMapSurface(face, 0)->LockRect(locked, nullptr, 0), Ok);
        for (int k = 0; k < 2; ++k)
        {
            auto* row =
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.bits) + k * locked.pitch);
            row[0] = row[1] = faceColours[face];
        }
        cube->GetCubeMapSurface(face, 0)->UnlockRect();
    }
    device->SetRenderState(RsCullMode, CullNone);
    device->Clear(ClearTarget | ClearZBuffer, kBlack, 1.0f, 0);
    device->SetPixelShader(cubePs.get());
    device->SetTexture(0, cube.get());
    const float directions[6][4] = {{1, 0, 0, 0},  {-1, 0, 0, 0}, {0, 1, 0, 0},
                                    {0, -1, 0, 0}, {0, 0, 1, 0},  {0, 0, -1, 0}};
    for (int face = 0; face < 6; ++face)
    {
        // The constant changes between draws, so each draw must use the value set when it was
        // issued. If the last value served them all, every square would show the -Z face.
        device->SetPixelShaderConstantF(0, directions[face], 1);
        Quad(static_cast<float>(face) * 4, 0, static_cast<float>(face) * 4 + 4, 4, 0xFFFFFFFF);
    }

    // Draw into a render-target texture, then sample it onto the back buffer: both keep row 0 on top.
    std::unique_ptr<Texture> target;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, UsageRenderTarget, FormatA8R8G8B8, PoolDefault, target), Ok);
    // Kept so the back buffer can be made the target again after the detour; the device still owns
    // it.
    Surface* back = device->GetBackBuffer(0);
    ASSERT_EQ(device->SetRenderTarget(0, target->GetSurfaceLevel(0)), Ok);
    // Setting a render target also sets the viewport to that target's size. The vertex shader's
    // scale does not follow, which is why UseTarget comes next.
    EXPECT_EQ(device->GetViewport().width, 16u);
    UseTarget(16, 16);
    device->Clear(ClearTarget, kBlack, 1.0f, 0);
    Quad(0, 0, 16, 4, kRed);
    const auto targetPixels = Read(target->GetSurfaceLevel(0));
    // The first value belongs to row 0, inside the red band of rows 0 to 3; the next check looks
    // at row 5, just below the band.
    EXPECT_EQ(targetPixels[0], kRed);
    EXPECT_EQ(targetPixels[5 * 16], kBlack);
    ASSERT_EQ(device->SetRenderTarget(0, back), Ok);
    UseTarget(kDeviceSize, kDeviceSize);
    device->SetPixelShader(texturePs.get());
    device->SetTexture(0, target.get());
    // The 16-pixel texture lands one to one on pixels 32 to 47. Pixel (33, 32) shows texel row 0,
    // which is red, and (33, 40) shows row 8, which is black. Sampled upside down, the first would
    // be black.
    Quad(31.5f, 31.5f, 47.5f, 47.5f, 0xFFFFFFFF);
    // A cube face as a render target.
    std::unique_ptr<CubeTexture> cubeTarget;
    ASSERT_EQ(device->CreateCubeTexture(8, 1, UsageRenderTarget, FormatA8R8G8B8, PoolDefault, cubeTarget),
              Ok);
    ASSERT_EQ(device->SetRenderTarget(0, cubeTarget->GetCubeMapSurface(FaceNegativeZ, 0)), Ok);
    device->Clear(ClearTarget, kGreen, 1.0f, 0);
    EXPECT_EQ(Read(cubeTarget->GetCubeMapSurface(FaceNegativeZ, 0))[0], kGreen);
    ASSERT_EQ(device->SetRenderTarget(0, back), Ok);

    const auto pixels = ReadBack();
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(At(pixels, face * 4 + 1, 1), faceColours[face]) << face;
    }
    EXPECT_EQ(At(pixels, 33, 32), kRed);
    EXPECT_EQ(At(pixels, 33, 40), kBlack);
    // Unbinds the target, because the local texture is destroyed at the end of this test while the
    // device lives on until TearDown.
    device->SetTexture(0, nullptr);
}

TEST_F(GLDeviceTest, OcclusionQueriesCountSamples)
{
    device->SetRenderState(RsCullMode, CullNone);
    device->Clear(ClearTarget | ClearZBuffer, kBlack, 1.0f, 0);
    // Lies in front of the later quads and is drawn before either query begins, so its own pixels
    // are not counted.
    Quad(0, 0, 10, 10, kRed, 0.2f);
    std::unique_ptr<Query> all, half;
    ASSERT_EQ(device->CreateQuery(all), Ok);
    ASSERT_EQ(device->CreateQuery(half), Ok);
    all->Issue(IssueBegin);
    Quad(20, 20, 30, 30, kGreen, 0.5f);
    all->Issue(IssueEnd);
    half->Issue(IssueBegin);
    // Covers columns 5 to 14. Columns 5 to 9 fail the depth test against the red quad and columns
    // 10 to 14 pass, which makes 5 * 10 = 50 samples.
    Quad(5, 0, 15, 10, kGreen, 0.5f); // half of it is behind the red quad
    half->Issue(IssueEnd);
    EXPECT_EQ(QueryResult(*all), 100u);
    EXPECT_EQ(QueryResult(*half), 50u);
}

// The fragment count sees what the occlusion count does not: pixels drawn and then hidden, and pixels
// drawn over; a query of each kind runs at once.
TEST_F(GLDeviceTest, FragmentQueriesCountHiddenPixelsToo)
{
    device->SetRenderState(RsCullMode, CullNone);
    device->Clear(ClearTarget | ClearZBuffer, kBlack, 1.0f, 0);
    std::unique_ptr<Query> fragments, samples;
    ASSERT_EQ(device->CreateFragmentQuery(fragments), Ok);
    ASSERT_EQ(device->CreateQuery(samples), Ok);
    // The fragment query opens first and closes last, so both queries span the same two draws and
    // their answers can be compared.
    fragments->Issue(IssueBegin);
    samples->Issue(IssueBegin);
    Quad(0, 0, 10, 10, kRed, 0.2f);
    Quad(0, 0, 10, 10, kGreen, 0.5f); // behind the red one
    samples->Issue(IssueEnd);
    fragments->Issue(IssueEnd);
    // The rasteriser may shade whole blocks; never fewer than the pixels covered.
    EXPECT_GE(QueryResult(*fragments), 200u);
    EXPECT_EQ(QueryResult(*samples), 100u);
}

TEST_F(GLDeviceTest, BuffersLockWithDiscardAndNoOverwriteAndConstantsPersist)
{
    std::unique_ptr<VertexBuffer> vb;
    std::unique_ptr<IndexBuffer> ib;
    // Room for eight vertices, two quads of four, so the second can be appended without touching
    // the first.
    ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(Vertex), UsageDynamic | UsageWriteOnly, PoolDefault, vb),
              Ok);
    ASSERT_EQ(
        device->CreateIndexBuffer(12 * 2, UsageDynamic | UsageWriteOnly, FormatIndex16, PoolDefault, ib), Ok);
    // Goes round the outline: top left, top right, bottom right, bottom left. That order suits
    // both the index list 0, 1, 2, 0, 2, 3 and the triangle fan further down, but not a strip.
    auto writeQuad = [](Vertex* v, float l, float t, std::uint32_t colour)
    {
        v[0] = {l, t, 0.5f, 1, colour, 0, 0};
        v[1] = {l + 8, t, 0.5f, 1, colour, 0, 0};
        v[2] = {l + 8, t + 8, 0.5f, 1, colour, 0, 0};
        v[3] = {l, t + 8, 0.5f, 1, colour, 0, 0};
    };
    device->SetRenderState(RsCullMode, CullNone);
    device->Clear(ClearTarget | ClearZBuffer, kBlack, 1.0f, 0);
    device->SetStreamSource(0, vb.get(), 0, sizeof(Vertex));
    device->SetIndices(ib.get());
    void* data = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &data, LockDiscard), Ok);
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    // First quad with a discard lock, second appended with no-overwrite; both draws must see their data.
    ASSERT_EQ(vb->Lock(0, 4 * sizeof(Vertex), &data, LockDiscard), Ok);
    writeQuad(static_cast<Vertex*>(data), 0, 0, kRed);
    vb->Unlock();
    ASSERT_EQ(device->DrawIndexedPrimitive(TriangleList, 0, 0, 4, 0, 2), Ok);
    // Writes bytes 112 to 223, behind the four vertices of the first draw. No-overwrite is a
    // promise by the caller to leave alone what earlier draws may still be reading, and this range
    // keeps it.
    ASSERT_EQ(vb->Lock(4 * sizeof(Vertex), 4 * sizeof(Vertex), &data, LockNoOverwrite), Ok);
    writeQuad(static_cast<Vertex*>(data), 16, 0, kGreen);
    vb->Unlock();
    // The base vertex 4 is added to every index, so the same six indices now reach vertices 4 to
    // 7.
    ASSERT_EQ(device->DrawIndexedPrimitive(TriangleList, 4, 0, 4, 0, 2), Ok);
    // Reuses the range of the first quad. The discard lets the buffer hand out fresh storage, so
    // the red quad must stay as drawn. The stream is not set again, so the binding has to follow
    // the buffer to its new contents.
    ASSERT_EQ(vb->Lock(0, 4 * sizeof(Vertex), &data, LockDiscard), Ok);
    writeQuad(static_cast<Vertex*>(data), 32, 0, kBlue);
    vb->Unlock();
    ASSERT_EQ(device->DrawPrimitive(TriangleFan, 0, 2), Ok);

    // Pixel constants set once serve two different shaders.
    std::unique_ptr<PixelShader> a, b;
    ASSERT_EQ(device->CreatePixelShader(kConstantShader, a), Ok);
    ASSERT_EQ(device->CreatePixelShader(kConstantShader2, b), Ok);
    const float colour[4] = {1, 0, 0, 1};
    device->SetPixelShaderConstantF(3, colour, 1);
    device->SetPixelShader(a.get());
    // The vertex colour is 0 because the constant shaders do not read it.
    Quad(0, 16, 8, 24, 0);
    device->SetPixelShader(b.get());
    Quad(16, 16, 24, 24, 0);

    const auto pixels = ReadBack();
    EXPECT_EQ(At(pixels, 4, 4), kRed);
    EXPECT_EQ(At(pixels, 20, 4), kGreen);
    EXPECT_EQ(At(pixels, 36, 4), kBlue);
    EXPECT_EQ(At(pixels, 4, 20), kRed);
    EXPECT_EQ(At(pixels, 20, 20), kBlue);
}

// Walks the loss cycle in order: lost, reset refused while a default-pool texture lives, reset
// accepted, drawing again, and a failed reset followed by a good one. The shaders and declaration
// from SetUp are used again after the reset without being made anew.
TEST_F(GLDeviceTest, LostDeviceResetsOnlyAfterDefaultPoolIsReleasedAndKeepsManagedTextures)
{
    std::unique_ptr<Texture> managed, target;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, FormatX8R8G8B8, PoolManaged, managed), Ok);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, UsageRenderTarget, FormatA8R8G8B8, PoolDefault, target), Ok);
    // The bytes lie in memory as blue, green, red, alpha, so this is opaque red.
    const std::uint8_t red[4] = {0, 0, 255, 255};
    ASSERT_EQ(LoadSurfaceFromMemory(managed->GetSurfaceLevel(0), red, FormatA8R8G8B8, 4, Rect{0, 0, 1, 1}),
              Ok);

    device->SimulateDeviceLoss();
    EXPECT_EQ(device->TestCooperativeLevel(), DeviceNotReset);
    EXPECT_EQ(device->Present(), DeviceLost);
    PresentParameters p;
    p.backBufferWidth = 32;
    p.backBufferHeight = 32;
    // Refused only because target still exists: the same parameters succeed right after it is
    // released.
    EXPECT_EQ(device->Reset(p), InvalidCall);
    target.reset();
    ASSERT_EQ(device->Reset(p), Ok);
    EXPECT_EQ(device->TestCooperativeLevel(), Ok);
    EXPECT_EQ(device->GetBackBuffer(0)->GetDesc().width, 32u);
    EXPECT_EQ(device->GetViewport().width, 32u);

    // The back buffer is now 32 pixels wide, so the old scale for 64 would draw everything at half
    // size.
    UseTarget(32, 32);
    device->SetRenderState(RsCullMode, CullNone);
    device->SetPixelShader(texturePs.get());
    device->SetTexture(0, managed.get());
    device->Clear(ClearTarget | ClearZBuffer, kBlack, 1.0f, 0);
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(device->Present(), Ok);
    std::vector<std::uint32_t> front;
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(device->GetFrontBufferData(front, w, h), Ok);
    ASSERT_EQ(w, 32u);
    // Rows are 32 pixels long here, so At would look in the wrong place.
    EXPECT_EQ(front[1 * 32 + 1], kRed);
    EXPECT_EQ(front[10 * 32 + 10], kBlack);

    // A reset that cannot make its back buffer leaves the device lost rather than presenting nothing.
    PresentParameters unusable = p;
    // A value the device must reject as a back buffer format; everything else is copied from the
    // parameters that just worked.
    unusable.backBufferFormat = static_cast<Format>(0x7FFF);
    EXPECT_EQ(device->Reset(unusable), InvalidCall);
    EXPECT_EQ(device->TestCooperativeLevel(), DeviceNotReset);
    EXPECT_EQ(device->Present(), DeviceLost);
    // A failed reset is not final: good parameters bring the device back, and presenting works
    // again.
    EXPECT_EQ(device->Reset(p), Ok);
    EXPECT_EQ(device->Present(), Ok);
}

// The window's own pixels after a present, top row first (the offscreen window keeps them after the swap).
std::vector<std::uint32_t> ReadWindow(int width, int height)
{
    // Calls GL directly on the current context, past the device. It reads whichever framebuffer is
    // bound for reading, so it relies on the window's being bound after Present.
    auto readPixels = reinterpret_cast<void (*)(int, int, int, int, unsigned, unsigned, void*)>(
        SDL_GL_GetProcAddress("glReadPixels"));
    std::vector<std::uint32_t> bottomUp(static_cast<std::size_t>(width) * height);
    // GL_BGRA as bytes puts blue first, which on a little-endian machine makes each value
    // 0xAARRGGBB, the same packing as the colour constants.
    readPixels(0, 0, width, height, 0x80E1 /* GL_BGRA */, 0x1401 /* GL_UNSIGNED_BYTE */, bottomUp.data());
    std::vector<std::uint32_t> pixels(bottomUp.size());
    // GL returns the bottom row first, so row y comes from row height - 1 - y.
    for (int y = 0; y < height; ++y)
    {
        std::memcpy(&pixels[static_cast<std::size_t>(y) * width],
                    &bottomUp[static_cast<std::size_t>(height - 1 - y) * width],
                    static_cast<std::size_t>(width) * 4);
    }
    return pixels;
}

TEST_F(GLDeviceTest, APictureOfAnotherSizeIsPresentedWholeAndCentredWithBars)
{
    // A 4:3 back buffer in the square window: scaled to 64x48, with 8 rows of bars above and below.
    PresentParameters p;
    p.backBufferWidth = 32;
    p.backBufferHeight = 24;
    ASSERT_EQ(device->Reset(p), Ok);
    UseTarget(32, 24);
    device->SetRenderState(RsCullMode, CullNone);
    device->Clear(ClearTarget | ClearZBuffer, kRed, 1.0f, 0);
    // Scaled by 2 and moved down 8 rows, this corner fills window columns 0 to 15 and rows 8 to
    // 19. The blue one fills columns 48 to 63 and rows 44 to 55. The samples at (1, 9) and (62,
    // 54) sit one pixel in from the picture's corners.
    Quad(0, 0, 8, 6, kGreen);
    Quad(24, 18, 32, 24, kBlue);
    ASSERT_EQ(device->Present(), Ok);
    const std::vector<std::uint32_t> window = ReadWindow(kDeviceSize, kDeviceSize);
    const auto at = [&](int x, int y) { return window[static_cast<std::size_t>(y) * kDeviceSize + x]; };
    for (int x : {0, 31, 63})
    {
        EXPECT_EQ(at(x, 0), kBlack) << x;
        EXPECT_EQ(at(x, 7), kBlack) << x;
        EXPECT_EQ(at(x, 56), kBlack) << x;
        EXPECT_EQ(at(x, 63), kBlack) << x;
    }
    // The picture's corners are there: nothing is cropped.
    EXPECT_EQ(at(1, 9), kGreen);
    EXPECT_EQ(at(62, 54), kBlue);
    EXPECT_EQ(at(32, 32), kRed);
    // What the screenshot reads is still the picture at its own size.
    std::vector<std::uint32_t> front;
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(device->GetFrontBufferData(front, w, h), Ok);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 24u);
}

TEST_F(GLDeviceTest, APictureOfTheWindowsSizeReachesItPixelForPixelThroughTheGammaRamp)
{
    // Rows on the left, columns on the right: a row or column off by one, or the picture upside down,
    // shows. Each channel goes through a ramp of its own.
    device->SetRenderState(RsCullMode, CullNone);
    device->Clear(ClearTarget | ClearZBuffer, kBlack, 1.0f, 0);
    // Each step draws two rows and one column with values of their own. For i = 2, row 4 has red
    // 17, row 5 has red 21, and column 34 has blue 19.
    for (int i = 0; i < 32; ++i)
    {
        const auto f = static_cast<float>(i);
        Quad(0, f * 2, 32, f * 2 + 1, 0xFF002040u | static_cast<std::uint32_t>(i * 8 + 1) << 16);
        Quad(0, f * 2 + 1, 32, f * 2 + 2, 0xFF003050u | static_cast<std::uint32_t>(i * 8 + 5) << 16);
        Quad(32 + f, 0, 33 + f, 64, 0xFF305000u | static_cast<std::uint32_t>(i * 8 + 3));
    }
    GammaRamp ramp;
    // Ramp entries have 16 bits, and v * 257 is the exact 16-bit form of the 8-bit value v (255 *
    // 257 = 65535), so dividing by 257 later gives v back. Red is inverted, green halved and blue
    // shuffled; a channel sent through another's ramp would not match.
    for (int i = 0; i < 256; ++i)
    {
        ramp.red[i] = static_cast<std::uint16_t>((255 - i) * 257);
        ramp.green[i] = static_cast<std::uint16_t>(i / 2 * 257);
        ramp.blue[i] = static_cast<std::uint16_t>((i * 7 & 255) * 257);
    }
    device->SetGammaRamp(ramp);
    // Taken before the present, so it holds the colours without the ramp, to compare with what
    // reaches the window.
    const std::vector<std::uint32_t> picture = ReadBack();
    ASSERT_EQ(device->Present(), Ok);
    const std::vector<std::uint32_t> window = ReadWindow(kDeviceSize, kDeviceSize);
    for (std::size_t i = 0; i < picture.size(); ++i)
    {
        const std::uint32_t p = picture[i];
        // Worked through for 0xFF112040: red 17 becomes 238, green 32 becomes 16, and blue 64
        // becomes 448 & 255 = 192, giving 0xFFEE10C0.
        const std::uint32_t expected = 0xFF000000u | (ramp.red[p >> 16 & 255] / 257u) << 16 |
                                       (ramp.green[p >> 8 & 255] / 257u) << 8 | ramp.blue[p & 255] / 257u;
        // Fatal on purpose: one wrong row would otherwise report dozens of pixels.
        ASSERT_EQ(window[i], expected) << "x " << i % kDeviceSize << " y " << i / kDeviceSize;
    }
}

TEST_F(GLDeviceTest, AShownWindowWithoutADisplayPresentsAtTheDisplaysRate)
{
    // The offscreen driver has no refresh rate of its own: 60 Hz stands in. Loading the machine only
    // makes the presents slower, so the lower bound cannot flake.
    SDL_ShowWindow(window.Get());
    // A present before the clock starts, so the timed ones follow on from an earlier frame.
    device->Present();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
    {
        device->Clear(ClearTarget, kBlack, 1.0f, 0);
        ASSERT_EQ(device->Present(), Ok);
    }
    // Twenty presents have at least 19 full intervals between them: 19 * 1000 / 60 = 316 ms in
    // whole milliseconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19 * 1000 / 60));
}

// In a process of its own (a test program runs its GL start-up once): pins itself to the first of the cores it
// was given, starts GL and draws a frame, then exits 0 if every thread the process has may still run on that
// core alone, 1 after naming those that may run elsewhere.
[[noreturn]] void StartGLOnOneCoreAndExit()
{
    cpu_set_t given;
    CPU_ZERO(&given);
    sched_getaffinity(0, sizeof given, &given);
    int core = 0;
    // Stops at the last index even if the set is empty, so core stays within the range CPU_SET
    // accepts.
    while (core < CPU_SETSIZE - 1 && !CPU_ISSET(core, &given))
    {
        ++core;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    // Pins the calling thread. New threads inherit the mask of the thread that creates them, so
    // this has to happen before the window and GL exist; only a thread that changes its own mask,
    // or has it changed, can then end up elsewhere.
    if (sched_setaffinity(0, sizeof one, &one) != 0)
    {
        std::fprintf(stderr, "cannot keep to core %d\n", core);
        // Leaves at once, without destructors or exit handlers. Code 2 marks a start that failed,
        // as distinct from 1 for threads found on other cores.
        _exit(2);
    }
    HiddenWindow window(static_cast<int>(kDeviceSize), static_cast<int>(kDeviceSize));
    std::unique_ptr<System> system;
    std::unique_ptr<Device> device;
    std::unique_ptr<PixelShader> shader;
    // The conditions run left to right and stop at the first failure, so the device is used only
    // once it exists. The shader is compiled but not drawn with; it gives the driver compiling
    // work to do before the threads are examined.
    if (window.Get() == nullptr || CreateSquareGLDevice(window.Get(), kDeviceSize, system, device) != Ok ||
        device->CreatePixelShader(kColourShader, shader, nullptr) != Ok ||
        device->Clear(ClearTarget, kBlack, 1.0f, 0) != Ok || device->Present() != Ok)
    {
        std::fprintf(stderr, "no GL device\n");
        _exit(2);
    }
    int elsewhere = 0;
    // Linux lists one directory per thread here, named by its thread id. The window and device are
    // still alive at this point, so the driver's threads are in the list.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const pid_t thread = static_cast<pid_t>(std::stol(task.path().filename().string()));
        // A thread that ends between the listing and this call makes it fail and is passed over.
        // Otherwise the mask must equal the single core exactly; merely containing it is not
        // enough.
        if (sched_getaffinity(thread, sizeof allowed, &allowed) == 0 && !CPU_EQUAL(&allowed, &one))
        {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            std::fprintf(stderr, "thread %d (%s) may run on %d cores, not on core %d alone\n", static_cast<int>(thread),
                         name.c_str(), CPU_COUNT(&allowed), core);
            ++elsewhere;
        }
    }
    // Only a hint for someone running the program by hand; it does not change the exit code.
    if (elsewhere != 0 && std::getenv("MESA_SHADER_CACHE_DISABLE") == nullptr)
    {
        std::fprintf(stderr, "(the shader cache is on: CTest's environment switches it off, a run by hand does not)\n");
    }
    _exit(elsewhere == 0 ? 0 : 1);
}

// A test program started on some cores (taskset, as CI shares a machine) keeps every thread on them through the
// GL start-up. The software GL's start-up probe moves the thread that runs it over every core of the machine
// and back; its on-disk shader cache's writer takes every core for as long as the device lives, unless the
// cache is off, as CTest's environment has it (tests/CMakeLists.txt).
TEST(GLStartUp, EveryThreadKeepsToTheCoresTheProgramWasGiven)
{
    // In this style the child runs the test program afresh instead of going on from a bare fork,
    // so it does not inherit GL state or locks held by threads that earlier tests started in the
    // parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts whatever is printed to stderr; only exit code 0 passes, so both 1
    // and 2 fail the test.
    EXPECT_EXIT(StartGLOnOneCoreAndExit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
