// The overlay drawn headless with the sample sprite effects and a real font: pictures land texel for
// texel, filled and anchored rectangles where they belong, and text takes the colours its codes select.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/TypeName.h"
#include "engine/files/FileSystem.h"
#include "engine/render/Font.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "support/GLVideoFixture.h"
#include "support/SurfacePixels.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

// Draws text, pictures and rectangles with a sprite renderer into a small back buffer and judges
// them by the pixels read back. SetUp leaves a scene open over a black background, so a test body
// can draw at once, and TearDown ends that scene. Pixels copies the back buffer in rows of kWidth,
// and the checks index that copy directly or hand boxes of it to Count. The font and picture a
// test stores in the fixture are released in TearDown while the video is still open.
constexpr int kWidth = 256;
constexpr int kHeight = 64;

class SpriteRendererGLTest : public GLVideoFixture
{
protected:
    SpriteRendererGLTest() : GLVideoFixture(kWidth, kHeight) {}

    // The renderer is built from the video, so OpenVideo comes first, and a fatal failure there
    // leaves SetUp before anything is drawn.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenVideo(true));
        overlay = std::make_unique<kxSpriteRenderer>(video.get());
        video->BeginScene();
        video->Clear(7, Colour{0, 0, 0, 1}, 1.0f, 0);
    }

    // What the fixture made from the video is released before CloseVideo. A test that loads no
    // font or picture leaves those pointers null, which reset and delete both accept.
    void TearDown() override
    {
        video->EndScene();
        font.reset();
        delete picture;
        overlay.reset();
        CloseVideo();
    }

    std::vector<std::uint32_t> Pixels()
    {
        gfx::Device& device = *video->Device();
        return ReadPixels(device, device.GetBackBuffer(0));
    }

    // How many pixels of a box are mostly red, mostly white.
    struct Census
    {
        int red = 0;
        int white = 0;
        int other = 0;
    };
    // Right and bottom are exclusive. The box is not clipped, so it must lie inside the picture:
    // an x of kWidth or more would read from the next row.
    static Census Count(const std::vector<std::uint32_t>& pixels, int left, int top, int right, int bottom)
    {
        Census census;
        for (int y = top; y < bottom; ++y)
        {
            for (int x = left; x < right; ++x)
            {
                const std::uint32_t p = pixels[static_cast<std::size_t>(y) * kWidth + x];
                const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
                // Antialiased edges fade towards black, so the classes leave gaps. A dim red such
                // as (120, 0, 0) is counted nowhere, while a grey such as (100, 100, 100) is
                // counted as other.
                if (r > 160 && g < 40 && b < 40)
                {
                    ++census.red;
                }
                else if (r > 160 && g > 160 && b > 160)
                {
                    ++census.white;
                }
                else if (r + g + b > 60 && !(g < 40 && b < 40))
                {
                    ++census.other;
                }
            }
        }
        return census;
    }

    std::unique_ptr<kxSpriteRenderer> overlay;
    std::unique_ptr<kxTrueTypeFont> font;
    kxTexture* picture = nullptr;
};

