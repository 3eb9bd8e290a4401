/*
 * Lays visibility data out as bytes in one pass: the head first, then each block's box and lists,
 * with the version number deciding which fields are present.
 */
#include "tools/kxv/KxvWriter.h"

#include "tools/model/GeometryWriter.h"

namespace
{

void AppendBox(std::vector<std::uint8_t>& out, const Box& box)
{
    AppendFloats(out, {box.centre.x, box.centre.y, box.centre.z, box.halfExtents.x, box.halfExtents.y,
                       box.halfExtents.z});
}

// The count goes first, so an empty list is a lone zero.
void AppendList(std::vector<std::uint8_t>& out, const std::vector<std::int32_t>& values)
{
    AppendInt32(out, static_cast<std::int32_t>(values.size()));
    for (const std::int32_t value : values)
    {
        AppendInt32(out, value);
    }
}

} // namespace

std::vector<std::uint8_t> EncodeKxv(const KxvData& data)
{
    std::vector<std::uint8_t> out{'K', 'X', '2'};
    AppendInt32(out, data.version);
    // The version checks add up: version 2 has the split count, world box and smallest id, but its
    // blocks carry no node lists.
    if (data.version >= 1)
    {
        AppendInt32(out, data.splitCount);
        AppendBox(out, data.worldBox);
    }
    if (data.version >= 2)
    {
        AppendInt32(out, static_cast<std::int32_t>(data.smallestId));
    }
    AppendInt32(out, static_cast<std::int32_t>(data.blocks.size()));
    for (const KxvBlockData& block : data.blocks)
    {
        AppendBox(out, block.box);
        AppendList(out, block.entities);
        if (data.version >= 3)
        {
            AppendList(out, block.nodes);
        }
    }
    return out;
}
