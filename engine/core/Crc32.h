#pragma once
// The engine's CRC-32: polynomial 0x04C11DB7 processed most significant bit first, no inversion before or
// after. Type identifiers, style keys and device ids are all built on it, so it must never change.
#include <cstddef>
#include <cstdint>

namespace kxcrc
{

struct Table
{
    std::uint32_t entry[256];
};

constexpr Table MakeTable()
{
    Table t{};
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        std::uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
        {
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        }
        t.entry[i] = c;
    }
    return t;
}

inline constexpr Table kTable = MakeTable();

// The register after one more byte.
constexpr std::uint32_t Step(std::uint32_t h, unsigned char byte)
{
    return (h << 8) ^ kTable.entry[(byte ^ (h >> 24)) & 0xFFu];
}

// The bare register update over `length` bytes, without the length fold.
constexpr std::uint32_t Run(std::uint32_t h, const unsigned char* bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
    {
        h = Step(h, bytes[i]);
    }
    return h;
}

} // namespace kxcrc

// CRC-32 of `length` bytes started from `seed`, XORed with `length`. A length of 0 or less returns
// seed XOR length.
std::uint32_t UpdateCrc32(std::uint32_t seed, const void* bytes, std::int32_t length);
