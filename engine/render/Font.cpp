/*
 * Renders characters into glyph textures and measures text by their advances. A lookup that misses
 * goes to FindMissing: the base font adds a batch of one, while the TrueType font renders the
 * character, packs it on a cache page and, once pages run out, empties the one used least
 * recently. Batches and cached glyphs share RenderImage, which draws on one canvas common to the
 * fonts, then blurs, outlines and trims the result. The font's texture list owns batch and page
 * textures alike; pages and glyphs only point to them. The lookup counter serves as the clock for
 * page use, and a per-frame budget limits how many new glyphs are rendered.
 */
#include "engine/render/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "platform/core/CodePage.h"
#include "platform/font/FontFace.h"

namespace
{

// The canvas is square, so this is both the width at which RenderImage wraps a row and the height
// it starts halving from.
constexpr std::int32_t kCanvasSize = kxGlyphImage::kWidth;
// Windows' LOGPIXELSY for the memory context.
constexpr std::int32_t kPixelsPerInch = 96;

// The shared memory bitmap, made on first use and kept: clearing it is part of every batch.
platform::GlyphCanvas& Canvas()
{
    // Fonts draw on this same bitmap in turn, so RenderImage must clear it first and copy the
    // coverage out before it returns.
    static platform::GlyphCanvas canvas(kCanvasSize, kCanvasSize);
    return canvas;
}

// The given alpha replaces the colour's own. Passing 0 leaves the top byte clear, so that a
// per-pixel alpha can be ORed in later.
std::uint32_t PackColour(const Colour& c, std::uint32_t alpha)
{
    return (alpha << 24) | (c.ToArgb() & 0x00FFFFFFu);
}

// GDI's MulDiv: the product divided with rounding.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    // The product is taken in 64 bits so it cannot overflow, and half of c is added with the
    // product's sign to round to nearest. Size 11 at 96 per inch over 72: 1056 + 36 = 1092,
    // divided by 72 gives 15.
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    return static_cast<std::int32_t>((product + (product >= 0 ? c / 2 : -c / 2)) / c);
}

// Pixels with ink become opaque, their former alpha choosing a blend of the two colours; clear
// pixels near ink take colour2 with an alpha that falls off with distance. Input is read from
// `pixels` and output goes to `result`, so a new outline pixel cannot spread an outline of its
// own.
void OutlineGlyphs(std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height, float radius,
                   const Colour& colour1, const Colour& colour2)
{
    // Indexed by the ink's alpha: 0 is pure colour2, 255 pure colour1, and 51 gives t = 0.2, one
    // fifth of the way to colour1. Soft glyph edges thus fade into the outline colour instead of
    // into transparency.
    std::uint32_t ramp[256];
    for (std::int32_t a = 0; a < 256; ++a)
    {
        const float t = static_cast<float>(a) / 255.0f;
        const Colour c{colour2.r + (colour1.r - colour2.r) * t, colour2.g + (colour1.g - colour2.g) * t,
                       colour2.b + (colour1.b - colour2.b) * t, 1.0f};
        ramp[a] = PackColour(c, 255);
    }
    const std::uint32_t outerRgb = PackColour(colour2, 0);

    struct Offset
    {
        std::int32_t dx;
        std::int32_t dy;
        std::uint32_t strength;
    };
    // The neighbours an ink pixel reaches, worked out once for all pixels. Radius 1.5 gives a
    // reach of 2: distance 1 has strength 127, a diagonal (1.41) has 21, and distance 2 clamps to
    // 0 and is left out.
    std::vector<Offset> offsets;
    const std::int32_t reach = static_cast<std::int32_t>(std::ceil(radius));
    for (std::int32_t dy = -reach; dy <= reach; ++dy)
    {
        for (std::int32_t dx = -reach; dx <= reach; ++dx)
        {
            const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            const auto strength = static_cast<std::uint32_t>(Clamp(radius - distance, 0.0f, 1.0f) * 255.0f);
            if ((dx != 0 || dy != 0) && strength > 0)
            {
                offsets.push_back({dx, dy, strength});
            }
        }
    }

    // Starts fully transparent, so pixels that no ink reaches stay clear.
    std::vector<std::uint32_t> result(pixels.size(), 0);
    for (std::int32_t y = 0; y < height; ++y)
    {
        for (std::int32_t x = 0; x < width; ++x)
        {
            const std::uint32_t a = pixels[static_cast<std::size_t>(y) * width + x] >> 24;
            if (a == 0)
            {
                continue;
            }
            result[static_cast<std::size_t>(y) * width + x] = ramp[a];
            for (const Offset& o : offsets)
            {
                const std::int32_t qx = x + o.dx;
                const std::int32_t qy = y + o.dy;
                if (qx < 0 || qy < 0 || qx >= width || qy >= height)
                {
                    continue;
                }
                const std::size_t q = static_cast<std::size_t>(qy) * width + qx;
                // Neighbours with ink take their colour from the ramp on their own turn, and an
                // outline pixel at full alpha cannot get stronger.
                if ((pixels[q] >> 24) != 0 || (result[q] >> 24) == 255)
                {
                    continue;
                }
                // The strongest contribution wins instead of the sum, so the result does not
                // depend on the scan order or on how many ink pixels are near. Strength 127 from
                // ink of alpha 128 gives 63.
                const std::uint32_t alpha = std::max(result[q] >> 24, o.strength * a / 255);
                result[q] = outerRgb | (alpha << 24);
            }
        }
    }
    pixels.swap(result);
}

