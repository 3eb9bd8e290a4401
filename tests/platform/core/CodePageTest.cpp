/*
 * Checks the conversions between Windows-1252, UTF-16 and UTF-8 in both directions, including
 * input that has no valid counterpart.
 */
#include <gtest/gtest.h>

#include "platform/core/CodePage.h"

namespace
{

TEST(CodePage, Windows1252Table)
{
    struct Case
    {
        std::uint8_t byte;
        char16_t unit;
    };
    // The second row holds the bytes Windows-1252 leaves unassigned; they map to the code unit of
    // the same value.
    const Case cases[] = {{0x41, u'A'}, {0x80, 0x20AC}, {0x8A, 0x0160}, {0x9F, 0x0178},  {0xE9, 0x00E9},
                          {0x81, 0x81}, {0x8D, 0x8D},   {0x8F, 0x8F},   {0x90, 0x90},   {0x9D, 0x9D}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(platform::Cp1252ToUnicode(c.byte), c.unit) << int(c.byte);
        EXPECT_EQ(platform::UnicodeToCp1252(c.unit), c.byte) << int(c.byte);
    }
    // Every byte survives the round trip.
    for (int b = 0; b < 256; ++b)
    {
        EXPECT_EQ(platform::UnicodeToCp1252(platform::Cp1252ToUnicode(static_cast<std::uint8_t>(b))), b);
    }
    // Byte 0x80 decodes to the euro sign, so U+0080 itself has no byte and becomes '?'.
    EXPECT_EQ(platform::UnicodeToCp1252(0x0080), '?');
    EXPECT_EQ(platform::UnicodeToCp1252(0x4E2D), '?');
}

TEST(CodePage, Utf8RoundTripAndInvalidInput)
{
    // The last character needs a surrogate pair in UTF-16 and four bytes in UTF-8.
    const std::u16string text = u"Stra\u00dfe \u20ac \U0001F600";
    EXPECT_EQ(platform::Utf16FromUtf8(platform::Utf8FromUtf16(text)), text);
    EXPECT_EQ(platform::Utf8FromUtf16(u"\u00e9"), "\xC3\xA9");
    // Truncated sequences, overlong forms and lone surrogates become the replacement character.
    EXPECT_EQ(platform::Utf16FromUtf8("a\xC3"), u"a\uFFFD");
    // One replacement per rejected byte, not one per sequence.
    EXPECT_EQ(platform::Utf16FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(platform::Utf16FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(platform::Utf8FromUtf16(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
