// The overlay over the recording null device: the quads it writes (positions, texture coordinates,
// colours, index order), anchoring and rotation, the virtual screen, text with colour codes and shadows,
// and the wrap of its dynamic buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/DeviceResource.h"
#include "engine/render/Font.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"

namespace
{

// Every character has the same 8 by 16 glyph in one texture and advances 10 pixels.
class FixedFont final : public kxFont
{
public:
    explicit FixedFont(kxTexture* glyphTexture)
    {
        spacing = 1.0f;
        spacingY = 2.0f;
        for (char16_t c = 32; c < 127; ++c)
        {
            glyphs[c] = kxGlyph{glyphTexture, 0.0f, 0.0f, 8.0f, 16.0f, 10.0f};
        }
    }
    void AddGlyphs(const std::u16string&) override {}
};

class SpriteRendererTest : public ::testing::Test
{
protected:
    void SetUp() override { Open(800, 600); }

    void Open(std::int32_t width, std::int32_t height)
    {
        overlay.reset();
        delete texture;
        texture = nullptr;
        files = InstallMemorySource();
        auto system = gfx::CreateNullSystem();
        null = system.get();
        null->config.modes.push_back({1024, 768, 60, gfx::FormatX8R8G8B8});
        video = std::make_unique<D3D9Video>(std::move(system));
        std::vector<kxTexture*> none;
        ASSERT_TRUE(video->Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{width, height}, none));
        kxTextureDesc desc;
        desc.imageWidth = desc.width = 64;
        desc.imageHeight = desc.height = 64;
        texture = video->CreateTexture(desc);
        overlay = std::make_unique<kxSpriteRenderer>(video.get());
    }

    void TearDown() override
    {
        overlay.reset();
        delete texture;
        video.reset();
        kxFileSystem::RemoveAllSources();
    }

    // The vertices written so far, from the start of the vertex buffer.
    std::vector<kxOverlayVertex> Vertices(std::int32_t count)
    {
        kxVertexBuffer* buffer = overlay->vertexHolder->vertices.get();
        const auto* data = static_cast<const kxOverlayVertex*>(buffer->Lock(kxRange{0, count}, 0));
        std::vector<kxOverlayVertex> out(data, data + count);
        buffer->Unlock();
        return out;
    }
    std::vector<std::uint16_t> Indices(std::int32_t count)
    {
        kxIndexBuffer* buffer = overlay->indexHolder->indices.get();
        const auto* data = static_cast<const std::uint16_t*>(buffer->Lock(kxRange{0, count}, 0));
        std::vector<std::uint16_t> out(data, data + count);
        buffer->Unlock();
        return out;
    }
    // Screen position of a vertex on an 800 by 600 viewport.
    static Vec2 Screen(const kxOverlayVertex& v, float w = 800.0f, float h = 600.0f)
    {
        return {(v.x + 1.0f) * w / 2.0f, (1.0f - v.y) * h / 2.0f};
    }

    MemoryFileSource* files = nullptr;
    gfx::NullSystem* null = nullptr;
    std::unique_ptr<D3D9Video> video;
    std::unique_ptr<kxSpriteRenderer> overlay;
    kxTexture* texture = nullptr;
    // Validates and draws, so the device records every draw.
    TestShader shader;
};

