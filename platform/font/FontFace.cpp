/*
 * Opens a font by family name and draws single characters from it into an 8-bit canvas.
 * AddFontFile puts in-memory faces on a global list; Create tries that list, then fontconfig, then
 * fixed files, and keeps the first face that opens and takes the size. Extent and Draw both go
 * through Load, which fills the face's one glyph slot, so their cell sizes agree. The face list
 * has no lock, so it must not change while another thread creates a font.
 */
#include "platform/font/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"

namespace platform
{

namespace
{

// What GDI would pick when nothing else answers: the faces fonts-dejavu-core installs.
constexpr const char* kFallbackRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFallbackBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct RegisteredFace
{
    std::string family;
    bool bold = false;
    std::string name;
    FontBytes bytes;
    FT_Long index = 0;
};

FT_Library Library()
{
    // Kept for the program's life, like the GDI objects it stands in for.
    static FT_Library library = []
    {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0)
        {
            lib = nullptr;
        }
        // A failed start is kept as null and not tried again; AddFontFile and Create then report
        // failure.
        return lib;
    }();
    return library;
}

std::vector<RegisteredFace>& Registered()
{
    static std::vector<RegisteredFace> faces;
    return faces;
}

// Folds ASCII a to z only: "Sans" equals "SANS", while accented letters must match byte for byte.
bool SameFamily(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        const unsigned char ux = (x >= 'a' && x <= 'z') ? static_cast<unsigned char>(x - 32) : x;
        const unsigned char uy = (y >= 'a' && y <= 'z') ? static_cast<unsigned char>(y - 32) : y;
        if (ux != uy)
        {
            return false;
        }
    }
    return true;
}

// A face in a file, or in registered bytes when `bytes` is set (`path` then names them).
struct FaceChoice
{
    std::string path;
    FT_Long index = 0;
    FontBytes bytes;
};

FT_Error OpenFace(FT_Library library, const FaceChoice& choice, FT_Face* face)
{
    if (choice.bytes != nullptr)
    {
        return FT_New_Memory_Face(library, choice.bytes->data(), static_cast<FT_Long>(choice.bytes->size()),
                                  choice.index, face);
    }
    return FT_New_Face(library, choice.path.c_str(), choice.index, face);
}

bool FindRegistered(const std::string& family, bool bold, FaceChoice& choice)
{
    const RegisteredFace* best = nullptr;
    for (const RegisteredFace& face : Registered())
    {
        // The first face of the family is taken, then replaced by the first whose weight matches,
        // if there is one. A bold request that finds just a regular face gets that face, and
        // Create emboldens it.
        if (SameFamily(face.family, family) && (best == nullptr || (face.bold == bold && best->bold != bold)))
        {
            best = &face;
        }
    }
    if (best == nullptr)
    {
        return false;
    }
    choice = {best->name, best->index, best->bytes};
    return true;
}

bool FindSystem(const std::string& family, bool bold, FaceChoice& choice)
{
    static const bool ready = FcInit() == FcTrue;
    if (!ready)
    {
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
    {
        return false;
    }
    if (!family.empty())
    {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions first: they apply the configured aliases and fill in
    // defaults. It returns the nearest font, perhaps of another family, so this step can succeed
    // for a name that is not installed.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    if (match != nullptr)
    {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
        {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            // file points into match, so the path is copied into choice before the pattern is
            // destroyed.
            choice = {reinterpret_cast<const char*>(file), index, nullptr};
            found = true;
        }
        FcPatternDestroy(match);
    }
    return found;
}

std::int32_t ScaleFontUnits(std::int32_t units, std::int32_t emPixels, std::int32_t unitsPerEm)
{
    if (unitsPerEm <= 0)
    {
        return 0;
    }
    // Adding half the em rounds to nearest, in 64 bits so the product cannot overflow: 1901 units
    // at 16 pixels and 2048 per em give 31440 / 2048 = 15.
    return static_cast<std::int32_t>((static_cast<std::int64_t>(units) * emPixels + unitsPerEm / 2) /
                                     unitsPerEm);
}

} // namespace

bool AddFontFile(std::vector<std::uint8_t> bytes, const std::string& name)
{
    FT_Library library = Library();
    if (library == nullptr || bytes.empty())
    {
        return false;
    }
    // FreeType reads the bytes for as long as a face made from them lives.
    const FaceChoice file{name, -1, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))};
    // Index -1 asks FreeType just to check the format and report num_faces, since a collection
    // holds several.
    FT_Face probe = nullptr;
    if (OpenFace(library, file, &probe) != 0)
    {
        return false;
    }
    const FT_Long count = probe->num_faces;
    FT_Done_Face(probe);
    bool any = false;
    for (FT_Long i = 0; i < count; ++i)
    {
        FT_Face face = nullptr;
        if (OpenFace(library, FaceChoice{name, i, file.bytes}, &face) != 0)
        {
            continue;
        }
        // A face needs a name to be found by and outlines to scale to a requested size. One such
        // face is enough for a true result; the others are skipped.
        if (face->family_name != nullptr && FT_IS_SCALABLE(face))
        {
            Registered().push_back(
                {face->family_name, (face->style_flags & FT_STYLE_FLAG_BOLD) != 0, name, file.bytes, i});
            any = true;
        }
        FT_Done_Face(face);
    }
    return any;
}