// New glyphs rendered in the current frame of the video device, all fonts together.
struct GlyphBudget
{
    std::int32_t frame = 0;
    std::int32_t used = 0;
};

// Whether one more glyph may be rendered in this frame; counts it when it may. A device that no engine
// numbers the frames of (or no device) has no frame to spread the work over.
bool TakeFromBudget(kxVideo* video)
{
    if (video == nullptr || !video->frameNumber)
    {
        return true;
    }
    static GlyphBudget budget;
    const std::int32_t frame = video->frameNumber();
    // Any change of the number starts a new count, not only a larger one, so a frame counter that
    // starts over does not hold up rendering.
    if (budget.frame != frame)
    {
        budget.frame = frame;
        budget.used = 0;
    }
    if (budget.used >= kxTrueTypeFont::kNewGlyphsPerFrame)
    {
        return false;
    }
    ++budget.used;
    return true;
}

// The video step of a batch, through the font's device; null when there is none. Only the used part of
// the rows is handed over, so the upload copies texels one to one.
kxTexture* UploadGlyphImage(kxVideo* video, const kxGlyphImage& image, const std::u16string& face)
{
    if (video == nullptr)
    {
        return nullptr;
    }
    // Image and texture sizes are equal and there is a single level, so glyph rectangles in texels
    // need no scaling against the image.
    kxTextureDesc desc;
    desc.format = kxFormatA8R8G8B8;
    desc.kind = kxTexture2D;
    desc.imageWidth = desc.width = image.usedWidth;
    desc.imageHeight = desc.height = image.usedHeight;
    desc.levels = 1;
    kxTexture* texture = video->CreateTexture(desc);
    if (texture == nullptr)
    {
        // Not fatal: AddBatch still stores the glyphs with a null texture, so their text can be
        // measured.
        LogWarning(gLog, "kxTrueTypeFont: no texture for the glyphs of \"%s\"", face.c_str());
        return nullptr;
    }
    texture->name = face;
    // Only the used rectangle is copied, but rows in memory lie a full image width apart, hence
    // the pitch of image.width * 4: 160 bytes for an image 40 wide.
    const Rect used{0.0f, 0.0f, static_cast<float>(image.usedWidth), static_cast<float>(image.usedHeight)};
    texture->UploadLevel(
        used, 0, kxLockedLevel{const_cast<std::uint32_t*>(image.pixels.data()), image.width * 4},
        kxFormatA8R8G8B8);
    return texture;
}

} // namespace

// The list holds batch textures and cache page textures alike, each once. Page::texture and
// kxGlyph::texture are plain pointers to the same objects and must not be deleted as well.
kxFont::~kxFont()
{
    for (kxTexture* texture : textures)
    {
        delete texture;
    }
}

// Use or copy the result before the next lookup: a miss can empty a cache page and erase its
// glyphs, or clear the remembered measurements, and the pointer would then dangle.
const kxGlyph* kxFont::FindGlyph(char16_t c)
{
    // Counts hits and misses alike, so it can serve as a clock: a larger stamp in pageUse means a
    // page used more recently.
    ++lookups;
    const auto it = glyphs.find(c);
    if (it == glyphs.end())
    {
        return FindMissing(c);
    }
    // Only glyphs with a valid page index stamp a page; a glyph outside the cache pages must not
    // touch pageUse.
    if (it->second.page >= 0 && static_cast<std::size_t>(it->second.page) < pageUse.size())
    {
        pageUse[static_cast<std::size_t>(it->second.page)] = lookups;
    }
    return &it->second;
}

// A character the batch could not supply is still absent on the second search and gives null.
const kxGlyph* kxFont::FindMissing(char16_t c)
{
    AddGlyphs(std::u16string(1, c));
    const auto it = glyphs.find(c);
    return it != glyphs.end() ? &it->second : nullptr;
}

