/*
 * Pins down the edge results of the wide-string helpers: formatting, searching, cutting, number
 * parsing and code page conversion. The helpers report trouble through their return value: a
 * forward search that fails gives the text's length, a backward one gives -1, and a cut outside
 * the text gives an empty string.
 */
#include <gtest/gtest.h>

#include "engine/core/WideString.h"

namespace
{

TEST(WideString, FormattingIsBoundedAt1023Characters)
{
    EXPECT_EQ(FormatWide("%d", 42), u"42");
    EXPECT_EQ(FormatWide("%s=%d", u"x", 3), u"x=3");
    EXPECT_EQ(FormatWide("%s", std::u16string(1023, u'a').c_str()), std::u16string(1023, u'a'));
    // One character over the limit empties the whole result; it is not cut to 1023.
    EXPECT_EQ(FormatWide("%s", std::u16string(1024, u'a').c_str()), u"");
    EXPECT_EQ(FormatWideW(u"%s", std::u16string(2000, u'a').c_str()), u"");
    // The narrow format goes through the code page: 0xE9 is e-acute.
    EXPECT_EQ(FormatWide("caf\xE9 %d", 1), u"caf\u00e9 1");
    // The result stops at an embedded NUL.
    EXPECT_EQ(FormatWide("ab%cde", 0), u"ab");
}

TEST(WideString, Searching)
{
    const std::u16string s = u"a.b.c";
    EXPECT_EQ(FindChar(s, u'.'), 1);
    EXPECT_EQ(FindChar(s, u'.', 2), 3);
    EXPECT_EQ(FindChar(u"abc", u' '), 3);
    EXPECT_EQ(FindLastChar(s, u'.'), 3);
    EXPECT_EQ(FindLastChar(s, u'.', 2), 1);
    EXPECT_EQ(FindLastChar(s, u'x'), -1);
    // The number counts occurrences from 1, not positions: the matches start at 0, 1 and 2, so the
    // third is at 2, and asking for a fourth gives the length, 4.
    EXPECT_EQ(FindSubstring(u"aaaa", u"aa", 3), 2); // overlapping occurrences
    EXPECT_EQ(FindSubstring(u"aaaa", u"aa", 4), 4);
    EXPECT_EQ(FindSubstring(u"", u"a"), 0);
    EXPECT_EQ(FindLastSubstring(u"aaaa", u"aa"), 2);
    // Counted from the end, the third match is the one at 0.
    EXPECT_EQ(FindLastSubstring(u"aaaa", u"aa", 3), 0);
    EXPECT_EQ(FindLastSubstring(u"aaaa", u"aa", 4), -1);
    EXPECT_EQ(FindLastSubstring(u"", u""), -1);
    EXPECT_TRUE(StartsWith(u"DFS_x", u"DFS_"));
    EXPECT_TRUE(StartsWith(u"abc", u""));
    EXPECT_FALSE(StartsWith(u"ab", u"abc"));
    EXPECT_TRUE(EndsWith(u"x.KXT", u".KXT"));
    EXPECT_FALSE(EndsWith(u"KXT", u".KXT"));
    EXPECT_TRUE(Equals(u"a", u"a"));
    EXPECT_TRUE(NotEquals(u"a", u"A"));
    // The length is passed explicitly because building from the bare literal would stop at the
    // embedded NUL.
    EXPECT_EQ(LengthToNul(std::u16string(u"ab\0cd", 5)), 2);
    EXPECT_EQ(LengthToNul(u"abc"), 3);
}

TEST(WideString, CuttingAndTrimming)
{
    EXPECT_EQ(SubString(u"abcde", 2, 100), u"cde");
    EXPECT_EQ(SubString(u"abcde", 1, 2), u"bc");
    EXPECT_EQ(SubString(u"abcde", 5, 1), u"");
    // A negative start gives nothing; it is not moved up to 0.
    EXPECT_EQ(SubString(u"abcde", -1, 2), u"");
    EXPECT_EQ(SubStringFrom(u"abcde", 3), u"de");
    EXPECT_EQ(SubStringFrom(u"abcde", 9), u"");
    EXPECT_EQ(TrimRight(std::u16string(u"ab \0 \0", 6)), u"ab");
    EXPECT_EQ(TrimLeft(u"  ab "), u"ab ");
    EXPECT_EQ(Trim(u"    "), u"");
    EXPECT_EQ(Trim(u"\tab"), u"\tab"); // only blanks and NULs are trimmed
}

TEST(WideString, CaseAndNumbers)
{
    std::u16string s = u"abz\u00e9AZ1";
    ToUpper(s);
    // Only a to z change; the accented letter stays as it is.
    EXPECT_EQ(s, u"ABZ\u00e9AZ1");
    EXPECT_EQ(ToInt(u"  -42x"), -42);
    // Parsing starts at index 3, the blank, which is skipped before the digits.
    EXPECT_EQ(ToInt(u"SET 17", 3), 17);
    EXPECT_EQ(ToInt(u"abc"), 0);
    // Values beyond 32 bits stop at the nearest limit and do not wrap.
    EXPECT_EQ(ToInt(u"99999999999"), 2147483647);
    EXPECT_EQ(ToInt(u"-99999999999"), -2147483647 - 1);
    EXPECT_FLOAT_EQ(ToFloat(u"  2.5a"), 2.5f);
    EXPECT_FLOAT_EQ(ToFloat(u"abc"), 0.0f);
    EXPECT_FLOAT_EQ(ToFloat(u"x -1e2", 1), -100.0f);
    EXPECT_FLOAT_EQ(ToFloat(u"+.5"), 0.5f);
}

TEST(WideString, AnsiConversion)
{
    // A length of -1 reads up to the NUL, while an explicit length, as in the next check, carries
    // embedded NULs along.
    EXPECT_EQ(AnsiToWide("\x80\xE9", -1), u"\u20ac\u00e9");
    EXPECT_EQ(AnsiToWide("ab\0cd", 5), std::u16string(u"ab\0cd", 5));
    // A character that the code page lacks becomes a question mark.
    EXPECT_EQ(WideToAnsi(u"\u20ac\u00e9\u4e2d"), "\x80\xE9?");
}

} // namespace
