/*
 * Formats, searches, slices, trims and parses UTF-16 text, and converts it to and from
 * Windows-1252. Every formatting function ends in FormatWideWV, the narrow ones after widening
 * their format string. Forward searches report a miss as the text's length and backward ones as
 * -1, so callers must test for the right one. Slicing and trimming return copies that do not
 * depend on the text passed in.
 */
#include "engine/core/WideString.h"

#include <charconv>
#include <climits>
#include <cstdarg>

#include "platform/core/CodePage.h"
#include "platform/core/Format.h"

std::u16string FormatWideWV(const char16_t* format, va_list args)
{
    std::u16string out;
    if (!platform::FormatU16V(out, format, args, kFormatLimit))
    {
        return {};
    }
    // An embedded NUL ends the result as it would a C string, so the size matches what a reader of
    // c_str() sees.
    const auto nul = out.find(u'\0');
    if (nul != std::u16string::npos)
    {
        out.resize(nul);
    }
    return out;
}

std::u16string FormatWideW(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string out = FormatWideWV(format, args);
    va_end(args);
    return out;
}

std::u16string FormatWideV(const char* format, va_list args)
{
    // The widened format must stay alive in a local, because FormatWideWV receives only a pointer
    // into it.
    const std::u16string wide = AnsiToWide(format, -1);
    return FormatWideWV(wide.c_str(), args);
}

std::u16string FormatWide(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string out = FormatWideV(format, args);
    va_end(args);
    return out;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix)
{
    // substr clamps the count, so a text shorter than the prefix simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::u16string_view text, std::u16string_view suffix)
{
    // The size test comes first because the unsigned subtraction would otherwise wrap and substr
    // would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Finds the n-th match counted from 1; an n of 0 or less acts as 1. In "a/b/c", '/' with n 2 gives
// 3, and with n 3 gives the length, 5.
std::int32_t FindChar(std::u16string_view text, char16_t c, std::int32_t n)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == c && --n <= 0)
        {
            return static_cast<std::int32_t>(i);
        }
    }
    return static_cast<std::int32_t>(text.size());
}