// A missing glyph gives an empty rectangle, no advance and a null texture. The texture can also be
// null for a glyph that was found, such as one only measured because the frame's budget was spent,
// so callers must test it before drawing.
void kxFont::GetGlyph(char16_t c, Rect& rect, float& advance, kxTexture*& texture)
{
    const kxGlyph* glyph = FindGlyph(c);
    if (glyph == nullptr)
    {
        rect = {};
        advance = 0.0f;
        texture = nullptr;
        return;
    }
    rect = {glyph->left, glyph->top, glyph->right, glyph->bottom};
    advance = glyph->advance;
    texture = glyph->texture;
}

// Goes through FindGlyph, so measuring text may render new glyphs and counts as use of their
// pages.
float kxFont::GetAdvance(char16_t c)
{
    const kxGlyph* glyph = FindGlyph(c);
    return glyph != nullptr ? glyph->advance : 0.0f;
}

namespace
{

// Walks the drawable characters of a range: a caret and the character after it form a colour code and
// take no room, two carets stand for one caret, a caret closing the range is a caret. `visit`(index,
// character) returns false to stop; the index is where the character's code units begin.
template <class Visit>
void WalkMeasured(const std::u16string& text, std::int32_t first, std::int32_t count, Visit visit)
{
    const std::int32_t length = static_cast<std::int32_t>(text.size());
    const std::int32_t begin = std::clamp(first, 0, length);
    // A negative count means an empty range. The sum is made in 64 bits, so a very large count
    // simply reaches the end of the text instead of overflowing.
    const std::int32_t end = count < 0 ? begin
                                       : static_cast<std::int32_t>(std::min<std::int64_t>(
                                             length, static_cast<std::int64_t>(begin) + count));
    for (std::int32_t i = begin; i < end; ++i)
    {
        const char16_t c = text[i];
        // The test is against the range's end, not the text's: a caret that closes the range
        // counts as a caret even when more text follows. In "^1A^^" the walk visits A at index 2
        // and one caret at index 3.
        if (c == u'^' && i + 1 < end)
        {
            const bool caret = text[i + 1] == u'^';
            ++i;
            if (caret && !visit(i - 1, u'^'))
            {
                return;
            }
            continue;
        }
        if (!visit(i, c))
        {
            return;
        }
    }
}

} // namespace

// The result is the sum of the advances less one spacing: advances of 8 and 10 with spacing 2 give
// 16. An empty range gives -spacing, not 0.
float kxFont::MeasureText(const std::u16string& text, std::int32_t first, std::int32_t count)
{
    float width = -spacing;
    WalkMeasured(text, first, count,
                 [&](std::int32_t, char16_t c)
                 {
                     width += GetAdvance(c);
                     return true;
                 });
    return width;
}

float kxFont::MeasureString(const std::u16string& text)
{
    return MeasureText(text, 0, static_cast<std::int32_t>(text.size()));
}

// The rectangle of 'A' includes the spacing above and below, which is taken off again: a cell 20
// high with spacingY 2 has a rectangle of 24, and 24 - 4 is 20. Without that glyph the height is
// 0.
float kxFont::GetHeight()
{
    const kxGlyph* glyph = FindGlyph(u'A');
    return glyph != nullptr ? (glyph->bottom - glyph->top) - 2.0f * spacingY : 0.0f;
}

// Finds the character whose advance brings the running width to `width` or beyond, adding the
// spacing that MeasureText takes off. With spacing 0 and advances of 10, widths 15 and 20 both
// give the second character. If the text is narrower, first + count comes back as given, not cut
// to the text's length.
std::int32_t kxFont::FindCharAtWidth(const std::u16string& text, float width, std::int32_t first,
                                     std::int32_t count)
{
    float remaining = width + spacing;
    std::int32_t found = -1;
    WalkMeasured(text, first, count,
                 [&](std::int32_t index, char16_t c)
                 {
                     remaining -= GetAdvance(c);
                     if (remaining <= 0.0f)
                     {
                         found = index;
                         return false;
                     }
                     return true;
                 });
    return found >= 0 ? found : first + count;
}

std::u16string kxTrueTypeFont::RangeCharacters(std::int32_t setFlags)
{
    std::u16string characters;
    auto append = [&](char16_t from, char16_t to)
    {
        // Both ends are included. `to` must stay below 65535, or c would wrap to 0 and the loop
        // would not end.
        for (char16_t c = from; c <= to; ++c)
        {
            characters.push_back(c);
        }
    };
    if (setFlags & kLowerCase)
    {
        append(u'a', u'z');
    }
    if (setFlags & kUpperCase)
    {
        append(u'A', u'Z');
    }
    if (setFlags & kDigits)
    {
        append(u'0', u'9');
    }
    // The four gaps that digits and letters leave between 32 and 126. The sets do not overlap, so
    // no character is listed twice.
    if (setFlags & kPunctuation)
    {
        append(32, 47);
        append(58, 64);
        append(91, 96);
        append(123, 126);
    }
    if (setFlags & kExtended)
    {
        append(127, 287);
    }
    return characters;
}

