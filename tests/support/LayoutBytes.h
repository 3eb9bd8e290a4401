#pragma once
// Bytes of a stored or sent record written out field by field, as its table lays them: little-endian
// numbers, counted byte and wide strings, fixed-width text fields. Tests build a record's expected bytes
// with it, independently of the writer under test, then read them with the reader and compare the writer's
// bytes with them: a field that reader and writer both put in the wrong place shows.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class LayoutBytes
{
public:
    LayoutBytes& U8(std::uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    LayoutBytes& I32(std::int32_t value)
    {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
        {
            bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
        return *this;
    }
    LayoutBytes& F32(float value)
    {
        std::int32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return I32(bits);
    }
    LayoutBytes& Raw(std::string_view text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    LayoutBytes& Zeros(std::size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    // An int32 count, then one byte a character.
    LayoutBytes& ByteString(std::string_view text)
    {
        I32(static_cast<std::int32_t>(text.size()));
        return Raw(text);
    }
    // An int32 count, then UTF-16 units.
    LayoutBytes& WideString(std::u16string_view text)
    {
        I32(static_cast<std::int32_t>(text.size()));
        return Utf16(text);
    }
    LayoutBytes& Utf16(std::u16string_view text)
    {
        for (const char16_t c : text)
        {
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        return *this;
    }
    // 8-bit text in a field of `field` bytes, NUL-padded (no terminator when the text fills it).
    LayoutBytes& Text(std::string_view text, std::size_t field)
    {
        Raw(text.substr(0, field));
        return Zeros(field - std::min(text.size(), field));
    }
    // UTF-16 text in a field of `field` bytes, NUL-padded.
    LayoutBytes& WideText(std::u16string_view text, std::size_t field)
    {
        const std::size_t at = bytes.size();
        Utf16(text.substr(0, field / 2));
        return Zeros(field - (bytes.size() - at));
    }

    std::size_t Size() const { return bytes.size(); }

    std::vector<std::uint8_t> bytes;
};
