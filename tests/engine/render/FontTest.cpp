#include "engine/render/Font.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/files/FileSystem.h"
#include "engine/files/Package.h"
#include "engine/render/D3D9Video.h"
#include "platform/gfx/NullDevice.h"
#include "platform/core/CodePage.h"
#include "platform/font/FontFace.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/package/PackageWriter.h"

namespace
{

const Colour kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// The engine font's settings: 12 points bold, outline 2; no video, so glyphs carry metrics only.
std::unique_ptr<kxTrueTypeFont> EngineLikeFont(std::int32_t sets = 31, float blur = 0.25f)
{
    return kxTrueTypeFont::CreateWithRanges(nullptr, sets, u"DejaVu Sans", 12, true, blur, 2.0f, kWhite, kBlack);
}

platform::TextExtent GdiExtent(char16_t c, std::int32_t emPixels = 16)
{
    return platform::FontFace::Create(emPixels, 700, u"DejaVu Sans")->Extent(c);
}

TEST(FontTest, RangesAppendTheSetsInBitOrder)
{
    EXPECT_EQ(kxTrueTypeFont::RangeCharacters(1 | 4), u"abcdefghijklmnopqrstuvwxyz0123456789");
    const std::u16string punctuation = kxTrueTypeFont::RangeCharacters(8);
    EXPECT_EQ(punctuation, u" !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    const std::u16string all = kxTrueTypeFont::RangeCharacters(31);
    ASSERT_EQ(all.size(), 26u + 26u + 10u + 33u + 161u);
    EXPECT_EQ(all.front(), u'a');
    EXPECT_EQ(all[26], u'A');
    EXPECT_EQ(all.back(), char16_t{287});
}

TEST(FontTest, GlyphRectanglesAreTheExtentPlusTheOutlineOnEachSide)
{
    auto font = kxTrueTypeFont::CreateWithRanges(nullptr, 1 | 4, u"DejaVu Sans", 12, true, 0.0f, 2.0f, kWhite, kBlack);
    EXPECT_EQ(font->spacing, 2.0f);
    EXPECT_EQ(font->spacingY, 2.0f);

    const kxGlyphImage image = font->RenderImage(kxTrueTypeFont::RangeCharacters(1 | 4), true);
    ASSERT_EQ(image.glyphs.size(), 36u);
    EXPECT_EQ(image.glyphs.front().first, u'a');
    EXPECT_EQ(image.glyphs[25].first, u'z');
    EXPECT_EQ(image.glyphs[26].first, u'0');
    float expectedLeft = 0.0f; // pen at x = outline width, less the pad
    for (const auto& [c, glyph] : image.glyphs)
    {
        const platform::TextExtent extent = GdiExtent(c);
        EXPECT_EQ(glyph.left, expectedLeft) << static_cast<char>(c);
        EXPECT_EQ(glyph.top, 0.0f);
        EXPECT_EQ(glyph.right - glyph.left, extent.cx + 4.0f) << static_cast<char>(c);
        EXPECT_EQ(glyph.bottom - glyph.top, extent.cy + 4.0f) << static_cast<char>(c);
        EXPECT_EQ(glyph.advance, static_cast<float>(extent.cx));
        EXPECT_EQ(font->glyphs.at(c).right, glyph.right);
        expectedLeft = glyph.right + 4.0f;
    }
    // One row: the height halves down to the smallest power of two whose half the row still reaches.
    const float bottom = 2.0f + GdiExtent(u'a').cy + 2.0f;
    EXPECT_GE(bottom, image.height / 2);
    EXPECT_LT(bottom, image.height);
    EXPECT_GE(image.usedWidth, static_cast<std::int32_t>(image.glyphs.back().second.right));
    EXPECT_LE(image.usedWidth, kxGlyphImage::kWidth);
}

TEST(FontTest, WithoutSpacingTheRectanglesAreTheBareExtent)
{
    auto font = kxTrueTypeFont::CreateForText(nullptr, u"Hi", u"DejaVu Sans", 12, true, 2.0f, kWhite, kBlack);
    EXPECT_EQ(font->spacing, 0.0f);
    EXPECT_EQ(font->blur, 1.0f);
    ASSERT_EQ(font->glyphs.size(), 2u);
    const kxGlyph& h = font->glyphs.at(u'H');
    EXPECT_EQ(h.left, 2.0f);
    EXPECT_EQ(h.right - h.left, static_cast<float>(GdiExtent(u'H').cx));
    EXPECT_EQ(font->glyphs.at(u'i').left, h.right + 4.0f);
}

TEST(FontTest, RowsWrapBeforeTheBitmapEdge)
{
    // 48 points: the full set needs several rows of the 2048-pixel bitmap.
    auto font = kxTrueTypeFont::CreateWithRanges(nullptr, 31, u"DejaVu Sans", 48, false, 0.0f, 2.0f, kWhite, kBlack);
    const kxGlyphImage image = font->RenderImage(kxTrueTypeFont::RangeCharacters(31), true);
    const float cy = static_cast<float>(platform::FontFace::Create(64, 400, u"DejaVu Sans")->Extent(u'a').cy);
    int rows = 1;
    for (std::size_t i = 1; i < image.glyphs.size(); ++i)
    {
        const kxGlyph& previous = image.glyphs[i - 1].second;
        const kxGlyph& glyph = image.glyphs[i].second;
        EXPECT_LT(glyph.right, static_cast<float>(kxGlyphImage::kWidth));
        if (glyph.top != previous.top)
        {
            ++rows;
            EXPECT_EQ(glyph.left, 0.0f);
            // The pen moves down by the cell, 4 pixels and the pad: the rows' boxes stay 2 pixels apart.
            EXPECT_EQ(glyph.top, previous.top + cy + 4.0f + 2.0f);
        }
    }
    EXPECT_GT(rows, 3);
    EXPECT_GE(image.usedHeight, static_cast<std::int32_t>(image.glyphs.back().second.bottom));
    EXPECT_LE(image.usedHeight, image.height);
}

TEST(FontTest, OutlineSurroundsTheInkInTheSecondColour)
{
    auto font = kxTrueTypeFont::CreateWithRanges(nullptr, 0, u"DejaVu Sans", 12, true, 0.0f, 2.0f, kWhite, kBlack);
    const kxGlyphImage image = font->RenderImage(u"I", true);
    ASSERT_EQ(image.glyphs.size(), 1u);
    const kxGlyph& glyph = image.glyphs[0].second;
    // A row through the middle of the stem: covered pixels become opaque (white fading to black at the
    // antialiased edge), the uncovered ones next to them black with the neighbour's coverage as alpha,
    // and nothing reaches further than the outline width.
    const auto y = static_cast<std::int32_t>((glyph.top + glyph.bottom) / 2);
    const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
    std::int32_t ink = -1;
    for (std::int32_t x = 0; x < 40 && ink < 0; ++x)
    {
        ink = (row[x] >> 24) == 255 && (row[x] & 0xFFu) != 0 ? x : -1;
    }
    ASSERT_GE(ink, 3);
    EXPECT_EQ(row[ink - 1] & 0x00FFFFFFu, 0u);
    EXPECT_GT(row[ink - 1] >> 24, 0u);
    EXPECT_EQ(row[ink - 3], 0u);
    bool white = false;
    for (std::int32_t x = ink; x < ink + 6; ++x)
    {
        white = white || row[x] == 0xFFFFFFFFu;
    }
    EXPECT_TRUE(white);
}

TEST(FontTest, BlurRunsWholePassesAndAPartialOne)
{
    std::vector<std::uint32_t> dot(9 * 9, 0x00FFFFFFu);
    dot[4 * 9 + 4] |= 0xFF000000u;
    std::vector<std::uint32_t> once = dot;
    BlurGlyphAlpha(once, 9, 9, 0.0f);
    EXPECT_EQ(once, dot);

    std::vector<std::uint32_t> split = dot;
    BlurGlyphAlpha(split, 9, 9, 1.0f);
    BlurGlyphAlpha(split, 9, 9, 1.0f);
    BlurGlyphAlpha(split, 9, 9, 0.5f);
    std::vector<std::uint32_t> whole = dot;
    BlurGlyphAlpha(whole, 9, 9, 2.5f);
    EXPECT_EQ(whole, split);
    // In place: the dot's upper and left neighbours (51 each) are blurred before it, (255 + 102) / 5.
    BlurGlyphAlpha(once, 9, 9, 1.0f);
    EXPECT_EQ(once[3 * 9 + 4] >> 24, 51u);
    EXPECT_EQ(once[4 * 9 + 4] >> 24, 71u);
    EXPECT_EQ(once[4 * 9 + 4] & 0x00FFFFFFu, 0x00FFFFFFu);
}

TEST(FontTest, MeasuringSkipsColourCodes)
{
    auto font = EngineLikeFont();
    const float a = font->GetAdvance(u'A');
    const float b = font->GetAdvance(u'B');
    const float caret = font->GetAdvance(u'^');
    ASSERT_GT(caret, 0.0f);
    const struct
    {
        std::u16string text;
        float width;
    } cases[] = {
        {u"^1AB", a + b - 2.0f},      {u"^^", caret - 2.0f},
        {u"A^", a + caret - 2.0f}, // a caret closing the range is a caret
        {u"^xA", a - 2.0f},        // any character after a caret is a code
        {u"^^^1A", caret + a - 2.0f}, {u"", -2.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(font->MeasureString(c.text), c.width) << std::string(c.text.begin(), c.text.end());
    }
    // A range that ends between a caret and its digit measures the caret.
    EXPECT_FLOAT_EQ(font->MeasureText(u"A^1", 0, 2), a + caret - 2.0f);
    // Ranges past the end are cut to the text.
    EXPECT_FLOAT_EQ(font->MeasureText(u"AB", 1, 50), b - 2.0f);
}

TEST(FontTest, FindCharAtWidthReturnsTheCharacterThatOverflows)
{
    auto font = EngineLikeFont();
    const float a = font->GetAdvance(u'A');
    const std::u16string text = u"AAAA";
    EXPECT_EQ(font->FindCharAtWidth(text, 10 * a, 0, 4), 4);
    EXPECT_EQ(font->FindCharAtWidth(text, 2.5f * a - 2.0f, 0, 4), 2);
    EXPECT_EQ(font->FindCharAtWidth(text, 2.5f * a - 2.0f, 1, 3), 3);
    // Colour codes take no room: the overflowing A is the one at index 4.
    EXPECT_EQ(font->FindCharAtWidth(u"A^2AA", 1.5f * a - 2.0f, 0, 5), 3);
    EXPECT_EQ(font->FindCharAtWidth(u"A^2AA", 2.5f * a - 2.0f, 0, 5), 4);
}

TEST(FontTest, MissingCharactersAreRenderedOnceOnDemand)
{
    auto font = EngineLikeFont(kxTrueTypeFont::kLowerCase);
    ASSERT_EQ(font->glyphs.count(u'Q'), 0u);
    Rect rect;
    float advance = 0.0f;
    kxTexture* texture = reinterpret_cast<kxTexture*>(1);
    font->GetGlyph(u'Q', rect, advance, texture);
    EXPECT_EQ(advance, static_cast<float>(GdiExtent(u'Q').cx));
    // The first glyph of the cache's first page, inside the transparent pixel that borders every glyph there.
    EXPECT_EQ(rect.left, 1.0f);
    EXPECT_EQ(rect.top, 1.0f);
    EXPECT_EQ(rect.right - rect.left, advance + 4.0f);
    EXPECT_EQ(rect.bottom - rect.top, static_cast<float>(GdiExtent(u'Q').cy) + 4.0f);
    EXPECT_EQ(font->glyphs.size(), 27u);
    const kxGlyph* again = font->FindGlyph(u'Q');
    EXPECT_EQ(again, &font->glyphs.at(u'Q'));
    EXPECT_EQ(font->glyphs.size(), 27u);
}

// Text a player types may hold any character, as many new ones as the lobby lets through. On a device whose
// frames are counted, a few are rendered a frame, into a few atlas pages; one past the budget is measured at
// once, so the text's layout does not move, and drawn from a later frame. However many come, the font keeps
// a bounded number of glyphs and textures, and the page drawn from lately stays.
TEST(FontTest, NewCharactersAreRenderedAFewAFrameIntoABoundedCache)
{
    auto system = gfx::CreateNullSystem();
    system->config.modes.push_back({1024, 768, 60, gfx::FormatX8R8G8B8});
    D3D9Video video(std::move(system));
    std::vector<kxTexture*> none;
    ASSERT_TRUE(video.Open(reinterpret_cast<kxWindow*>(&video), kxVideoMode{800, 600}, none));
    std::int32_t frame = 1;
    video.frameNumber = [&frame] { return frame; };
    auto font = kxTrueTypeFont::CreateWithRanges(&video, kxTrueTypeFont::kLowerCase, u"DejaVu Sans", 12, true, 0.25f,
                                                 2.0f, kWhite, kBlack);
    const std::size_t batchTextures = font->textures.size();

    // Two frames' budget and a few more.
    constexpr int kNew = 2 * kxTrueTypeFont::kNewGlyphsPerFrame + 4;
    std::u16string text = u"a";
    for (char16_t c = 0x4E00; c < 0x4E00 + kNew; ++c)
    {
        text += c;
    }
    const auto drawable = [&] {
        int count = 0;
        for (const char16_t c : text)
        {
            const kxGlyph* glyph = font->FindGlyph(c);
            EXPECT_NE(glyph, nullptr);
            EXPECT_GT(glyph->advance, 0.0f);
            count += glyph->texture != nullptr ? 1 : 0;
        }
        return count;
    };
    const float width = font->MeasureString(text);
    EXPECT_EQ(drawable(), 1 + kxTrueTypeFont::kNewGlyphsPerFrame);
    frame = 2;
    EXPECT_EQ(drawable(), 1 + 2 * kxTrueTypeFont::kNewGlyphsPerFrame);
    frame = 3;
    EXPECT_EQ(drawable(), 1 + kNew);
    EXPECT_EQ(font->MeasureString(text), width);
    const kxTexture* page = font->FindGlyph(0x4E00)->texture;
    EXPECT_EQ(font->FindGlyph(0x4E01)->texture, page) << "one page holds many glyphs";

    // A flood of new characters, a budget's worth a frame, while the first one is drawn every frame.
    char16_t next = 0x4E00 + kNew;
    for (frame = 4; next < 0x4E00 + 20000; ++frame)
    {
        ASSERT_EQ(font->glyphs.count(0x4E00), 1u) << "a glyph in use was dropped, frame " << frame;
        ASSERT_NE(font->FindGlyph(0x4E00)->texture, nullptr);
        for (int k = 1; k < kxTrueTypeFont::kNewGlyphsPerFrame; ++k)
        {
            font->FindGlyph(next++);
        }
        ASSERT_LE(font->textures.size(), batchTextures + static_cast<std::size_t>(kxTrueTypeFont::kMaxPages));
    }
    EXPECT_EQ(font->CachePages(), static_cast<std::size_t>(kxTrueTypeFont::kMaxPages));
    EXPECT_LT(font->glyphs.size(), 26u + 2000u);
    EXPECT_LT(font->CachedGlyphs(), 2000u);
    EXPECT_GT(font->CachedGlyphs(), 500u);
    font.reset();
}

// Once earlier text has filled every cache page, a text with more characters than a page holds is drawn
// frame after frame: the pages it draws from stay and the earlier glyphs make room, so from the frame its last
// glyph is rendered on, the text keeps every glyph.
TEST(FontTest, ATextDrawnEveryFrameKeepsEveryGlyphOnceThePagesAreFull)
{
    auto system = gfx::CreateNullSystem();
    system->config.modes.push_back({1024, 768, 60, gfx::FormatX8R8G8B8});
    D3D9Video video(std::move(system));
    std::vector<kxTexture*> none;
    ASSERT_TRUE(video.Open(reinterpret_cast<kxWindow*>(&video), kxVideoMode{800, 600}, none));
    // Frames of their own: the budget of new glyphs is counted per frame across every font.
    std::int32_t frame = 1000000;
    video.frameNumber = [&frame] { return frame; };
    auto font = kxTrueTypeFont::CreateWithRanges(&video, kxTrueTypeFont::kLowerCase, u"DejaVu Sans", 12, true, 0.25f,
                                                 2.0f, kWhite, kBlack);
    constexpr int kBudget = kxTrueTypeFont::kNewGlyphsPerFrame;
    for (char16_t next = 0x4E00; next < 0x4E00 + 3000; ++frame)
    {
        for (int k = 0; k < kBudget; ++k)
        {
            font->FindGlyph(next++);
        }
    }
    ASSERT_EQ(font->CachePages(), static_cast<std::size_t>(kxTrueTypeFont::kMaxPages));
    ASSERT_LT(font->CachedGlyphs(), 3000u) << "the pages were never full";

    // Two pages' worth of characters the pages do not hold.
    const std::size_t length = 2 * font->CachedGlyphs() / kxTrueTypeFont::kMaxPages;
    std::u16string text;
    for (std::size_t i = 0; i < length; ++i)
    {
        text += static_cast<char16_t>(0xAC00 + i);
    }
    const int renderedBy = static_cast<int>(length) / kBudget + 1;
    for (int drawn = 0; drawn < renderedBy + 30; ++drawn, ++frame)
    {
        std::size_t kept = 0;
        for (const char16_t c : text)
        {
            const kxGlyph* glyph = font->FindGlyph(c);
            kept += glyph != nullptr && glyph->texture != nullptr ? 1 : 0;
        }
        if (drawn >= renderedBy)
        {
            ASSERT_EQ(kept, length) << "glyphs of the text were dropped, " << drawn - renderedBy
                                    << " frames after all were rendered";
        }
    }
    font.reset();
}

TEST(FontTest, ShippedFontFilesComeThroughTheFileSystem)
{
    // The font is registered from the game's own copy, loose or packed: the face reports the engine name
    // it was registered under, where a face found among the system's fonts would report a system path.
    const std::string liberationBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
    std::ifstream in(liberationBold, std::ios::binary);
    const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PackageWriter packed;
    packed.Add("Fonts/HUD Font.TTF", font, 6);
    packed.Add("Fonts/Broken.TTF", "not a font", 0);
    const struct
    {
        bool loose;
        bool inPackage;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.loose ? "loose" : "packed");
        TempDir game;
        if (c.loose)
        {
            game.Write("Fonts/HUD Font.TTF", font);
        }
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(game.Path())));
        if (c.inPackage)
        {
            kxFileSystem::AddSource(std::make_unique<kxPackageSource>(u"Data.KXP", packed.Finish()));
        }
        LogCapture log;
        // Any letter case, backslashes: the engine's path rules.
        EXPECT_TRUE(AddFontFile(u"fonts\\hud font.ttf"));
        auto face = platform::FontFace::Create(16, 700, u"Liberation Sans");
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->FilePath(), "fonts\\hud font.ttf");
        EXPECT_FALSE(AddFontFile(u"Fonts\\Missing.TTF"));
        EXPECT_TRUE(log.Has(u"kxFont: Fonts\\Missing.TTF not found"));
        if (c.inPackage)
        {
            EXPECT_FALSE(AddFontFile(u"Fonts\\Broken.TTF"));
            EXPECT_TRUE(log.Has(u"kxFont: Fonts\\Broken.TTF is not a font file"));
        }
        platform::ClearRegisteredFonts();
        kxFileSystem::RemoveAllSources();
    }
}

} // namespace