std::unique_ptr<kxTrueTypeFont> kxTrueTypeFont::Create(kxVideo* video, const std::u16string& characters,
                                                       const std::u16string& face, std::int32_t size,
                                                       bool bold, float blur, float outlineWidth,
                                                       const Colour& colour1, const Colour& colour2)
{
    auto font = std::make_unique<kxTrueTypeFont>();
    font->video = video;
    font->face = face;
    font->size = size;
    font->bold = bold;
    font->blur = blur;
    font->outlineWidth = outlineWidth;
    font->colour1 = colour1;
    font->colour2 = colour2;
    // Must come last, since rendering reads the settings above. With no characters it adds
    // nothing, and glyphs are then made as lookups ask for them.
    font->AddGlyphs(characters);
    return font;
}

std::unique_ptr<kxTrueTypeFont> kxTrueTypeFont::CreateForText(kxVideo* video, const std::u16string& text,
                                                              const std::u16string& face, std::int32_t size,
                                                              bool bold, float outlineWidth,
                                                              const Colour& colour1, const Colour& colour2)
{
    auto font = std::make_unique<kxTrueTypeFont>();
    font->video = video;
    font->face = face;
    font->size = size;
    font->bold = bold;
    font->blur = 1.0f;
    font->outlineWidth = outlineWidth;
    font->colour1 = colour1;
    font->colour2 = colour2;
    // Without outline spacing the rectangles are the bare character cells and spacing becomes 0,
    // although an outline is still drawn if its width is not 0.
    font->AddBatch(text, false);
    return font;
}

std::unique_ptr<kxTrueTypeFont> kxTrueTypeFont::CreateWithRanges(kxVideo* video, std::int32_t setFlags,
                                                                 const std::u16string& face,
                                                                 std::int32_t size, bool bold, float blur,
                                                                 float outlineWidth, const Colour& colour1,
                                                                 const Colour& colour2)
{
    return Create(video, RangeCharacters(setFlags), face, size, bold, blur, outlineWidth, colour1, colour2);
}

void kxTrueTypeFont::AddGlyphs(const std::u16string& characters)
{
    AddBatch(characters, true);
}

void kxTrueTypeFont::AddBatch(const std::u16string& characters, bool outlineSpacing)
{
    if (characters.empty())
    {
        return;
    }
    kxGlyphImage image = RenderImage(characters, outlineSpacing);
    // Happens when the face could not be opened or no character has an extent.
    if (image.glyphs.empty())
    {
        return;
    }
    kxTexture* texture = UploadGlyphImage(video, image, face);
    if (texture != nullptr)
    {
        textures.push_back(texture);
    }
    for (auto& [c, glyph] : image.glyphs)
    {
        glyph.texture = texture;
        // An existing entry is kept, so a character repeated in the batch, or one the font already
        // had, stays with its first glyph.
        glyphs.emplace(c, glyph);
    }
}

kxTrueTypeFont::kxTrueTypeFont() = default;
kxTrueTypeFont::~kxTrueTypeFont() = default;

// Counts only glyphs on cache pages; those added by batches are not included.
std::size_t kxTrueTypeFont::CachedGlyphs() const
{
    std::size_t count = 0;
    for (const Page& page : pages)
    {
        count += page.characters.size();
    }
    return count;
}