TEST_F(SpriteRendererGLTest, TextTakesTheColoursOfItsCodes)
{
    font = kxTrueTypeFont::CreateWithRanges(video.get(), 31, u"DejaVu Sans", 12, false, 0.0f, 0.0f, Colour{1, 1, 1, 1},
                                            Colour{0, 0, 0, 1});
    ASSERT_FALSE(font->textures.empty());
    ASSERT_NE(font->glyphs.at(u'R').texture, nullptr);
    const std::u16string text = u"^1Red ^^ ^7White";
    overlay->DrawString(text, font.get(), Vec2{4, 4}, Colour{1, 1, 1, 1}, kxSpriteRenderer::AlphaShader(),
                        false);
    // A single caret closing the text is drawn.
    overlay->DrawString(u"A^", font.get(), Vec2{4, 34}, Colour{1, 1, 1, 1}, kxSpriteRenderer::AlphaShader(),
                        false);
    const auto pixels = Pixels();

    const int cell = static_cast<int>(font->glyphs.at(u'R').bottom - font->glyphs.at(u'R').top);
    // The first nine characters are "^1Red ^^ ", so the red part ends just before "^7". The first
    // six, "^1Red ", end where the doubled caret begins. The boxes fit the picture only if
    // measuring gives colour codes no width, as drawing does.
    const int redEnd = 4 + static_cast<int>(font->MeasureText(text, 0, 9));
    const int whiteEnd = 4 + static_cast<int>(font->MeasureString(text));
    const int caretStart = 4 + static_cast<int>(font->MeasureText(text, 0, 6));
    const Census red = Count(pixels, 4, 4, redEnd, 4 + cell);
    EXPECT_GT(red.red, 30);
    EXPECT_EQ(red.white, 0);
    const Census caret = Count(pixels, caretStart, 4, redEnd, 4 + cell);
    EXPECT_GT(caret.red, 2) << "the doubled caret draws one red caret";
    // The box starts one pixel after the red part and ends two past the measured width, leaving
    // room for glyph edges that spill over.
    const Census white = Count(pixels, redEnd + 1, 4, whiteEnd + 2, 4 + cell);
    EXPECT_GT(white.white, 30);
    EXPECT_EQ(white.red, 0);
    const int a = static_cast<int>(font->GetAdvance(u'A'));
    EXPECT_GT(Count(pixels, 4 + a, 34, 4 + a + static_cast<int>(font->GetAdvance(u'^')), 34 + cell).white, 2);
    // Nothing outside the text.
    EXPECT_EQ(Count(pixels, whiteEnd + 4, 0, kWidth, kHeight).white, 0);
}

// A character asked of a font that lacks it is rendered into the font's cache page; drawn, it is the same
// picture as the character rendered alone in a texture of its own, at whole and at fractional positions.
TEST_F(SpriteRendererGLTest, ACharacterRenderedOnDemandLooksAsOneRenderedAlone)
{
    const Colour white{1, 1, 1, 1};
    const Colour black{0, 0, 0, 1};
    // This font is created with both characters, while the other starts from the lower-case range
    // and has to add them when they are drawn. Size, style and colours are equal, so only the
    // glyphs' place in a texture differs.
    auto alone = kxTrueTypeFont::Create(video.get(), u"Q&", u"DejaVu Sans", 12, true, 0.25f, 2.0f, white, black);
    font = kxTrueTypeFont::CreateWithRanges(video.get(), kxTrueTypeFont::kLowerCase, u"DejaVu Sans", 12, true, 0.25f,
                                            2.0f, white, black);
    font->FindGlyph(u'Z'); // the cache's page holds another glyph first
    // Each pass clears first, so both fonts draw over the same black background, and returns its
    // own copy of the pixels before the next pass overwrites them.
    const auto draw = [&](kxFont* from) {
        video->Clear(7, Colour{0, 0, 0, 1}, 1.0f, 0);
        overlay->DrawString(u"Q&", from, Vec2{10, 10}, white, kxSpriteRenderer::AlphaShader(), true);
        overlay->DrawString(u"&Q", from, Vec2{60.5f, 20.25f}, white, kxSpriteRenderer::AlphaShader(), false);
        return Pixels();
    };
    const auto expected = draw(alone.get());
    const auto drawn = draw(font.get());
    // These lookups come after drawing because drawing is what adds Q to the font. Sharing Z's
    // texture shows that both glyphs sit on one cache page.
    ASSERT_NE(font->glyphs.at(u'Q').page, -1);
    EXPECT_EQ(font->glyphs.at(u'Q').texture, font->glyphs.at(u'Z').texture);
    // Two blank pictures would also compare equal, so some white has to be present for the
    // comparison to mean anything.
    EXPECT_GT(Count(expected, 0, 0, kWidth, kHeight).white, 20);
    EXPECT_TRUE(expected == drawn) << "the cached glyphs are drawn differently";
}

