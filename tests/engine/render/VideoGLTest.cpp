// The video device on the OpenGL backend, headless: texture files of every stored format drawn through
// the video into a render target and read back, and the loss-and-reset path leaving resources usable.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/DeviceResource.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/Texture.h"
#include "support/GLVideoFixture.h"
#include "support/SurfacePixels.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

// Draws textured quads through the video with small GLSL programs and compares the pixels read
// back with known colours. DrawQuad fills the dynamic vertex buffer and sets the format, shader
// and texture, and the shader's apply callback puts the programs and the pixel scale on the
// device. That scale comes from targetSize, which has to match the surface being drawn to. Unlike
// the setup, each test begins and ends its own scenes, and one of them repeats its frame after a
// simulated device loss.
const char* const kPixelShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D tex0;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec4 gfxColor0;
void main() { gfxColor0 = texture(tex0, uv); }
)";

// The field order is the layout declared in SetUp: four floats of position at byte 0, then two of
// texture coordinates at byte 16. Changing one requires changing the other.
struct QuadVertex
{
    float x, y, z, w, u, v;
};

class VideoGLTest : public GLVideoFixture
{
protected:
    VideoGLTest() : GLVideoFixture(64, 64) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenVideo(false));
        gfx::Device* device = video->Device();
        std::string log;
        ASSERT_EQ(device->CreateVertexShader(kScreenVertexShader, vs, &log), gfx::Ok) << log;
        ASSERT_EQ(device->CreatePixelShader(kPixelShader, ps, &log), gfx::Ok) << log;
        // The shader's passes put the GLSL programs on the device, as the effect system will.
        shader.apply = [this](std::int32_t)
        {
            video->Device()->SetVertexShader(vs.get());
            video->Device()->SetPixelShader(ps.get());
            // Clip space is two units wide, so this is the size of one pixel in it: 0.03125 for a
            // target of 64 and 0.0625 for 32. The member is read each time the callback runs, so a
            // test can change it between draws.
            const float c0[4] = {2.0f / static_cast<float>(targetSize), 2.0f / static_cast<float>(targetSize),
                                 0, 0};
            video->Device()->SetVertexShaderConstantF(0, c0, 1);
        };
        format = video->GetVertexFormat({{0, 0, gfx::DeclFloat4, 0, gfx::UsagePosition, 0},
                                         {0, 16, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0}});
        quads = video->CreateDynamicVertexBuffer(sizeof(QuadVertex), 256, true);
    }

    // The buffer, format and programs were made from the video or its device, so they go before
    // CloseVideo.
    void TearDown() override
    {
        quads.reset();
        delete format;
        vs.reset();
        ps.reset();
        CloseVideo();
    }

    // The caller owns the target and has to let it go before TearDown closes the video, which a
    // local in the test body does.
    std::unique_ptr<kxTexture> MakeTarget(std::int32_t size)
    {
        kxTextureDesc desc;
        desc.width = desc.height = desc.imageWidth = desc.imageHeight = size;
        desc.renderTarget = true;
        return std::unique_ptr<kxTexture>(video->CreateTexture(desc));
    }

    // Position and size are in pixels of the current target, and the texture is stretched over the
    // whole quad. A failed lock leaves only this helper, and the calling test continues with the
    // failure recorded.
    void DrawQuad(kxTexture* texture, float x, float y, float size)
    {
        auto* v = static_cast<QuadVertex*>(quads->Lock(4));
        ASSERT_NE(v, nullptr);
        // A triangle strip takes the corners as top left, top right, bottom left, bottom right, so
        // the two triangles share the diagonal between the middle two. Depth 0.5 lies in front of
        // a depth buffer cleared to 1.
        v[0] = {x, y, 0.5f, 1, 0, 0};
        v[1] = {x + size, y, 0.5f, 1, 1, 0};
        v[2] = {x, y + size, 0.5f, 1, 0, 1};
        v[3] = {x + size, y + size, 0.5f, 1, 1, 1};
        quads->Unlock(4);
        video->SetVertexBuffer(0, quads->vertices.get());
        video->SetVertexFormat(format);
        video->SetShader(&shader, 0, 0);
        video->SetTexture(0, texture);
        video->Draw(kxRange{0, 4}, gfx::TriangleStrip);
    }

    std::unique_ptr<gfx::VertexShader> vs;
    std::unique_ptr<gfx::PixelShader> ps;
    TestShader shader;
    kxVertexFormat* format = nullptr;
    std::unique_ptr<kxDynamicBuffer> quads;
    std::int32_t targetSize = 64;
};