// A miss ends in one of four ways: null for a character known to fail, metrics only when the
// frame's budget is spent, null after a new failure, or a glyph placed on a cache page and entered
// in `glyphs`.
const kxGlyph* kxTrueTypeFont::FindMissing(char16_t c)
{
    if (unrenderable.count(c) != 0)
    {
        return nullptr;
    }
    // Past the frame's budget the character is measured only: its advance keeps the text's layout, and
    // it is drawn once a later frame has rendered it.
    if (!TakeFromBudget(video))
    {
        return Measured(c);
    }
    kxGlyph glyph;
    kxGlyphImage image;
    if (video != nullptr)
    {
        image = RenderImage(std::u16string(1, c), true);
        if (image.glyphs.empty())
        {
            // The set is bounded by dropping it whole; the only cost is that a forgotten character
            // is tried once more.
            if (unrenderable.size() >= kMaxRemembered)
            {
                unrenderable.clear();
            }
            unrenderable.insert(c);
            return nullptr;
        }
        glyph = image.glyphs.front().second;
    }
    else
    {
        // Nothing to draw on: the metrics are all a glyph holds.
        const kxGlyph* metrics = Measured(c);
        if (metrics == nullptr)
        {
            return nullptr;
        }
        // Copied, because the pointer leads into `measured`, from which the entry is erased below.
        // The spacings are set here as RenderImage would set them with outline spacing.
        glyph = *metrics;
        spacing = outlineWidth;
        spacingY = outlineWidth;
    }
    measured.erase(c);
    // The slot: the glyph's rectangle in whole pixels and a transparent pixel all round, so that nothing of
    // a neighbour, or of a glyph the page held before, is ever sampled with it.
    const auto w = static_cast<std::int32_t>(std::ceil(glyph.right - std::floor(glyph.left))) + 2;
    // A cell 20 high with an outline width of 1.5 has top 0 and bottom 23, so its slot is 25 high:
    // 23 rows and one clear row at each end.
    const auto h = static_cast<std::int32_t>(std::ceil(glyph.bottom - std::floor(glyph.top))) + 2;
    std::int32_t page = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (!PlaceSlot(w, h, page, x, y))
    {
        LogWarning(gLog, "kxTrueTypeFont: a glyph of \"%s\" at size %d is larger than a cache page", face.c_str(),
                   size);
        if (unrenderable.size() >= kMaxRemembered)
        {
            unrenderable.clear();
        }
        unrenderable.insert(c);
        return nullptr;
    }
    // Looked up only now, since PlaceSlot may have added a page or emptied one.
    Page& target = pages[static_cast<std::size_t>(page)];
    if (target.texture != nullptr)
    {
        CopyToPage(target, image, glyph, x, y, w, h);
    }
    // Moves the rectangle from image to page coordinates, past the slot's border, keeping any
    // fraction of a pixel. With x = 30 and left 0 the shift is 31, so a right edge of 14 becomes
    // 45. CopyToPage places the pixels by the same rule.
    const float dx = static_cast<float>(x + 1) - std::floor(glyph.left);
    const float dy = static_cast<float>(y + 1) - std::floor(glyph.top);
    glyph.left += dx;
    glyph.right += dx;
    glyph.top += dy;
    glyph.bottom += dy;
    glyph.texture = target.texture;
    glyph.page = page;
    target.characters.push_back(c);
    // FindGlyph stamps pages on hits only, so a page that has just received a glyph is stamped
    // here; otherwise it could look like the oldest and be emptied next.
    pageUse[static_cast<std::size_t>(page)] = lookups;
    return &(glyphs[c] = glyph);
}

// Gives the layout of a character without drawing it, and keeps the answer so that a waiting
// character is not measured again at each lookup. It sets no texture or page.
const kxGlyph* kxTrueTypeFont::Measured(char16_t c)
{
    const auto found = measured.find(c);
    if (found != measured.end())
    {
        return &found->second;
    }
    platform::FontFace* fontFace = OpenFace(MulDiv(size, kPixelsPerInch, 72));
    const platform::TextExtent extent =
        fontFace != nullptr ? fontFace->Extent(c) : platform::TextExtent{};
    // A face that cannot be opened ends here too, as an empty extent, and the character is then
    // remembered as one that cannot be rendered.
    if (extent.cx == 0 && extent.cy == 0)
    {
        if (unrenderable.size() >= kMaxRemembered)
        {
            unrenderable.clear();
        }
        unrenderable.insert(c);
        return nullptr;
    }
    if (measured.size() >= kMaxRemembered)
    {
        measured.clear();
    }
    // As a batch of one with outline spacing lays it out.
    kxGlyph glyph;
    // The rectangle grows by the outline on both sides while the advance stays the bare width: a
    // character 12 wide with outline 2 has right 16 and advance 12.
    glyph.right = static_cast<float>(extent.cx) + 2.0f * outlineWidth;
    glyph.bottom = static_cast<float>(extent.cy) + 2.0f * outlineWidth;
    glyph.advance = static_cast<float>(extent.cx);
    return &(measured[c] = glyph);
}

