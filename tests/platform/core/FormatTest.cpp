/*
 * Checks the UTF-16 formatter against the conversions of the Windows wide runtime, its length
 * bound and its handling of malformed formats.
 */
#include <gtest/gtest.h>

#include <cstdarg>

#include "platform/core/Format.h"

namespace
{

// Turns a false return into the marker "<overflow>", so one comparison covers both the result and
// the text.
std::u16string Fmt(std::size_t max, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string out;
    const bool ok = platform::FormatU16V(out, format, args, max);
    va_end(args);
    return ok ? out : u"<overflow>";
}

TEST(Format, ConversionsFollowTheWindowsWideRuntime)
{
    EXPECT_EQ(Fmt(100, u"%d|%5d|%-4d|%04d|%+d", 42, 7, 3, 9, 5), u"42|    7|3   |0009|+5");
    EXPECT_EQ(Fmt(100, u"%u %x %X %o", 4000000000u, 255u, 255u, 8u), u"4000000000 ff FF 10");
    // The h prefix keeps the low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(Fmt(100, u"%I64d %lld %hd", 1234567890123ll, -5ll, 70000), u"1234567890123 -5 4464");
    EXPECT_EQ(Fmt(100, u"%.2f %g %e", 3.14159, 0.5, 1000.0), u"3.14 0.5 1.000000e+03");
    // 2.25 is exact in binary, so the tie rounds to the even digit, 2.2.
    EXPECT_EQ(Fmt(100, u"%*d|%.*f", 4, 1, 1, 2.25), u"   1|2.2");
    // Wide "%s" and "%c"; narrow through "%hs", "%S" and "%C".
    EXPECT_EQ(Fmt(100, u"%s-%hs-%S", u"w\u00e9", "n", "N"), u"w\u00e9-n-N");
    EXPECT_EQ(Fmt(100, u"%c%C%hc", u'\u20ac', 'x', 'y'), u"\u20acxy");
    EXPECT_EQ(Fmt(100, u"[%6s][%-3s][%.2s]", u"ab", u"c", u"xyz"), u"[    ab][c  ][xy]");
    EXPECT_EQ(Fmt(100, u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
    // An unknown conversion loses its percent sign and keeps its letter.
    EXPECT_EQ(Fmt(100, u"100%% %q"), u"100% %q");
}

TEST(Format, NeverWritesThroughPercentN)
{
    int target = 12345;
    EXPECT_EQ(Fmt(100, u"ab%ncd", &target), u"abcd");
    EXPECT_EQ(target, 12345);
}

TEST(Format, ReportsOverflowAtTheBound)
{
    // The bound counts characters and is inclusive: five fit in 5, six do not.
    EXPECT_EQ(Fmt(5, u"%s", u"12345"), u"12345");
    EXPECT_EQ(Fmt(5, u"%s", u"123456"), u"<overflow>");
    EXPECT_EQ(Fmt(3, u"%d", 1000), u"<overflow>");
}

TEST(Format, TruncatedConversionAtTheEndIsCopied)
{
    EXPECT_EQ(Fmt(100, u"abc%"), u"abc%");
    EXPECT_EQ(Fmt(100, u"abc%5"), u"abc%5");
}

} // namespace
