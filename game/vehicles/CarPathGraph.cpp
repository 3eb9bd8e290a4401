/*
 * Finds the graph node closest to a point by scanning the node list.
 */
#include "game/vehicles/CarPathGraph.h"

#include "platform/core/Rand.h"

kxPathGraph CarPathGraphA;
kxPathGraph CarPathGraphB;

namespace
{

constexpr float kFarAway = 1000000000.0f;

} // namespace

std::int32_t kxPathGraph::FindNearestNode(const Vec3& point, bool fast) const
{
    float best = kFarAway;
    std::int32_t result = -1;
    // A fast search strides 1 to 10 nodes, so it can miss the nearest and can return one without
    // neighbours.
    const std::size_t step = fast ? static_cast<std::size_t>(platform::Rand()) % 10 + 1 : 1;
    for (std::size_t i = 0; i < nodes.size(); i += step)
    {
        if (!fast && nodes[i].neighbours.empty())
        {
            continue;
        }
        const float d2 = GroundDistanceSquared(nodes[i].position, point);
        if (d2 < best)
        {
            best = d2;
            result = static_cast<std::int32_t>(i);
        }
    }
    return result;
}