// Packs slots left to right on shelves stacked down the page. Only the page being filled is tried;
// if the slot does not fit there, a new page is made, or an old one emptied once kMaxPages exist.
bool kxTrueTypeFont::PlaceSlot(std::int32_t w, std::int32_t h, std::int32_t& page, std::int32_t& x,
                               std::int32_t& y)
{
    // Guarantees that an empty page can hold the slot, which is why the fit is not tested again
    // after a page is added or emptied.
    if (w > kPageSize || h > kPageSize)
    {
        return false;
    }
    // Not a pure test: when the row is full it closes the shelf and moves the pen to the start of
    // the next one. Were a page 256 wide, a slot 20 wide at penX 240 would go to x 0 below the
    // tallest slot of that shelf.
    const auto fits = [&](Page& p) {
        if (p.penX + w > kPageSize)
        {
            p.shelfTop += p.shelfHeight;
            p.shelfHeight = 0;
            p.penX = 0;
        }
        return p.shelfTop + h <= kPageSize;
    };
    if (fillPage < 0 || !fits(pages[static_cast<std::size_t>(fillPage)]))
    {
        if (pages.size() < static_cast<std::size_t>(kMaxPages))
        {
            Page fresh;
            // Without a device, or when the texture cannot be made, the page still exists and
            // keeps its slots and characters; only the copying of pixels is skipped.
            if (video != nullptr)
            {
                kxTextureDesc desc;
                desc.format = kxFormatA8R8G8B8;
                desc.kind = kxTexture2D;
                desc.imageWidth = desc.width = kPageSize;
                desc.imageHeight = desc.height = kPageSize;
                desc.levels = 1;
                fresh.texture = video->CreateTexture(desc);
                if (fresh.texture != nullptr)
                {
                    fresh.texture->name = face;
                    textures.push_back(fresh.texture);
                }
            }
            // pages and pageUse share their indices and must grow together.
            pages.push_back(fresh);
            pageUse.push_back(lookups);
            fillPage = static_cast<std::int32_t>(pages.size()) - 1;
        }
        else
        {
            // The page drawn from least recently is emptied and filled anew.
            fillPage = static_cast<std::int32_t>(std::min_element(pageUse.begin(), pageUse.end()) - pageUse.begin());
            EmptyPage(fillPage);
        }
    }
    Page& p = pages[static_cast<std::size_t>(fillPage)];
    page = fillPage;
    x = p.penX;
    y = p.shelfTop;
    p.penX += w;
    // The shelf is as high as its tallest slot so far, so the next shelf starts below all of them.
    p.shelfHeight = std::max(p.shelfHeight, h);
    return true;
}

void kxTrueTypeFont::EmptyPage(std::int32_t page)
{
    Page& p = pages[static_cast<std::size_t>(page)];
    for (const char16_t c : p.characters)
    {
        const auto it = glyphs.find(c);
        // Only an entry placed on this page is erased; one for the same character held elsewhere
        // would stay.
        if (it != glyphs.end() && it->second.page == page)
        {
            glyphs.erase(it);
        }
    }
    // The texture and its old texels are kept. They need no clearing, because CopyToPage writes
    // each slot in full, border included.
    p.characters.clear();
    p.shelfTop = 0;
    p.shelfHeight = 0;
    p.penX = 0;
}

void kxTrueTypeFont::CopyToPage(Page& page, const kxGlyphImage& image, const kxGlyph& glyph, std::int32_t x,
                                std::int32_t y, std::int32_t w, std::int32_t h)
{
    const Rect slot{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w), static_cast<float>(y + h)};
    const kxLockedLevel locked = page.texture->LockLevel(slot, 0);
    if (locked.bits == nullptr)
    {
        return;
    }
    // The border all round stays transparent; inside it the image's pixels of the glyph's rectangle.
    const auto left = static_cast<std::int32_t>(std::floor(glyph.left)) - 1;
    // One row above the glyph, so that slot row 0 is the border and slot row 1 reads the glyph's
    // first row. For top 0 this is -1, which the range test below turns into transparent pixels.
    const auto top = static_cast<std::int32_t>(std::floor(glyph.top)) - 1;
    for (std::int32_t row = 0; row < h; ++row)
    {
        // The pitch is in bytes, so the row is stepped to on a byte pointer before the cast to
        // texels.
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.bits) +
                                                     static_cast<std::size_t>(row) * locked.pitch);
        const std::int32_t iy = top + row;
        const bool rowInside = row > 0 && row < h - 1 && iy >= 0 && iy < image.height;
        for (std::int32_t col = 0; col < w; ++col)
        {
            const std::int32_t ix = left + col;
            out[col] = rowInside && col > 0 && col < w - 1 && ix >= 0 && ix < image.width
                           ? image.pixels[static_cast<std::size_t>(iy) * image.width + ix]
                           : 0u;
        }
    }
    page.texture->UnlockLevel(0);
}

// Keeps one face open and makes another only when the name, size or weight differs from the last
// request. The font owns the result, which is valid until a call replaces it. A face that failed
// to open is tried again on the next call.
platform::FontFace* kxTrueTypeFont::OpenFace(std::int32_t emPixels)
{
    if (openFace == nullptr || openName != face || openPixels != emPixels || openBold != bold)
    {
        openFace = platform::FontFace::Create(emPixels, bold ? 700 : 400, face);
        openName = face;
        openPixels = emPixels;
        openBold = bold;
    }
    return openFace.get();
}