// Repeats a pattern to fill a level: four bytes 16 times for 4 by 4 texels of 32 bits, three bytes
// 16 times for 24 bits, or a single compressed block, which covers 4 by 4 texels by itself.
std::vector<std::uint8_t> Block(std::initializer_list<std::uint8_t> bytes, int copies)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < copies; ++i)
    {
        out.insert(out.end(), bytes);
    }
    return out;
}

TEST_F(VideoGLTest, TextureFilesOfEveryStoredFormatDrawThroughTheVideo)
{
    struct FileCase
    {
        const char16_t* name;
        std::uint8_t code;
        std::vector<std::uint8_t> level; // 4x4
        std::uint32_t expected;
    };
    // Each file holds one flat colour, so the texel that gets sampled does not matter.
    // Uncompressed texels are stored blue first: 0x30, 0x20, 0x10, 0xFF reads back as 0xFF102030.
    // The 24-bit file has no alpha and must read back opaque.
    const std::vector<FileCase> cases{
        {u"ARGB.KXT", 0, Block({0x30, 0x20, 0x10, 0xFF}, 16), 0xFF102030},
        {u"RGB.KXT", 5, Block({0x60, 0x50, 0x40}, 16), 0xFF405060},
        {u"DXT1.KXT", 8, Block({0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0}, 1), 0xFF00FF00},
        {u"DXT3.KXT", 9,
         Block({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0}, 1),
         0xFF0000FF},
        {u"DXT5.KXT", 10, Block({0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}, 1),
         0xFFFF0000},
    };
    for (const FileCase& c : cases)
    {
        KxtImage image;
        image.imageWidth = image.imageHeight = 4;
        image.formatCode = c.code;
        image.levels.push_back(KxtLevel{4, 4, c.level});
        files->files[c.name] = EncodeKxt(image);
    }
    std::unique_ptr<kxTexture> target = MakeTarget(64);
    video->BeginScene();
    video->PushRenderTarget(target.get());
    video->Clear(3, Colour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    std::vector<std::unique_ptr<kxTexture>> textures;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        textures.emplace_back(video->GetTexture(cases[i].name));
        textures.back()->SetFiltering(false);
        // The quads are four pixels wide and eight apart, which leaves four black columns after
        // each. The half-pixel shift follows the Direct3D 9 rule that pixel centres lie on whole
        // coordinates, so texel centres meet pixel centres.
        DrawQuad(textures.back().get(), static_cast<float>(i) * 8 - 0.5f, -0.5f, 4);
    }
    textures.emplace_back(video->GetTexture(u"MISSING.KXT"));
    textures.back()->SetFiltering(false);
    // The quad starts at row 16, below the others, and runs past the bottom of the target, so only
    // its first 48 rows are visible.
    DrawQuad(textures.back().get(), -0.5f, 15.5f, 64);
    video->SetTexture(0, nullptr);
    video->PopRenderTarget();
    video->EndScene();

    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(video->ReadRenderTarget(target.get(), pixels));
    ASSERT_EQ(pixels.size(), 64u * 64u);
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // Row 1 is sampled inside each quad and in the gap after it. For the third file these are
        // columns 17 and 21.
        EXPECT_EQ(pixels[1 * 64 + i * 8 + 1], cases[i].expected) << static_cast<int>(cases[i].code);
        EXPECT_EQ(pixels[1 * 64 + i * 8 + 5], 0xFF000000u);
    }
    // The checkerboard stand-in, texel for pixel: black where row + column is even.
    EXPECT_EQ(pixels[16 * 64 + 0], 0xFF000000u);
    EXPECT_EQ(pixels[16 * 64 + 1], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[17 * 64 + 1], 0xFF000000u);
    // Five files and the missing one make six draws. The clear does not count as one.
    EXPECT_EQ(video->statistics[kxStatDrawCalls], 6);
}

