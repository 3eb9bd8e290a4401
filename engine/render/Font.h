#pragma once
// Bitmap fonts for text on screen. kxFont is the glyph store: character -> glyph (texture, rectangle in
// it, advance), the textures it made, and the measuring of text that carries colour codes ("^" and a
// character select a colour and take no room; "^^" is one caret). kxTrueTypeFont fills it: each batch of
// characters is rasterised from a TrueType face into one large coverage bitmap, optionally softened and
// outlined in a second colour, and uploaded as one texture.
//
// A character asked for and missing (any text a player types) is rendered on demand into a bounded cache:
// glyphs are packed into a few atlas pages per font and the page used least recently is emptied when they
// are full. Only a few new glyphs are rendered in one frame of the video device, across all fonts; a
// character past that budget is measured at once and drawn from a later frame on. So text of characters
// never seen before costs what ordinary text costs, however much of it comes.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/maths/Maths.h"

class kxTexture;
class kxVideo;
namespace platform
{
class FontFace;
}

struct kxGlyph
{
    // Holds the glyph; owned by the font's texture list. Null when the font had no video device to upload
    // to: the metrics still hold, there is nothing to draw.
    kxTexture* texture = nullptr;
    // Pixels in the texture.
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float advance = 0.0f;
    // The cache page of a glyph rendered on demand; -1 for a glyph of a batch.
    std::int32_t page = -1;
};

class kxFont
{
public:
    kxFont() = default;
    // Deletes every texture the font made.
    virtual ~kxFont();
    kxFont(const kxFont&) = delete;
    kxFont& operator=(const kxFont&) = delete;

    virtual void AddGlyphs(const std::u16string& characters) = 0;

    // A missing character is rendered first; one that still has no glyph gives an empty rectangle,
    // advance 0 and no texture.
    void GetGlyph(char16_t c, Rect& rect, float& advance, kxTexture*& texture);
    // The stored glyph, rendering a missing character first; null when it still has none.
    const kxGlyph* FindGlyph(char16_t c);
    float GetAdvance(char16_t c);
    // Width of text[first, first + count) without its colour codes, less the spacing once.
    float MeasureText(const std::u16string& text, std::int32_t first, std::int32_t count);
    float MeasureString(const std::u16string& text);
    // Pixel height of a line of text: the height of "A" without the outline room; what the console spaces
    // its lines by and the menus size their items by.
    float GetHeight();
    // Index of the first character whose advance uses up `width` (plus the spacing); first + count when
    // the range fits.
    std::int32_t FindCharAtWidth(const std::u16string& text, float width, std::int32_t first,
                                 std::int32_t count);

    std::unordered_map<char16_t, kxGlyph> glyphs;
    std::u16string face;
    std::int32_t size = 0;
    bool bold = false;
    // Room around each glyph for its outline: subtracted once from measured widths; the overlay starts
    // the pen left by `spacing` and up by `spacingY`.
    float spacing = 0.0f;
    float spacingY = 0.0f;
    std::vector<kxTexture*> textures;
    // The device the glyph textures are made on; null makes fonts that only measure.
    kxVideo* video = nullptr;

protected:
    // A character the map does not hold: the default renders it as a batch of its own and looks again.
    virtual const kxGlyph* FindMissing(char16_t c);

    // When each cache page was last drawn from, counted in lookups (kxTrueTypeFont's cache).
    std::vector<std::uint64_t> pageUse;
    std::uint64_t lookups = 0;
};

// One batch rasterised into memory, before it becomes a texture: 2048 x `height` pixels, 32 bits each
// with bytes blue, green, red, alpha; the glyphs' rectangles in it (textures still null).
struct kxGlyphImage
{
    static constexpr std::int32_t kWidth = 2048;

    // Pixels a row: kWidth, less for a batch of one (whose pixels to the right would stay empty).
    std::int32_t width = kWidth;
    std::int32_t height = 0;
    // The texture size: covers every pixel with alpha and every glyph rectangle.
    std::int32_t usedWidth = 0;
    std::int32_t usedHeight = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<std::pair<char16_t, kxGlyph>> glyphs;
};

class kxTrueTypeFont : public kxFont
{
public:
    // The on-demand cache: pages of kPageSize pixels square, at most kMaxPages a font; new glyphs rendered
    // in one frame of the video device, all fonts together; characters measured and waiting for their turn,
    // and characters known to have no glyph, kept at most (past that they are forgotten and measured again).
    static constexpr std::int32_t kPageSize = 256;
    static constexpr std::int32_t kMaxPages = 8;
    static constexpr std::int32_t kNewGlyphsPerFrame = 16;
    static constexpr std::size_t kMaxRemembered = 4096;