// Lays the characters out in rows on the shared canvas and returns pixels with glyph rectangles in
// image coordinates; the glyph list is empty on failure. It also sets the font's spacing and
// spacingY, even when no character turns out to be drawable.
kxGlyphImage kxTrueTypeFont::RenderImage(const std::u16string& characters, bool outlineSpacing)
{
    kxGlyphImage image;
    const std::int32_t emPixels = MulDiv(size, kPixelsPerInch, 72);
    platform::FontFace* fontFace = OpenFace(emPixels);
    if (fontFace == nullptr)
    {
        LogWarning(gLog, "kxTrueTypeFont: no face for \"%s\"", face.c_str());
        return image;
    }
    platform::GlyphCanvas& canvas = Canvas();
    canvas.Clear();

    const float pad = outlineSpacing ? outlineWidth : 0.0f;
    spacing = pad;
    spacingY = pad;
    float x = outlineWidth;
    float y = outlineWidth;
    float rowHeight = 0.0f;
    for (char16_t c : characters)
    {
        const platform::TextExtent extent = fontFace->Extent(c);
        if (extent.cx == 0 && extent.cy == 0)
        {
            // Such a character gets no entry, which is how callers learn that it cannot be
            // rendered.
            continue;
        }
        const auto cx = static_cast<float>(extent.cx);
        const auto cy = static_cast<float>(extent.cy);
        // Wraps before the glyph, its padding and two spare pixels would touch the right edge. On
        // a canvas 2048 wide, x = 2030 with a width of 20 and a pad of 2 gives 2054, so the glyph
        // starts a new row.
        if (x + cx + pad + 2.0f >= static_cast<float>(kCanvasSize))
        {
            x = pad;
            y = y + cy + 4.0f + pad;
        }
        fontFace->Draw(canvas, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), c);
        kxGlyph glyph;
        glyph.left = x - pad;
        glyph.top = y - pad;
        glyph.right = glyph.left + cx + 2.0f * pad;
        glyph.bottom = glyph.top + cy + 2.0f * pad;
        glyph.advance = cx;
        image.glyphs.emplace_back(c, glyph);
        rowHeight = cy;
        // Leaves four clear pixels between rectangles, so that blur from one glyph has room before
        // the next. A character 10 wide with pad 2 has a rectangle of 14 and moves x on by 18.
        x += (glyph.right - glyph.left) + 4.0f;
    }
    if (image.glyphs.empty())
    {
        return image;
    }

    const float lastBottom = y + rowHeight + outlineWidth;
    std::int32_t height = kCanvasSize;
    // Halves the height while the text still ends above the middle. From 2048, a bottom of 30
    // comes down to 32, but a bottom of 32 stops at 64, because the comparison is strict.
    while (lastBottom < static_cast<float>(height / 2))
    {
        height /= 2;
    }
    image.height = height;

    // Only as wide as the ink and the glyphs reach, and what blurring and outlining spread from them (a
    // pass moves ink a few pixels at most), with empty columns to spare: every pixel comes out as it would
    // in full rows, and a batch of one costs a few of them rather than 2048.
    std::int32_t reach = static_cast<std::int32_t>(std::ceil(outlineWidth)) + 2;
    // Eight columns for each blur pass begun: blur 1.5 runs twice and adds 16, which with an
    // outline width of 2 makes a reach of 20.
    for (float left = blur; left > 0.0f; left -= 1.0f)
    {
        reach += 8;
    }
    std::int32_t rightmost = 0;
    for (const auto& entry : image.glyphs)
    {
        rightmost = std::max(rightmost, static_cast<std::int32_t>(std::ceil(entry.second.right)));
    }
    // Ink can overhang its rectangle on the right, so each row is searched from the canvas edge
    // back to the widest column found so far.
    for (std::int32_t row = 0; row < height && rightmost < kCanvasSize; ++row)
    {
        const std::uint8_t* coverage = canvas.Row(row);
        for (std::int32_t col = kCanvasSize - 1; col >= rightmost; --col)
        {
            if (coverage[col] != 0)
            {
                rightmost = col + 1;
                break;
            }
        }
    }
    const std::int32_t width = std::min(kCanvasSize, rightmost + reach);
    image.width = width;

    // Clear pixels get the text colour as well. Blurring changes only alpha, so a pixel it makes
    // visible must already hold the right colour.
    const std::uint32_t rgb = PackColour(colour1, 0);
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::int32_t row = 0; row < height; ++row)
    {
        const std::uint8_t* coverage = canvas.Row(row);
        std::uint32_t* out = image.pixels.data() + static_cast<std::size_t>(row) * width;
        for (std::int32_t col = 0; col < width; ++col)
        {
            out[col] = rgb | (static_cast<std::uint32_t>(coverage[col]) << 24);
        }
    }

    // Must run before the outline, which turns soft alpha into opaque blended colour and would
    // leave no soft ink edge to blur.
    BlurGlyphAlpha(image.pixels, width, height, blur);
    if (outlineWidth != 0.0f)
    {
        OutlineGlyphs(image.pixels, width, height, outlineWidth, colour1, colour2);
    }

    // The texture covers every pixel with alpha and every glyph rectangle, so that no rectangle reaches
    // past the texture's edge and samples from the other side.
    std::int32_t usedWidth = 0;
    std::int32_t usedHeight = 0;
    for (std::int32_t row = 0; row < height; ++row)
    {
        const std::uint32_t* line = image.pixels.data() + static_cast<std::size_t>(row) * width;
        for (std::int32_t col = width - 1; col >= 0; --col)
        {
            // The first hit from the right is the row's last visible pixel. Rows are taken
            // downwards, so the final assignment of usedHeight belongs to the lowest row with ink.
            if ((line[col] >> 24) != 0)
            {
                usedWidth = std::max(usedWidth, col + 1);
                usedHeight = row + 1;
                break;
            }
        }
    }
    for (const auto& entry : image.glyphs)
    {
        usedWidth = std::max(usedWidth, static_cast<std::int32_t>(std::ceil(entry.second.right)));
        usedHeight = std::max(usedHeight, static_cast<std::int32_t>(std::ceil(entry.second.bottom)));
    }
    // At least one pixel each way, so a texture of size zero is not requested, and no more than
    // the buffer holds.
    image.usedWidth = std::clamp(usedWidth, 1, width);
    image.usedHeight = std::clamp(usedHeight, 1, height);
    return image;
}

