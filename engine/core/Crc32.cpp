/*
 * Runs the table-driven register over the bytes and folds in the length, so zero bytes from seed 0
 * still give different results for different lengths.
 */
#include "engine/core/Crc32.h"

std::uint32_t UpdateCrc32(std::uint32_t seed, const void* bytes, std::int32_t length)
{
    if (length <= 0 || bytes == nullptr)
    {
        return seed ^ static_cast<std::uint32_t>(length);
    }
    const std::uint32_t h = kxcrc::Run(seed, static_cast<const unsigned char*>(bytes), static_cast<std::size_t>(length));
    return h ^ static_cast<std::uint32_t>(length);
}