std::int32_t FindLastChar(std::u16string_view text, char16_t c, std::int32_t n)
{
    // The index is tested before it is decremented, so the unsigned counter visits 0 and then
    // stops.
    for (std::size_t i = text.size(); i-- > 0;)
    {
        if (text[i] == c && --n <= 0)
        {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

std::int32_t FindSubstring(std::u16string_view text, std::u16string_view what, std::int32_t n)
{
    if (!text.empty())
    {
        // Each search resumes one unit after the last match, so matches may overlap: "aa" in "aaa"
        // with n 2 gives 1.
        for (std::size_t pos = text.find(what); pos != std::u16string_view::npos; pos = text.find(what, pos + 1))
        {
            if (--n <= 0)
            {
                return static_cast<std::int32_t>(pos);
            }
            // Only an empty `what` can match at the very end, where no later start is left to try.
            if (pos + 1 > text.size())
            {
                break;
            }
        }
    }
    return static_cast<std::int32_t>(text.size());
}

std::int32_t FindLastSubstring(std::u16string_view text, std::u16string_view what, std::int32_t n)
{
    if (text.empty() || what.size() > text.size())
    {
        return -1;
    }
    for (std::size_t pos = text.rfind(what); pos != std::u16string_view::npos;)
    {
        if (--n <= 0)
        {
            return static_cast<std::int32_t>(pos);
        }
        // Without this stop, pos - 1 would wrap to npos and rfind would start again from the end
        // of the text.
        if (pos == 0)
        {
            break;
        }
        pos = text.rfind(what, pos - 1);
    }
    return -1;
}

bool Equals(std::u16string_view a, std::u16string_view b)
{
    return a == b;
}

bool NotEquals(std::u16string_view a, std::u16string_view b)
{
    return !Equals(a, b);
}

std::int32_t LengthToNul(std::u16string_view text)
{
    const auto nul = text.find(u'\0');
    return static_cast<std::int32_t>(nul == std::u16string_view::npos ? text.size() : nul);
}

std::u16string SubString(std::u16string_view text, std::int32_t start, std::int32_t count)
{
    // The sign is checked before the cast, which would turn a negative start into a huge one. A
    // count running past the end is clamped by substr: start 4, count 10 on "abcdef" gives "ef".
    if (start < 0 || static_cast<std::size_t>(start) >= text.size() || count <= 0)
    {
        return {};
    }
    return std::u16string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

std::u16string SubStringFrom(std::u16string_view text, std::int32_t start)
{
    if (start < 0 || static_cast<std::size_t>(start) >= text.size())
    {
        return {};
    }
    return std::u16string(text.substr(static_cast<std::size_t>(start)));
}

namespace
{
// Narrower than IsSpace: tabs and line breaks survive trimming, while NULs at the ends are
// removed.
bool IsTrimmed(char16_t c)
{
    return c == u' ' || c == u'\0';
}

bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The ASCII prefix of `text` from `start`, after white space, for the number parsers.
std::string NumberText(std::u16string_view text, std::int32_t start)
{
    std::string out;
    if (start < 0)
    {
        return out;
    }
    std::size_t i = static_cast<std::size_t>(start);
    while (i < text.size() && IsSpace(text[i]))
    {
        ++i;
    }
    // Stops at the first space, NUL or non-ASCII unit, so the narrowing cast loses nothing; " 12
    // 34" yields "12".
    for (; i < text.size() && text[i] > 0 && text[i] < 0x80 && !IsSpace(text[i]); ++i)
    {
        out += static_cast<char>(text[i]);
    }
    return out;
}
} // namespace

std::u16string TrimLeft(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsTrimmed(text[i]))
    {
        ++i;
    }
    return std::u16string(text.substr(i));
}

std::u16string TrimRight(std::u16string_view text)
{
    std::size_t n = text.size();
    while (n > 0 && IsTrimmed(text[n - 1]))
    {
        --n;
    }
    return std::u16string(text.substr(0, n));
}

std::u16string Trim(std::u16string_view text)
{
    // The temporary from TrimLeft lives until TrimRight has made its own copy, so the view into it
    // stays valid.
    return TrimRight(TrimLeft(text));
}

// Doubles each caret, so "a^1" becomes "a^^1".
std::u16string EscapeColourCodes(std::u16string_view text)
{
    std::u16string escaped;
    escaped.reserve(text.size());
    for (char16_t c : text)
    {
        escaped += c;
        if (c == u'^')
        {
            escaped += u'^';
        }
    }
    return escaped;
}

void ToUpper(std::u16string& text)
{
    for (char16_t& c : text)
    {
        // Only a to z change, whatever the locale; accented letters stay as they are.
        if (c >= u'a' && c <= u'z')
        {
            c = static_cast<char16_t>(c - (u'a' - u'A'));
        }
    }
}

std::u16string ToUpperCopy(std::u16string_view text)
{
    std::u16string result(text);
    ToUpper(result);
    return result;
}

// Reads an optional sign and the digits after it, ignoring what follows: "-12abc" gives -12, and
// text without digits gives 0.
std::int32_t ToInt(std::u16string_view text, std::int32_t start)
{
    const std::string s = NumberText(text, start);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    {
        negative = s[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    {
        value = value * 10 + (s[i] - '0');
        // Clamping after each digit keeps a long run of digits from overflowing. The cap is one
        // above INT_MAX so that its negation is exactly INT_MIN; the positive case is brought down
        // to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1)
        {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative)
    {
        value = -value;
    }
    if (value > INT_MAX)
    {
        return INT_MAX;
    }
    return static_cast<std::int32_t>(value);
}

float ToFloat(std::u16string_view text, std::int32_t start)
{
    const std::string s = NumberText(text, start);
    const char* p = s.data();
    const char* end = s.data() + s.size();
    bool negative = false;
    // std::from_chars accepts neither a leading '+' nor a "0x" prefix, so both are consumed here
    // and the sign is applied at the end.
    if (p < end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }
    double value = 0.0;
    auto format = std::chars_format::general;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        p += 2;
        format = std::chars_format::hex;
    }
    const auto result = std::from_chars(p, end, value, format);
    if (result.ec == std::errc::invalid_argument)
    {
        return 0.0f;
    }
    return static_cast<float>(negative ? -value : value);
}

// A negative length reads up to the NUL; otherwise exactly `length` bytes are converted, embedded
// NULs included, and the caller must guarantee that many. A null pointer gives an empty string.
std::u16string AnsiToWide(const char* text, std::int32_t length)
{
    std::u16string out;
    if (text == nullptr)
    {
        return out;
    }
    if (length < 0)
    {
        for (const char* p = text; *p != 0; ++p)
        {
            // The cast keeps bytes above 0x7F from turning negative where char is signed.
            out += platform::Cp1252ToUnicode(static_cast<std::uint8_t>(*p));
        }
        return out;
    }
    out.resize(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i)
    {
        out[static_cast<std::size_t>(i)] = platform::Cp1252ToUnicode(static_cast<std::uint8_t>(text[i]));
    }
    return out;
}

std::string WideToAnsi(std::u16string_view text)
{
    // One byte per code unit, so the length is unchanged and a surrogate pair becomes two bytes.
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        out[i] = static_cast<char>(platform::UnicodeToCp1252(text[i]));
    }
    return out;
}
