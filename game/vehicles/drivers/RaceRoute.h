#pragma once
// The race driver's route search over a car path graph: best first by f = g + h, where g is the sum of
// the edges walked, each counted 10 shorter than its length, and h the straight distance to the goal.
// Records of equal f are taken in the order they were made; a node is expanded once; a node already
// waiting is replaced only by a strictly better f; reaching the goal as a neighbour ends the search.
//
// The search's storage is the drivers' shared one (RouteSearch.h).
#include <cstdint>
#include <vector>

#include "game/vehicles/drivers/RouteSearch.h"

struct kxPathNode;
class kxPathGraph;

class kxRaceRoute
{
public:
    // Plans from `start` to `goal` (both nodes of the graph). On success `route` holds the nodes from
    // `start` to `goal`, both included; otherwise it is left empty. `start` is expanded first, so a goal
    // equal to `start` is never reached.
    bool Plan(const kxPathGraph& graph, const kxPathNode* start, const kxPathNode* goal,
              std::vector<const kxPathNode*>& route);

private:
    kxRouteSearchState state;
};