void ClearRegisteredFonts()
{
    // Fonts already created keep working, because Impl holds its own reference to the bytes.
    Registered().clear();
}

GlyphCanvas::GlyphCanvas(std::int32_t canvasWidth, std::int32_t canvasHeight)
    : width(canvasWidth), height(canvasHeight),
      pixels(static_cast<std::size_t>(canvasWidth) * canvasHeight, 0)
{
}

void GlyphCanvas::Clear()
{
    // Clears just the first drawnRows rows, so that count must cover every row with non-zero
    // pixels.
    std::fill_n(pixels.begin(), static_cast<std::size_t>(drawnRows) * width, std::uint8_t{0});
    drawnRows = 0;
}

struct FontFace::Impl
{
    FT_Face face = nullptr;
    FontBytes bytes; // a registered font's bytes, kept while the face reads them
    // The body runs before the members are destroyed, so the face is closed while bytes still
    // exists.
    ~Impl()
    {
        if (face != nullptr)
        {
            FT_Done_Face(face);
        }
    }
};

// Defined here because deleting Impl needs its complete type.
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Create(std::int32_t emPixels, std::int32_t weight,
                                           const std::u16string& family)
{
    FT_Library library = Library();
    if (library == nullptr || emPixels <= 0)
    {
        return nullptr;
    }
    const bool bold = weight >= 600;
    const std::string name = Utf8FromUtf16(family);

    std::vector<FaceChoice> candidates;
    FaceChoice choice;
    if (FindRegistered(name, bold, choice))
    {
        candidates.push_back(choice);
    }
    if (FindSystem(name, bold, choice))
    {
        candidates.push_back(choice);
    }
    candidates.push_back({bold ? kFallbackBold : kFallbackRegular, 0, nullptr});
    // Serves bold requests too: if the bold file cannot be used, the regular one is taken and
    // emboldened.
    candidates.push_back({kFallbackRegular, 0, nullptr});

    std::unique_ptr<FontFace> font(new FontFace());
    font->impl = std::make_unique<Impl>();
    for (const FaceChoice& candidate : candidates)
    {
        FT_Face face = nullptr;
        if (OpenFace(library, candidate, &face) != 0)
        {
            continue;
        }
        // Width 0 means the same as the height. A face that cannot take the size is closed here,
        // since Impl does not own it yet.
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(emPixels)) != 0)
        {
            FT_Done_Face(face);
            continue;
        }
        font->impl->face = face;
        font->impl->bytes = candidate.bytes;
        font->filePath = candidate.path;
        break;
    }
    FT_Face face = font->impl->face;
    if (face == nullptr)
    {
        return nullptr;
    }
    font->familyName = face->family_name != nullptr ? face->family_name : "";
    // Synthetic bold is kept for faces without a bold style of their own; a real bold face would
    // otherwise be thickened twice.
    font->embolden = bold && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;

    // GDI's cell is the Windows ascent plus descent of the OS/2 table.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF; a zero sum would give a cell
    // without height.
    if (os2 != nullptr && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0)
    {
        font->ascent = ScaleFontUnits(os2->usWinAscent, emPixels, face->units_per_EM);
        font->descent = ScaleFontUnits(os2->usWinDescent, emPixels, face->units_per_EM);
    }
    else
    {
        // These metrics are in 1/64 pixel and rounded up: 833 gives 896 >> 6 = 14. The descender
        // is negative below the baseline, hence the sign change.
        font->ascent = static_cast<std::int32_t>((face->size->metrics.ascender + 63) >> 6);
        font->descent = static_cast<std::int32_t>((-face->size->metrics.descender + 63) >> 6);
    }
    return font;
}

