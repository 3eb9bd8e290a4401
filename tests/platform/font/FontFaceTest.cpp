/*
 * Checks font lookup, text measurement and glyph drawing. Measurements are compared with values
 * read straight from FreeType, and lookups with the path of the file that was chosen. Registered
 * fonts are shared state that outlives a face, so the fixture clears them after each test.
 */
#include "platform/font/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{

// The tests need these files installed at exactly these paths, since FilePath() is compared with
// them as text.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberationBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
constexpr const char* kLiberationRegular = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// FreeType's own reading of one character, as the extent must report it.
struct Expected
{
    int advance = 0;
    int cell = 0;
};

// Opens the file anew with its own FreeType library, so the expected numbers do not pass through
// the code under test.
Expected ReadWithFreeType(const char* path, int emPixels, char16_t c)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, path, 0, &face);
    FT_Set_Pixel_Sizes(face, 0, emPixels);
    FT_Load_Char(face, c, FT_LOAD_DEFAULT);
    Expected expected;
    // The advance is in 1/64 pixel; adding 32 before the shift rounds to the nearest pixel: 608
    // (9.5 pixels) gives 640 >> 6 = 10.
    expected.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const int upem = face->units_per_EM;
    // Ascent and descent are rounded to pixels separately and then added. With 2048 units per em
    // and 16 pixels, an ascent of 1901 gives (30416 + 1024) / 2048 = 15.
    expected.cell =
        (os2->usWinAscent * emPixels + upem / 2) / upem + (os2->usWinDescent * emPixels + upem / 2) / upem;
    // The OS/2 table belongs to the face, so it must be read before this call.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return expected;
}

class FontFaceTest : public ::testing::Test
{
protected:
    void TearDown() override { platform::ClearRegisteredFonts(); }

    // Registers a file's bytes under its path.
    static bool AddFile(const std::string& path)
    {
        // A file that cannot be opened yields no bytes, which AddFontFile refuses, so a missing
        // font shows up as a failed ASSERT_TRUE in the tests that register it.
        std::ifstream in(path, std::ios::binary);
        return platform::AddFontFile(
            std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            path);
    }
};

TEST_F(FontFaceTest, ExtentsAreFreeTypeAdvancesAndTheWindowsCell)
{
    auto face = platform::FontFace::Create(16, 400, u"DejaVu Sans");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->FilePath(), kDejaVu);
    EXPECT_FALSE(face->Emboldened());
    for (char16_t c : std::u16string(u"AiW ^1"))
    {
        const Expected expected = ReadWithFreeType(kDejaVu, 16, c);
        const platform::TextExtent extent = face->Extent(c);
        EXPECT_EQ(extent.cx, expected.advance) << static_cast<int>(c);
        EXPECT_EQ(extent.cy, expected.cell) << static_cast<int>(c);
    }
    EXPECT_EQ(face->Ascent() + face->Descent(), ReadWithFreeType(kDejaVu, 16, u'A').cell);
}

TEST_F(FontFaceTest, RegisteredFilesWinAndPickTheAskedWeight)
{
    ASSERT_TRUE(AddFile(kLiberationRegular));
    ASSERT_TRUE(AddFile(kLiberationBold));
    // The lower-case name shows that families match without regard to case.
    auto bold = platform::FontFace::Create(16, 700, u"liberation sans");
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->FilePath(), kLiberationBold);
    EXPECT_FALSE(bold->Emboldened());
    auto regular = platform::FontFace::Create(16, 400, u"Liberation Sans");
    ASSERT_NE(regular, nullptr);
    EXPECT_EQ(regular->FilePath(), kLiberationRegular);
}

TEST_F(FontFaceTest, MissingBoldStyleIsEmboldenedAndWider)
{
    ASSERT_TRUE(AddFile(kDejaVu));
    // Only the regular DejaVu file is registered, so the bold request synthesises bold from it.
    auto bold = platform::FontFace::Create(16, 700, u"DejaVu Sans");
    auto regular = platform::FontFace::Create(16, 400, u"DejaVu Sans");
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->FilePath(), kDejaVu);
    // A registered family is used even where a real bold file might be installed on the system.
    EXPECT_TRUE(bold->Emboldened());
    EXPECT_GE(bold->Extent(u'M').cx, regular->Extent(u'M').cx);
}

TEST_F(FontFaceTest, UnknownFamilyFallsBackAndBadFilesAreRefused)
{
    auto face = platform::FontFace::Create(16, 400, u"No Such Family Anywhere");
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->FamilyName().empty());
    EXPECT_GT(face->Extent(u'A').cx, 0);

    EXPECT_FALSE(platform::AddFontFile({}, "empty"));
    // A text file is no font; if it does not exist, the empty data is refused just the same.
    EXPECT_FALSE(AddFile("/etc/hostname"));
    EXPECT_EQ(platform::FontFace::Create(0, 400, u"DejaVu Sans"), nullptr);
}

TEST_F(FontFaceTest, DrawPutsInkInTheCellAndClearsTheCellFirst)
{
    auto face = platform::FontFace::Create(16, 400, u"DejaVu Sans");
    platform::GlyphCanvas canvas(64, 64);
    // The background is 7 rather than 0, so that cleared pixels (0), ink (above 7) and untouched
    // pixels (7) can be told apart.
    for (int y = 0; y < 64; ++y)
    {
        std::fill(canvas.Row(y), canvas.Row(y) + 64, std::uint8_t{7});
    }
    const platform::TextExtent extent = face->Extent(u'.');
    // The position is the top-left corner of the cell, not the baseline.
    ASSERT_TRUE(face->Draw(canvas, 10, 20, u'.'));

    int ink = 0;
    for (int y = 20; y < 20 + extent.cy; ++y)
    {
        for (int x = 10; x < 10 + extent.cx; ++x)
        {
            const int v = canvas.Row(y)[x];
            // A value from 1 to 7 would mean that the old background was left or mixed in.
            EXPECT_TRUE(v == 0 || v > 7) << x << "," << y;
            ink += v > 7 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 0);
    // The full stop sits on the baseline: its ink is in the lower half of the cell.
    EXPECT_EQ(canvas.Row(20)[10 + extent.cx / 2], 0);
    // Outside the cell the canvas is untouched.
    EXPECT_EQ(canvas.Row(19)[12], 7);
    EXPECT_EQ(canvas.Row(25)[9], 7);

    // Drawing far outside the canvas clips instead of writing out of bounds.
    EXPECT_TRUE(face->Draw(canvas, 60, 60, u'W'));
    // This glyph lies wholly outside the canvas, and the draw still reports success.
    EXPECT_TRUE(face->Draw(canvas, -30, -30, u'W'));
}

} // namespace
