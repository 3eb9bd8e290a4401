#pragma once
// Text rasterising in place of GDI's: font files registered from their bytes (AddFontResource; the engine
// reads them through its own file system, so a font may come from a package), faces opened by
// family name with a weight and an em height in pixels (CreateFont with a negative height), the extent of
// one character (GetTextExtentPoint32) and drawing it left-top aligned into an 8-bit coverage bitmap
// (ExtTextOut, opaque, antialiased). A family nobody registered goes to fontconfig, whose best match
// stands for GDI's own choice of face. Main thread only, as GDI's shared objects were.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{

// Makes every face in the bytes of a TrueType or OpenType file known by its family name; `name` says where
// the bytes came from (FontFace::FilePath). True when at least one face could be read. Registered faces
// win over the system's faces of the same family.
bool AddFontFile(std::vector<std::uint8_t> bytes, const std::string& name);

// Forgets every registered file (tests).
void ClearRegisteredFonts();

// The memory bitmap glyphs are drawn into: one coverage byte per pixel, row 0 at the top.
class GlyphCanvas
{
public:
    GlyphCanvas(std::int32_t width, std::int32_t height);

    // Zeroes the rows drawn into since the last clear.
    void Clear();
    // Rows [0, rows) may hold coverage now.
    void MarkDrawn(std::int32_t rows) { drawnRows = std::max(drawnRows, rows); }
    std::int32_t Width() const { return width; }
    std::int32_t Height() const { return height; }
    std::uint8_t* Row(std::int32_t y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const std::uint8_t* Row(std::int32_t y) const
    {
        return pixels.data() + static_cast<std::size_t>(y) * width;
    }

private:
    std::int32_t width;
    std::int32_t height;
    std::int32_t drawnRows = 0;
    std::vector<std::uint8_t> pixels;
};

struct TextExtent
{
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

class FontFace
{
public:
    // weight: 400 normal, 700 bold (a face without a bold style is emboldened). Null only when no face at
    // all can be opened (no registered file, no fontconfig match, no fallback file).
    static std::unique_ptr<FontFace> Create(std::int32_t emPixels, std::int32_t weight,
                                            const std::u16string& family);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Advance width and cell height (ascent + descent) in whole pixels; {0, 0} for a character FreeType
    // cannot load. A character the face lacks measures as the face's missing-glyph box, as in GDI.
    TextExtent Extent(char16_t c);
    // Fills the character's cell with 0, then adds the glyph's coverage with its cell's top-left corner at
    // (x, y); ink outside the cell is drawn too, clipped to the canvas. False when nothing could be loaded.
    bool Draw(GlyphCanvas& canvas, std::int32_t x, std::int32_t y, char16_t c);

    std::int32_t Ascent() const { return ascent; }
    std::int32_t Descent() const { return descent; }
    // The family of the face actually opened, and the file it came from (for a registered font, the name it
    // was registered under).
    const std::string& FamilyName() const { return familyName; }
    const std::string& FilePath() const { return filePath; }
    bool Emboldened() const { return embolden; }

private:
    struct Impl;
    FontFace() = default;
    bool Load(char16_t c);

    std::unique_ptr<Impl> impl;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    bool embolden = false;
    std::string familyName;
    std::string filePath;
};

} // namespace platform
