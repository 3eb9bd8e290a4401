#pragma once
// The computer taxi's route search over a car path graph: best first by f = g + h', where g is the length
// of the edges walked and h' is 1.1 times the straight distance to the nearest goal position. Records of
// equal f are taken in the order they were put in (a record whose f improves is put in anew); a node is
// expanded once; the search ends at the first neighbour that lies within reach of a goal (h' below 1), so
// the start node itself, expanded first, is never the end.
//
// The waiting records live in a binary heap ordered by (f, order of putting in), which takes them in the
// order one sorted list would, and the per-node flags are stamped with the search's number, so a search
// costs nothing for the nodes it does not reach and allocates nothing once its storage has grown.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/maths/Maths.h"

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
    struct Record
    {
        std::int32_t previous;
        std::int32_t node;
        float g;
        float f;
    };
    struct Waiting
    {
        float f;
        std::uint32_t order;
        std::int32_t record;
    };

    void Push(std::int32_t record);
    Waiting Pop();

    std::vector<Record> records;
    std::vector<Waiting> heap;
    // Per node: the search number that last closed it, that of its waiting record, and that record.
    std::vector<std::uint32_t> closedStamp;
    std::vector<std::uint32_t> openStamp;
    std::vector<std::int32_t> openRecord;
    std::uint32_t search = 0;
    std::uint32_t putIn = 0;
};
