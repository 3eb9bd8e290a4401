#include "game/vehicles/drivers/RaceRoute.h"

#include <cmath>

#include "game/vehicles/car/CarPathGraph.h"

namespace
{

// Every edge counts this much shorter than it is, which favours routes of few long edges.
constexpr float kEdgeBonus = 10.0f;

// The length of b - a, worked out here rather than called for: the search asks it twice per edge.
inline float Distance(const Vec3& a, const Vec3& b)
{
    return std::sqrt((b - a).LengthSquared());
}

} // namespace

bool kxRaceRoute::Plan(const kxPathGraph& graph, const kxPathNode* start, const kxPathNode* goal,
                       std::vector<const kxPathNode*>& route)
{
    route.clear();
    const std::vector<kxPathNode>& nodes = graph.nodes;
    const auto indexOf = [&nodes](const kxPathNode* node)
    { return static_cast<std::int32_t>(node - nodes.data()); };
    if (start == nullptr || goal == nullptr || nodes.empty())
    {
        return false;
    }
    state.Begin(nodes.size());
    const std::int32_t goalIndex = indexOf(goal);
    state.Open({-1, indexOf(start), 0.0f, Distance(goal->position, start->position)});

    std::int32_t reached = -1;
    for (std::int32_t current = state.Next(); current >= 0 && reached < 0; current = state.Next())
    {
        const kxRouteSearchState::Record taken = state.At(current);
        const kxPathNode& from = nodes[static_cast<std::size_t>(taken.node)];
        for (const kxPathNode* next : from.neighbours)
        {
            const std::int32_t v = indexOf(next);
            if (state.IsClosed(v))
            {
                continue;
            }
            const float g = taken.g + Distance(from.position, next->position) - kEdgeBonus;
            if (v == goalIndex)
            {
                reached = state.Add({current, v, g, g});
                break;
            }
            const float f = g + Distance(goal->position, next->position);
            state.OpenIfBetter({current, v, g, f});
        }
    }
    return state.Route(reached, nodes, route);
}
