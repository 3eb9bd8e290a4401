/*
 * Checks the reading of KXL language tables and the parsing of their text source. Most tests build
 * a table in memory with the writer, sometimes patch its bytes, then read it back into a
 * key-to-text map that the caller owns and may have filled beforehand. A failed read shows in
 * three places: the language is named "None", the map keeps what it had, and one line is logged.
 */
#include <gtest/gtest.h>

#include "engine/core/Stream.h"
#include "engine/files/Language.h"
#include "support/LogCapture.h"
#include "tools/language/LanguageWriter.h"

namespace
{

// Uses EXPECT because gtest's ASSERT macros need a function that returns void; after a failed
// write the bytes are still returned.
std::vector<std::uint8_t> Table(const std::vector<kxLanguageEntry>& entries, std::int32_t format)
{
    kxMemoryOutputStream out;
    EXPECT_TRUE(WriteLanguage(out, entries, format));
    return out.Bytes();
}

kxLanguage ReadTable(const std::vector<std::uint8_t>& bytes, kxIdNameMap& map)
{
    kxMemoryStream stream(u"Misc\\Test.KXL", bytes);
    return kxLanguage::Read(stream, &map);
}

class LanguageFormats : public ::testing::TestWithParam<std::int32_t>
{
};

TEST_P(LanguageFormats, WriterAndReaderRoundTrip)
{
    // The last text needs its explicit length of 12, since the embedded NUL would otherwise end
    // it. Its trailing spaces and NUL are gone after reading, which leaves "trailing".
    const std::vector<kxLanguageEntry> entries = {
        {1, u"Start"}, {-7, u"Caf\u00e9 ^1red^7"}, {555662, u"DejaVu Sans"}, {42, u""}, {3, std::u16string(u"trailing  \0 ", 12)}};
    const std::vector<std::uint8_t> bytes = Table(entries, GetParam());
    // The texts are not stored as they read.
    const std::string raw(bytes.begin(), bytes.end());
    EXPECT_EQ(raw.find("Start"), std::string::npos);

    kxIdNameMap map;
    const kxLanguage language = ReadTable(bytes, map);
    EXPECT_EQ(language.name, u"Misc\\Test.KXL");
    EXPECT_EQ(map, (kxIdNameMap{{1, u"Start"}, {-7, u"Caf\u00e9 ^1red^7"}, {555662, u"DejaVu Sans"}, {42, u""},
                                {3, u"trailing"}}));
    EXPECT_TRUE(language.extraCharacters.empty());
}

INSTANTIATE_TEST_SUITE_P(Language, LanguageFormats, ::testing::Values(0, 1));

TEST(Language, WideTablesCollectCharactersBeyondLatin1)
{
    // U+0410 is in both texts but is collected once; U+00E9 and "x" lie within Latin-1 and are
    // left out.
    const std::vector<kxLanguageEntry> entries = {{1, u"\u0410\u00e9"}, {2, u"x\u0410\u4e2d"}};
    kxIdNameMap map;
    const kxLanguage language = ReadTable(Table(entries, 1), map);
    EXPECT_EQ(language.extraCharacters, u"\u0410\u4e2d");
    EXPECT_EQ(map[2], u"x\u0410\u4e2d");
}

TEST(Language, LoadingKeepsKeysAlreadyPresent)
{
    kxIdNameMap map{{1, u"earlier"}};
    ReadTable(Table({{1, u"later"}, {2, u"new"}, {2, u"second"}}, 1), map);
    // The first text for a key wins, both against the map's earlier content (key 1) and within one
    // table (key 2).
    EXPECT_EQ(map, (kxIdNameMap{{1, u"earlier"}, {2, u"new"}}));
}

TEST(Language, MissingKeyIsReportedOnceAndShowsItsNumber)
{
    kxIdNameMap map;
    kxLanguage language(&map);
    LogCapture log(2);
    // The key is 57, not 157: it stands between the codes ^1 and ^7.
    EXPECT_EQ(*language.GetText(57), u"Undefined key ^157^7");
    EXPECT_EQ(*language.GetText(57), u"Undefined key ^157^7");
    EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"kxEngine: Requested key 57 is not in language"}));
}

