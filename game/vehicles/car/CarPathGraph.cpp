#include "game/vehicles/car/CarPathGraph.h"

#include "platform/core/Rand.h"

kxPathGraph CarPathGraphA;
kxPathGraph CarPathGraphB;
kxCarViewsPicker PickTrafficNodeForViews = nullptr;

namespace
{

constexpr float kFarAway = 1000000000.0f;
constexpr int kNextNodeDraws = 10;

} // namespace

kxPathNode* kxPathNode::PickNextNode(std::int32_t& seed, const kxPathNode* previous, bool force)
{
    if (blocked && !force)
    {
        return nullptr;
    }
    if (neighbours.size() == 1)
    {
        return neighbours.front();
    }
    if (neighbours.empty())
    {
        return this;
    }
    for (int draw = 0; draw < kNextNodeDraws; ++draw)
    {
        const std::uint32_t next = static_cast<std::uint32_t>(seed) * 1664525u + 1013904223u;
        seed = static_cast<std::int32_t>(next);
        const std::uint32_t magnitude = seed < 0 ? 0u - next : next;
        kxPathNode* candidate = neighbours[magnitude % neighbours.size()];
        if (candidate != previous)
        {
            return candidate;
        }
    }
    return nullptr;
}

std::int32_t kxPathGraph::FindNearestNode(const Vec3& point, bool fast) const
{
    float best = kFarAway;
    std::int32_t result = -1;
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
