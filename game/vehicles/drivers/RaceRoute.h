#pragma once
// The race driver's route search over a car path graph: best first by f = g + h, where g is the sum of
// the edges walked, each counted 10 shorter than its length, and h the straight distance to the goal.
// Records of equal f are taken in the order they were made; a node is expanded once; a node already
// waiting is replaced only by a strictly better f; reaching the goal as a neighbour ends the search.
//
// The waiting records live in a binary heap ordered by (f, order of making), which takes them in the same
// order a sorted list would, and the per-node flags are stamped with the search's number so that a search
// costs nothing for the nodes it does not touch.
#include <cstdint>
#include <vector>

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
    struct Record
    {
        std::int32_t parent;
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
    // Per node: the search number that last closed it, and that of its waiting record.
    std::vector<std::uint32_t> closedStamp;
    std::vector<std::uint32_t> openStamp;
    std::vector<std::int32_t> openRecord;
    std::uint32_t search = 0;
    std::uint32_t made = 0;
};