TEST(Language, WrongMagicStopsAtTheFirstByteThatDiffers)
{
    kxIdNameMap map{{1, u"kept"}};
    LogCapture log(0);
    kxMemoryStream stream(u"Misc\\Bad.KXL", std::vector<std::uint8_t>{'X', 'X', '2', 0, 0});
    const kxLanguage language = kxLanguage::Read(stream, &map);
    EXPECT_EQ(stream.Tell(), 1);
    EXPECT_EQ(language.name, u"None");
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"Misc\\Bad.KXL is NOT a KXL File"}));
}

TEST(Language, AMissingTableIsNamed)
{
    LogCapture log(0);
    const kxLanguage language = kxLanguage::Load(u"Misc\\Missing.KXL", nullptr);
    EXPECT_EQ(language.name, u"None");
    EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"Misc\\Missing.KXL not found"}));
}

TEST(Language, DamagedTablesChangeNothing)
{
    const std::vector<std::uint8_t> good = Table({{1, u"one"}, {2, u"two"}}, 1);
    std::vector<std::vector<std::uint8_t>> damaged;
    damaged.emplace_back(good.begin(), good.end() - 1); // the last text ends early
    // The count fills bytes 15 to 18, low byte first, so 17 bytes keep only half of it.
    damaged.emplace_back(good.begin(), good.begin() + 17); // the count is cut
    std::vector<std::uint8_t> lying = good;
    lying[15] = 0xFF; // 2147483647 entries of at least 8 bytes each
    lying[16] = 0xFF;
    lying[17] = 0xFF;
    lying[18] = 0x7F;
    damaged.push_back(lying);
    std::vector<std::uint8_t> negative = good;
    // Setting the top bit turns the count of 2 into 0x80000002, which is -2147483646 when signed.
    negative[18] = 0x80;
    damaged.push_back(negative);

    for (const auto& bytes : damaged)
    {
        kxIdNameMap map{{9, u"kept"}};
        LogCapture log(0);
        const kxLanguage language = ReadTable(bytes, map);
        // Key 1 is whole in the first damaged table, yet it must not reach the map either.
        EXPECT_EQ(map, (kxIdNameMap{{9, u"kept"}}));
        EXPECT_EQ(language.name, u"None");
        EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"Misc\\Test.KXL is a damaged KXL File"}));
    }
}

TEST(Language, UnknownFormatReadsNoEntries)
{
    std::vector<std::uint8_t> bytes = Table({{1, u"one"}}, 1);
    // Byte 11 is the low byte of the format; 0 and 1 are the formats that round-trip above.
    bytes[11] = 2;
    kxIdNameMap map;
    ReadTable(bytes, map);
    EXPECT_TRUE(map.empty());
}

TEST(Language, SourceParsing)
{
    std::vector<kxLanguageEntry> entries;
    std::string error;
    // A real tab ends the key, while a written \t or \n becomes its character. An unknown escape
    // such as \x stays as it is, the carriage return is dropped, and the last line needs no
    // newline.
    ASSERT_TRUE(ParseLanguageSource("# comment\n\n10\tTen\\tcols\r\n-3\tline\\nbreak \\\\ \\x\n11\t\xC3\xA9", entries, error));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, 10);
    EXPECT_EQ(entries[0].text, u"Ten\tcols");
    EXPECT_EQ(entries[1].key, -3);
    EXPECT_EQ(entries[1].text, u"line\nbreak \\ \\x");
    EXPECT_EQ(entries[2].text, u"\u00e9");

    for (const char* bad : {"12 no tab", "x\ttext", "12x\ttext", "\ttext"})
    {
        entries.clear();
        EXPECT_FALSE(ParseLanguageSource(bad, entries, error)) << bad;
        // Searching backwards from position 0 can only match a prefix.
        EXPECT_EQ(error.rfind("line 1:", 0), 0u);
    }
}

} // namespace