    // Character sets for CreateWithRanges, appended in bit order.
    static constexpr std::int32_t kLowerCase = 1;
    static constexpr std::int32_t kUpperCase = 2;
    static constexpr std::int32_t kDigits = 4;
    static constexpr std::int32_t kPunctuation = 8;
    static constexpr std::int32_t kExtended = 16;

    // Glyph textures are made on `video`; without one the font measures but has nothing to draw.
    static std::unique_ptr<kxTrueTypeFont> Create(kxVideo* video, const std::u16string& characters,
                                                  const std::u16string& face, std::int32_t size, bool bold,
                                                  float blur, float outlineWidth, const Colour& colour1,
                                                  const Colour& colour2);
    // Blur 1.0 and exactly the characters of the text, rendered without outline spacing.
    static std::unique_ptr<kxTrueTypeFont> CreateForText(kxVideo* video, const std::u16string& text,
                                                         const std::u16string& face, std::int32_t size,
                                                         bool bold, float outlineWidth, const Colour& colour1,
                                                         const Colour& colour2);
    static std::unique_ptr<kxTrueTypeFont> CreateWithRanges(kxVideo* video, std::int32_t setFlags,
                                                            const std::u16string& face,
                                                            std::int32_t size, bool bold, float blur,
                                                            float outlineWidth, const Colour& colour1,
                                                            const Colour& colour2);
    static std::u16string RangeCharacters(std::int32_t setFlags);

    kxTrueTypeFont();
    ~kxTrueTypeFont() override;

    // With outline spacing.
    void AddGlyphs(const std::u16string& characters) override;

    // Rasterises a batch into memory and sets the spacing; used by AddGlyphs and by tests.
    kxGlyphImage RenderImage(const std::u16string& characters, bool outlineSpacing);

    // Glyphs the cache holds now, and the pages it has made.
    std::size_t CachedGlyphs() const;
    std::size_t CachePages() const { return pages.size(); }

    float blur = 0.0f;
    float outlineWidth = 0.0f;
    Colour colour1{1.0f, 1.0f, 1.0f, 1.0f};
    Colour colour2{0.0f, 0.0f, 0.0f, 1.0f};

protected:
    // Renders the character into the cache within the frame's budget; past it, a glyph with its advance
    // and no texture stands in until a later frame renders it.
    const kxGlyph* FindMissing(char16_t c) override;

private:
    struct Page
    {
        // Owned through the font's texture list; null without a video device.
        kxTexture* texture = nullptr;
        // The shelf being filled: its top, its height so far, and the pen on it.
        std::int32_t shelfTop = 0;
        std::int32_t shelfHeight = 0;
        std::int32_t penX = 0;
        std::vector<char16_t> characters;
    };

    void AddBatch(const std::u16string& characters, bool outlineSpacing);
    // Finds room for a slot of w x h pixels, emptying the page used least recently when all are full;
    // false when the slot is larger than a page.
    bool PlaceSlot(std::int32_t w, std::int32_t h, std::int32_t& page, std::int32_t& x, std::int32_t& y);
    void EmptyPage(std::int32_t page);
    // Copies the glyph's rectangle of the image, with a transparent border, into the page at (x, y).
    void CopyToPage(Page& page, const kxGlyphImage& image, const kxGlyph& glyph, std::int32_t x, std::int32_t y,
                    std::int32_t w, std::int32_t h);
    // The glyph of a character measured but not rendered: its advance, its rectangle's size, no texture;
    // null when the face has nothing for it.
    const kxGlyph* Measured(char16_t c);
    // The rasteriser's face for the current face name, size and weight, opened once: characters missing
    // from the glyph sets are rendered one at a time while text is drawn.
    platform::FontFace* OpenFace(std::int32_t emPixels);

    std::unique_ptr<platform::FontFace> openFace;
    std::u16string openName;
    std::int32_t openPixels = 0;
    bool openBold = false;

    std::vector<Page> pages;
    // The page new glyphs go to.
    std::int32_t fillPage = -1;
    std::unordered_map<char16_t, kxGlyph> measured;
    std::unordered_set<char16_t> unrenderable;
};

// Softens the alpha of a 32-bit image in place: int(blur + 0.99) passes, each of weight min(left, 1).
void BlurGlyphAlpha(std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height, float blur);

// Makes a font file shipped with the game ("Fonts\HUD Font.TTF", loose or in the package) known to the
// rasteriser. False, with a log line, when the file is missing or holds no font.
bool AddFontFile(const std::u16string& path);