TEST_F(SpriteRendererGLTest, PicturesLandTexelForTexelAndRectanglesFill)
{
    // Each texel gets its own colour, so a flipped, shifted or channel-swapped picture fails.
    // Texel 5, for example, has blue 80, green 175 and red 104, and even texel 15 stays within a
    // byte with 240, 15 and 184.
    std::vector<std::uint8_t> bgra(4 * 4 * 4);
    for (int i = 0; i < 16; ++i)
    {
        bgra[static_cast<std::size_t>(i) * 4 + 0] = static_cast<std::uint8_t>(i * 16);
        bgra[static_cast<std::size_t>(i) * 4 + 1] = static_cast<std::uint8_t>(255 - i * 16);
        bgra[static_cast<std::size_t>(i) * 4 + 2] = static_cast<std::uint8_t>(i * 8 + 64);
        bgra[static_cast<std::size_t>(i) * 4 + 3] = 255;
    }
    // The stored path is upper case, while the folder and the requested name are mixed case, so
    // loading also depends on the folder being prepended and case being ignored. The folder list
    // must be set before GetTexture.
    files->files[u"TEXTURES\\PICTURE.KXT"] = EncodeKxt(MakeKxt(4, 4, bgra, false, false));
    gTextureFactory->folders = {u"Textures"};
    picture = video->GetTexture(u"Picture.KXT");
    overlay->DrawImage(picture, Rect{0, 0, 4, 4}, Vec2{10, 20}, Colour{1, 1, 1, 1},
                       kxSpriteRenderer::SolidShader());
    // A part of it, anchored by its bottom-right corner to the screen's bottom-right corner.
    overlay->DrawImageAnchored(picture, Rect{2, 1, 4, 3}, 0x24, Vec2{0, 0}, 0x24, Colour{1, 1, 1, 1},
                               kxSpriteRenderer::SolidShader());
    // The rectangle is given relative to the screen's centre, (128, 32), so it covers x 120 to 135
    // and y 24 to 39.
    overlay->FillRectAnchored(Rect{-8, -8, 8, 8}, 0x12, Colour{0, 0, 1, 1}, kxSpriteRenderer::SolidShader());
    overlay->FillRect(Rect{100, 10, 110, 20}, Colour{1, 0, 0, 0.5f}, kxSpriteRenderer::AddShader());
    const auto pixels = Pixels();
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * kWidth + x] & 0x00FFFFFFu; };
    // Packs the stored blue, green and red bytes as 0x00RRGGBB, the form that at returns once it
    // has masked off alpha.
    auto texel = [&](int x, int y)
    {
        const std::size_t i = static_cast<std::size_t>(y * 4 + x) * 4;
        return static_cast<std::uint32_t>(bgra[i] | bgra[i + 1] << 8 | bgra[i + 2] << 16);
    };
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            EXPECT_EQ(at(10 + x, 20 + y), texel(x, y)) << x << "," << y;
        }
    }
    // The picture covers x 10 to 13 and y 20 to 23, so these are its neighbours on the left and
    // right.
    EXPECT_EQ(at(9, 20), 0u);
    EXPECT_EQ(at(14, 23), 0u);
    // The source part is two texels square, so its last texel (3, 2) lands on the screen's last
    // pixel and (2, 1) one pixel up and left. The third column from the right stays black.
    EXPECT_EQ(at(kWidth - 1, kHeight - 1), texel(3, 2));
    EXPECT_EQ(at(kWidth - 2, kHeight - 2), texel(2, 1));
    EXPECT_EQ(at(kWidth - 3, kHeight - 1), 0u);
    // The first and last covered pixels are blue, and the pixel just past the right edge is not,
    // which fixes the size at exactly 16.
    EXPECT_EQ(at(kWidth / 2 - 8, kHeight / 2 - 8), 0x0000FFu);
    EXPECT_EQ(at(kWidth / 2 + 7, kHeight / 2 + 7), 0x0000FFu);
    EXPECT_EQ(at(kWidth / 2 + 8, kHeight / 2), 0u);
    // Additive: half of red on black.
    const std::uint32_t added = at(105, 15);
    EXPECT_NEAR(static_cast<int>(added >> 16), 127, 2);
    EXPECT_EQ(added & 0xFFFFu, 0u);
}

} // namespace
