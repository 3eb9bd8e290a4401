#pragma once
// The computer taxi's route search over a car path graph: best first by f = g + h', where g is the length
// of the edges walked and h' is 1.1 times the straight distance to the nearest goal position. Records of
// equal f are taken in the order they were put in (a record whose f improves is put in anew); a node is
// expanded once; the search ends at the first neighbour that lies within reach of a goal (h' below 1), so
// the start node itself, expanded first, is never the end.
//
// The search's storage is the drivers' shared one (RouteSearch.h).
#include <cstdint>
#include <span>
#include <vector>

#include "engine/maths/Maths.h"
#include "game/vehicles/drivers/RouteSearch.h"

struct kxPathNode;
class kxPathGraph;

class kxTaxiRouteSearch
{
public:
    // A neighbour whose weighted distance to a goal falls below this ends the search.
    static constexpr float kReach = 1.0f;
    static constexpr float kHeuristicFactor = 1.1f;

    // From the node `start` (an index into the graph's nodes) towards the goals. On success `route` holds
    // the nodes from the start to the node that reached a goal, in driving order; otherwise it is empty.
    bool Search(const kxPathGraph& graph, std::int32_t start, std::span<const Vec3> goals,
                std::vector<const kxPathNode*>& route);

private:
    kxRouteSearchState state;
};