// Each pass mixes a pixel's alpha with its four neighbours and leaves the colour alone. Whole
// units of blur are full passes and the rest a weaker one: 1.5 gives two passes with weights 1 and
// 0.5, while 0 gives none.
void BlurGlyphAlpha(std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height, float blur)
{
    const auto passes = static_cast<std::int32_t>(blur + 0.99f);
    float left = blur;
    for (std::int32_t pass = 0; pass < passes; ++pass)
    {
        const float w = std::min(left, 1.0f);
        left -= w;
        // The sum of the weights, so an evenly covered area keeps its alpha. At weight 1 a lone
        // pixel of alpha 255 gives 51 to the clear pixel on its left.
        const float divisor = 1.0f + 4.0f * w;
        // In place, row by row: the neighbours above and to the left are already this pass's values.
        for (std::int32_t y = 0; y < height; ++y)
        {
            std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * width;
            // At the edges a pixel stands in for its missing neighbour, which keeps reads inside
            // the buffer and does not darken the border.
            const std::uint32_t* up = pixels.data() + static_cast<std::size_t>(y > 0 ? y - 1 : y) * width;
            const std::uint32_t* down =
                pixels.data() + static_cast<std::size_t>(y + 1 < height ? y + 1 : y) * width;
            for (std::int32_t x = 0; x < width; ++x)
            {
                const std::uint32_t sum = (row[x > 0 ? x - 1 : x] >> 24) +
                                          (row[x + 1 < width ? x + 1 : x] >> 24) + (up[x] >> 24) +
                                          (down[x] >> 24);
                const std::uint32_t alpha = row[x] >> 24;
                const auto blurred = static_cast<std::uint32_t>(
                    (static_cast<float>(alpha) + w * static_cast<float>(sum)) / divisor);
                row[x] = (row[x] & 0x00FFFFFFu) | (std::min<std::uint32_t>(blurred, 255) << 24);
            }
        }
    }
}

// Reads the whole file into memory and hands it to the platform's font code. Each of the three
// failures is logged with its own message and returns false, so the caller can go on without the
// font.
bool AddFontFile(const std::u16string& path)
{
    // Through the engine's file system, so a font shipped in "Data.KXP" counts as well as a loose one.
    const std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(path);
    if (!stream->Exists())
    {
        LogMessage(gLog, "kxFont: %s not found", path.c_str());
        return false;
    }
    // Font files run to a few megabytes; a larger size is a damaged header, not worth the memory.
    constexpr std::int32_t kLargestFontFile = 64 << 20;
    std::vector<std::uint8_t> bytes;
    if (!stream->ReadWhole(bytes, kLargestFontFile, "font"))
    {
        LogMessage(gLog, "kxFont: %s cannot be read", path.c_str());
        return false;
    }
    // The bytes are moved into the call and must not be used afterwards. The platform:: prefix
    // matters, since this function has the same name.
    if (!platform::AddFontFile(std::move(bytes), platform::Utf8FromUtf16(path)))
    {
        LogMessage(gLog, "kxFont: %s is not a font file", path.c_str());
        return false;
    }
    return true;
}
