/*
 * Assembles and splits values with shifts, so neither the machine's byte order nor the buffer's
 * alignment matters. Callers must provide the full 2, 4 or 8 bytes.
 */
#pragma once
// Integers in stored files and network frames are little-endian on every machine; these read and write
// them in byte buffers.
#include <cstdint>

inline std::uint16_t LoadLE16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline void StoreLE16(std::uint8_t* bytes, std::uint16_t value)
{
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::int32_t LoadLE32(const std::uint8_t* bytes)
{
    // Widened to unsigned before shifting, so a high top byte does not run into a sign bit; FE FF
    // FF FF gives -2.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24));
}

inline void StoreLE32(std::uint8_t* bytes, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    bytes[0] = static_cast<std::uint8_t>(v);
    bytes[1] = static_cast<std::uint8_t>(v >> 8);
    bytes[2] = static_cast<std::uint8_t>(v >> 16);
    bytes[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint64_t LoadLE64(const std::uint8_t* bytes)
{
    // The low half goes through uint32 first; otherwise a set bit 31 would be sign-extended over
    // the high half.
    return static_cast<std::uint32_t>(LoadLE32(bytes)) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(LoadLE32(bytes + 4))) << 32);
}
