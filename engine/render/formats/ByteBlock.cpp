/*
 * Reads a counted block, emptying it first so a refused count leaves no old bytes.
 */
#include "engine/render/formats/ByteBlock.h"

#include "engine/core/Stream.h"

bool ReadByteBlock(kxStream& stream, std::vector<std::uint8_t>& block, std::int32_t n)
{
    block.clear();
    if (n < 0 || n > stream.Remaining())
    {
        return false;
    }
    return stream.ReadInto(block, n);
}