TEST_F(SpriteRendererTest, AQuadIsFourCornersAndTwoTrianglesWithHalfTexelCoordinates)
{
    overlay->DrawImage(texture, Rect{0, 0, 64, 64}, Vec2{100, 50}, Colour{1.0f, 0.5f, 0.0f, 0.25f}, &shader);
    const auto v = Vertices(4);
    const Vec2 expected[4] = {{100, 50}, {100, 114}, {164, 114}, {164, 50}};
    const float uv[4][2] = {{0.5f, 0.5f}, {0.5f, 64.5f}, {64.5f, 64.5f}, {64.5f, 0.5f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(Screen(v[i]).x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(Screen(v[i]).y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(v[i].u * 64.0f, uv[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].v * 64.0f, uv[i][1]) << i;
        EXPECT_EQ(v[i].colour, 0x3FFF7F00u);
    }
    EXPECT_EQ(Indices(6), (std::vector<std::uint16_t>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(null->Count("DrawIndexedPrimitive 4 0 0 4 0 2"), 1u);
    EXPECT_EQ(overlay->FindSlot(overlay->textureId)->Texture(), texture);
}

TEST_F(SpriteRendererTest, AnchoringMovesByTheElementAndTheScreen)
{
    struct Case
    {
        std::int32_t element;
        std::int32_t screen;
        Vec2 topLeft;
    };
    // A 40 by 20 source at (100, 50) on an 800 by 600 screen; of each pair of flags the first wins.
    const Case cases[] = {
        {0, 0, {100, 50}},     {0x02, 0, {100, 40}}, {0x04, 0, {100, 30}},     {0x06, 0, {100, 40}},
        {0x10, 0, {80, 50}},   {0x20, 0, {60, 50}},  {0x30, 0x36, {480, 350}}, {0, 0x02, {100, 350}},
        {0, 0x04, {100, 650}}, {0, 0x10, {500, 50}}, {0, 0x20, {900, 50}},     {0x12, 0x12, {480, 340}},
    };
    std::int32_t n = 0;
    for (const Case& c : cases)
    {
        overlay->DrawImageAnchored(texture, Rect{0, 0, 40, 20}, c.element, Vec2{100, 50}, c.screen,
                                   Colour{1, 1, 1, 1}, nullptr);
        const kxOverlayVertex tl = Vertices(4 * (n + 1))[4 * n];
        EXPECT_FLOAT_EQ(Screen(tl).x, c.topLeft.x) << c.element << " " << c.screen;
        EXPECT_FLOAT_EQ(Screen(tl).y, c.topLeft.y) << c.element << " " << c.screen;
        ++n;
    }
    // A filled rectangle moves by the screen flags only.
    overlay->FillRectAnchored(Rect{-10, -10, 10, 10}, 0x12, Colour{1, 1, 1, 1}, nullptr);
    const auto v = Vertices(4 * (n + 1));
    EXPECT_FLOAT_EQ(Screen(v[4 * n]).x, 390.0f);
    EXPECT_FLOAT_EQ(Screen(v[4 * n + 2]).y, 310.0f);
}

TEST_F(SpriteRendererTest, RotationTurnsTheImageAboutItsCentre)
{
    // A quarter turn: x' = -y, y' = x.
    overlay->DrawImageRotated(texture, Rect{0, 0, 64, 64}, 0, Vec2{200, 100}, kxRotation{0, 1, -1, 0}, 0x10,
                              Colour{1, 1, 1, 1}, nullptr);
    const auto v = Vertices(4);
    const Vec2 expected[4] = {{632, 68}, {568, 68}, {568, 132}, {632, 132}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(Screen(v[i]).x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(Screen(v[i]).y, expected[i].y) << i;
    }
    EXPECT_FLOAT_EQ(v[0].u * 64.0f, 0.5f);
    EXPECT_FLOAT_EQ(v[2].u * 64.0f, 64.5f);
}

TEST_F(SpriteRendererTest, VirtualScreenMapsOntoTheWholeViewport)
{
    Open(1024, 768);
    overlay->SetVirtualResolution(640, 480);
    // Whole-number quotients: 1024 / 640 and 768 / 480 are both 1.
    EXPECT_EQ(overlay->scaleX, 1.0f);
    EXPECT_EQ(overlay->scaleY, 1.0f);
    overlay->FillRect(Rect{320, 240, 640, 480}, Colour{1, 1, 1, 1}, nullptr);
    auto v = Vertices(4);
    EXPECT_FLOAT_EQ(v[0].x, 0.0f);
    EXPECT_FLOAT_EQ(v[0].y, 0.0f);
    EXPECT_FLOAT_EQ(v[2].x, 1.0f);
    EXPECT_FLOAT_EQ(v[2].y, -1.0f);

    overlay->SetViewport(nullptr, Rect{0, 0, 320, 240}, 0.0f, 1.0f);
    EXPECT_EQ(video->viewportWidth, 512);
    EXPECT_EQ(video->viewportHeight, 384);

    overlay->ResetVirtualResolution();
    overlay->SetViewport(nullptr, Rect{0, 0, 1024, 768}, 0.0f, 1.0f);
    overlay->FillRect(Rect{512, 384, 1024, 768}, Colour{1, 1, 1, 1}, nullptr);
    v = Vertices(8);
    EXPECT_FLOAT_EQ(v[4].x, 0.0f);
    EXPECT_FLOAT_EQ(v[4].y, 0.0f);
}

TEST_F(SpriteRendererTest, TextColourCodesShadowAndEnd)
{
    FixedFont font(texture);
    // "^1Red ^^ ^7White": Red, a space, one caret and a space in red, then White in white.
    const std::u16string text = u"^1Red ^^ ^7White";
    overlay->DrawString(text, &font, Vec2{20, 30}, Colour{1, 1, 1, 0.5f}, &shader, false);
    ASSERT_EQ(null->Count("DrawIndexedPrimitive"), 11u);
    auto v = Vertices(44);
    for (int q = 0; q < 11; ++q)
    {
        const std::uint32_t expected = q < 6 ? 0x7FFF0000u : 0x7FFFFFFFu;
        EXPECT_EQ(v[4 * q].colour, expected) << q;
        // The pen starts left by the spacing and up by the second spacing, then moves by the advance.
        EXPECT_NEAR(Screen(v[4 * q]).x, 19.0f + 10.0f * q, 1e-3) << q;
        EXPECT_NEAR(Screen(v[4 * q]).y, 28.0f, 1e-3);
    }

    // With a shadow each character is one batch of two quads: black at +5, +2 with half the alpha first.
    null->ClearCalls();
    overlay->DrawStringAnchored(u"A^", &font, Vec2{0, 0}, 0x20, Colour{0, 1, 0, 0.5f}, &shader, true);
    ASSERT_EQ(null->Count("DrawIndexedPrimitive 4 44 0 8 "), 1u) << "two quads in one draw";
    ASSERT_EQ(null->Count("DrawIndexedPrimitive"), 2u) << "a closing caret is drawn";
    v = Vertices(60);
    EXPECT_EQ(v[44].colour, 0x3F000000u);
    EXPECT_NEAR(Screen(v[44]).x, 804.0f, 1e-3);
    EXPECT_NEAR(Screen(v[44]).y, 0.0f, 1e-3);
    EXPECT_EQ(v[48].colour, 0x7F00FF00u);
    EXPECT_NEAR(Screen(v[48]).x, 799.0f, 1e-3);

    // A NUL ends the text; a caret and a character that is no colour digit draw nothing.
    null->ClearCalls();
    overlay->DrawString(std::u16string(u"^xA\0BC", 6), &font, Vec2{0, 0}, Colour{1, 1, 1, 1}, &shader, false);
    EXPECT_EQ(null->Count("DrawIndexedPrimitive"), 1u);
    // A range draws only its characters.
    null->ClearCalls();
    overlay->DrawTextRange(u"ABCDEF", kxTextRange{2, 3}, &font, Vec2{0, 0}, Colour{1, 1, 1, 1}, &shader,
                           false);
    EXPECT_EQ(null->Count("DrawIndexedPrimitive"), 3u);
}

TEST_F(SpriteRendererTest, SingleQuadBatchesWrapTheIndexAndVertexBuffers)
{
    const Rect r{0, 0, 1, 1};
    for (int batch = 1; batch <= 16384; ++batch)
    {
        const std::int32_t indexCursor = overlay->indexHolder->cursor;
        const std::int32_t vertexCursor = overlay->vertexHolder->cursor;
        overlay->FillRect(r, Colour{1, 1, 1, 1}, nullptr);
        if (batch == 10923)
        {
            EXPECT_EQ(indexCursor, 65532);
            EXPECT_EQ(overlay->indexHolder->cursor, 6) << "the 10923rd batch wraps the indices";
        }
        if (batch == 16384)
        {
            EXPECT_EQ(vertexCursor, 65532);
            EXPECT_EQ(overlay->vertexHolder->cursor, 4) << "the 16384th batch wraps the vertices";
        }
        if (batch != 10923 && batch != 16384 &&
            (overlay->indexHolder->cursor < indexCursor || overlay->vertexHolder->cursor < vertexCursor))
        {
            ADD_FAILURE() << "wrapped early at batch " << batch;
            break;
        }
    }
}

TEST_F(SpriteRendererTest, ColoursAreTruncatedAndMultiplied)
{
    EXPECT_EQ(kxSpriteRenderer::PackColour(Colour{1.0f, 0.999f, 0.5f, 0.0f}), 0x00FFFE7Fu);
    // Out-of-range components stay in their own channel.
    EXPECT_EQ(kxSpriteRenderer::PackColour(Colour{2.0f, -1.0f, 0.0f, 1.0f}), 0xFFFF0000u);
    const Colour c = kxSpriteRenderer::MultiplyColor(Colour{0.5f, 1, 0, 1}, Colour{0.5f, 0.5f, 1, 0.5f});
    EXPECT_FLOAT_EQ(c.r, 0.25f);
    EXPECT_FLOAT_EQ(c.g, 0.5f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
}

TEST_F(SpriteRendererTest, SharedEffectsLiveWithTheRenderers)
{
    // Loaded by name even when the files are missing: the instances exist and are parented to the first
    // renderer, which holds "World" and "Tex0".
    ASSERT_NE(kxSpriteRenderer::AlphaShader(), nullptr);
    EXPECT_EQ(kxSpriteRenderer::AlphaShader()->parent, overlay.get());
    auto second = std::make_unique<kxSpriteRenderer>(video.get());
    kxShader* alpha = kxSpriteRenderer::AlphaShader();
    overlay.reset();
    EXPECT_EQ(kxSpriteRenderer::AlphaShader(), alpha);
    EXPECT_EQ(alpha->parent, second.get());
    second.reset();
    EXPECT_EQ(kxSpriteRenderer::AlphaShader(), nullptr);
    EXPECT_EQ(kxSpriteRenderer::SolidShader(), nullptr);
}

} // namespace