bool FontFace::Load(char16_t c)
{
    FT_Face face = impl->face;
    // A character the font lacks loads glyph 0, the missing-glyph shape, rather than failing.
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0)
    {
        return false;
    }
    // Done before callers read advance.x, since emboldening can widen it.
    if (embolden && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        FT_GlyphSlot_Embolden(face->glyph);
    }
    return true;
}

TextExtent FontFace::Extent(char16_t c)
{
    if (!Load(c))
    {
        return {};
    }
    const FT_Pos advance = impl->face->glyph->advance.x;
    // The advance is in 1/64 pixel, rounded to nearest: 600 gives 632 >> 6 = 9.
    return {static_cast<std::int32_t>((advance + 32) >> 6), ascent + descent};
}

bool FontFace::Draw(GlyphCanvas& canvas, std::int32_t x, std::int32_t y, char16_t c)
{
    if (!Load(c))
    {
        return false;
    }
    FT_GlyphSlot slot = impl->face->glyph;
    const std::int32_t cx = static_cast<std::int32_t>((slot->advance.x + 32) >> 6);
    const std::int32_t cy = ascent + descent;

    // Opaque drawing: the cell is filled with the (black) background first.
    const std::int32_t cellLeft = std::max(x, 0);
    const std::int32_t cellRight = std::min(x + cx, canvas.Width());
    for (std::int32_t row = std::max(y, 0); row < std::min(y + cy, canvas.Height()); ++row)
    {
        // A cell wholly beside the canvas can put the right edge below the left, and the cast to
        // size_t would turn that negative difference into a huge count.
        if (cellRight > cellLeft)
        {
            std::memset(canvas.Row(row) + cellLeft, 0, static_cast<std::size_t>(cellRight - cellLeft));
        }
    }

    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
    {
        return false;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        return true;
    }
    const std::int32_t left = x + slot->bitmap_left;
    // bitmap_top counts up from the baseline, which lies ascent rows below y: y 0, ascent 15 and
    // bitmap_top 11 put the first row at 4.
    const std::int32_t top = y + ascent - slot->bitmap_top;
    const std::int32_t pitch = bitmap.pitch;
    for (std::int32_t row = 0; row < static_cast<std::int32_t>(bitmap.rows); ++row)
    {
        const std::int32_t cy2 = top + row;
        if (cy2 < 0 || cy2 >= canvas.Height())
        {
            continue;
        }
        // A negative pitch means the bottom row comes first in memory: with 10 rows, row 0 is read
        // from memory row 9.
        const unsigned char* source =
            pitch >= 0
                ? bitmap.buffer + static_cast<std::ptrdiff_t>(row) * pitch
                : bitmap.buffer +
                      static_cast<std::ptrdiff_t>(static_cast<std::int32_t>(bitmap.rows) - 1 - row) * -pitch;
        std::uint8_t* target = canvas.Row(cy2);
        canvas.MarkDrawn(cy2 + 1);
        for (std::int32_t col = 0; col < static_cast<std::int32_t>(bitmap.width); ++col)
        {
            const std::int32_t cx2 = left + col;
            if (cx2 >= 0 && cx2 < canvas.Width())
            {
                // A glyph may reach past its own cell onto a neighbour drawn earlier; the larger
                // value keeps both visible.
                target[cx2] = std::max(target[cx2], static_cast<std::uint8_t>(source[col]));
            }
        }
    }
    return true;
}

} // namespace platform
