/*
 * Finds a drivable way through the path graph to whichever goal is nearest, trading the certainty
 * of the shortest route for a quicker search. Search keeps its open and closed records in the
 * shared state, which it begins afresh on each valid call, and links them by parent index so that
 * the route can be read back from the last one.
 */
#include "game/taxi/TaxiRoute.h"

#include "game/vehicles/car/CarPathGraph.h"

namespace
{

// Returns 0 for an empty list, which would read as arrival; Search therefore turns empty goals
// away first.
float NearestGoal(const Vec3& at, std::span<const Vec3> goals)
{
    float best = 0.0f;
    bool first = true;
    for (const Vec3& goal : goals)
    {
        const float d = (at - goal).Length();
        if (first || d < best)
        {
            best = d;
            first = false;
        }
    }
    return best;
}

} // namespace

bool kxTaxiRouteSearch::Search(const kxPathGraph& graph, std::int32_t start, std::span<const Vec3> goals,
                               std::vector<const kxPathNode*>& route)
{
    route.clear();
    const std::vector<kxPathNode>& nodes = graph.nodes;
    if (start < 0 || static_cast<std::size_t>(start) >= nodes.size() || goals.empty())
    {
        return false;
    }
    state.Begin(nodes.size());
    state.Open({-1, start, 0.0f, NearestGoal(nodes[static_cast<std::size_t>(start)].position, goals)});

    const kxPathNode* base = nodes.data();
    std::int32_t reached = -1;
    for (std::int32_t current = state.Next(); current >= 0 && reached < 0; current = state.Next())
    {
        // A copy, so the node and its g stay fixed while records are added below.
        const kxRouteSearchState::Record taken = state.At(current);
        const kxPathNode& from = nodes[static_cast<std::size_t>(taken.node)];
        for (const kxPathNode* next : from.neighbours)
        {
            // The subtraction gives an index only because neighbours point into this same graph's
            // node array.
            const auto v = static_cast<std::int32_t>(next - base);
            if (state.IsClosed(v))
            {
                continue;
            }
            const float g = taken.g + (next->position - from.position).Length();
            // A node 10 from its goal with g = 5 gets h = 11 and f = 16; arrival needs a straight
            // distance below about 0.91.
            const float h = kHeuristicFactor * NearestGoal(next->position, goals);
            const float f = g + h;
            if (h < kReach)
            {
                reached = state.Add({current, v, g, f});
                break;
            }
            state.OpenIfBetter({current, v, g, f});
        }
    }
    return state.Route(reached, nodes, route);
}
