/*
 * Converts text between Windows-1252, UTF-8 and UTF-16. The two single-character functions share
 * one 32-entry table and pass other bytes through by value. The two string functions decode one
 * code point per pass and encode it again, putting U+FFFD where the input is malformed and
 * carrying on.
 */
#include "platform/core/CodePage.h"

namespace platform
{
namespace
{

// Entry i belongs to byte 0x80 + i, so the order is the mapping: byte 0x80 gives entry 0, 0x20AC.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t kReplacement = 0xFFFD;

} // namespace

char16_t Cp1252ToUnicode(std::uint8_t byte)
{
    if (byte >= 0x80 && byte < 0xA0)
    {
        return kHigh[byte - 0x80];
    }
    return byte;
}

std::uint8_t UnicodeToCp1252(char16_t unit, std::uint8_t fallback)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
    {
        return static_cast<std::uint8_t>(unit);
    }
    // Searches the same table backwards. A unit from 0x80 to 0x9F matches only where the table
    // maps a byte to itself: 0x0081 gives 0x81, while 0x0080 gives the fallback.
    for (int i = 0; i < 32; ++i)
    {
        if (kHigh[i] == unit)
        {
            return static_cast<std::uint8_t>(0x80 + i);
        }
    }
    return fallback;
}

std::string Utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            // Each half of a surrogate pair carries 10 bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400
            // + 0x200 = 0x1F600. The extra increment skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = kReplacement;
        }
        if (c < 0x80)
        {
            out += static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    // The output never has more units than the input has bytes, so one reservation is enough.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        // Smallest value allowed for the sequence length; it rejects overlong forms such as C0 80,
        // which would decode to 0.
        char32_t min = 0;
        if (b < 0x80)
        {
            c = b;
        }
        else if ((b & 0xE0) == 0xC0)
        {
            extra = 1;
            c = b & 0x1F;
            min = 0x80;
        }
        else if ((b & 0xF0) == 0xE0)
        {
            extra = 2;
            c = b & 0x0F;
            min = 0x800;
        }
        else if ((b & 0xF8) == 0xF0)
        {
            extra = 3;
            c = b & 0x07;
            min = 0x10000;
        }
        else
        {
            out += kReplacement;
            ++i;
            continue;
        }
        // The last continuation byte must lie inside the text, which keeps text[i + k] in range
        // below.
        bool valid = i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k)
        {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80)
            {
                valid = false;
                break;
            }
            c = (c << 6) | (cont & 0x3F);
        }
        if (!valid || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            // Skips just the lead byte, so what follows is decoded afresh: E2 41 gives U+FFFD and
            // then 'A'.
            out += kReplacement;
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        if (c >= 0x10000)
        {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
        {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

} // namespace platform