// Keeps the results in order of arrival, so the list's length also tells how many queries have
// finished. False means that something was visible.
class CountingQuery : public kxOcclusionQuery
{
public:
    void OnResult(bool noPixelPassed) override { results.push_back(noPixelPassed); }
    std::vector<bool> results;
};

TEST_F(VideoGLTest, LossAndResetKeepResourcesUsableAndQueriesCount)
{
    // All four channels hold 0xC0, alpha included, so the expected pixel is the same in any byte
    // order and would change if the quad were blended with the background.
    KxtImage image = MakeKxt(2, 2, std::vector<std::uint8_t>(16, 0xC0), false, false);
    files->files[u"GREY.KXT"] = EncodeKxt(image);
    std::unique_ptr<kxTexture> grey(video->GetTexture(u"GREY.KXT"));
    std::unique_ptr<kxTexture> target = MakeTarget(32);
    std::unique_ptr<kxDepthStencil> depth(
        video->CreateDepthStencil(kxVideoMode{32, 32}, kxFormatD24S8, false, target.get()));
    CountingQuery query;
    video->AttachQuery(&query);

    // The query encloses only the quad, and the depth buffer and target are popped in the reverse
    // of the order they were pushed. Polling until nothing is pending means that the frame's
    // result has reached OnResult before the pixels are returned.
    auto drawFrame = [&](float size)
    {
        targetSize = 32;
        video->BeginScene();
        video->PushRenderTarget(target.get());
        video->PushDepthStencil(depth.get());
        video->Clear(3, Colour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        video->BeginQuery(&query);
        DrawQuad(grey.get(), 0, 0, size);
        video->EndQuery(&query);
        video->SetTexture(0, nullptr);
        video->PopDepthStencil();
        video->PopRenderTarget();
        video->EndScene();
        std::vector<std::uint32_t> pixels;
        EXPECT_TRUE(video->ReadRenderTarget(target.get(), pixels));
        while (query.pending)
        {
            video->PollQueries(true);
        }
        return pixels;
    };
    auto pixels = drawFrame(8);
    EXPECT_EQ(pixels[2 * 32 + 2], 0xC0C0C0C0u);
    EXPECT_EQ(pixels[10 * 32 + 10], 0xFF000000u);
    ASSERT_EQ(query.results.size(), 1u);
    EXPECT_FALSE(query.results[0]);

    // The target, depth buffer and query stay alive through the loss, and the same objects are
    // used again afterwards without being recreated by the test.
    video->SimulateDeviceLoss();
    video->Present(); // finds the device can be reset and resets it
    EXPECT_EQ(video->Device()->TestCooperativeLevel(), gfx::Ok);
    EXPECT_TRUE(target->IsValid());
    ASSERT_NE(query.deviceQuery, nullptr);

    // The larger quad covers pixel (12, 12), which the first frame left black, so grey there can
    // only come from drawing after the reset.
    pixels = drawFrame(16);
    EXPECT_EQ(pixels[12 * 32 + 12], 0xC0C0C0C0u);
    ASSERT_EQ(query.results.size(), 2u);
    EXPECT_FALSE(query.results[1]);

    // The back buffer after Present, as a screenshot of the viewport.
    targetSize = 64;
    // No target is pushed here, so the quad goes to the back buffer. The blue clear tells this
    // frame's background from the black used before.
    video->BeginScene();
    video->Clear(3, Colour{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    DrawQuad(grey.get(), 0, 0, 4);
    video->SetTexture(0, nullptr);
    video->EndScene();
    video->Present();
    std::vector<std::uint32_t> shot;
    ASSERT_TRUE(video->Screenshot(shot));
    ASSERT_EQ(shot.size(), 64u * 64u);
    EXPECT_EQ(shot[1 * 64 + 1], 0xC0C0C0C0u);
    EXPECT_EQ(shot[10 * 64 + 10], 0xFF0000FFu);
    // The query is a local object and the video outlives the test body, so it is detached before
    // it is destroyed.
    video->DetachQuery(&query);
}

} // namespace
