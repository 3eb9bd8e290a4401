#include "game/vehicles/drivers/RouteSearch.h"

#include <algorithm>

#include "game/vehicles/car/CarPathGraph.h"

namespace
{

// Each entry of the heap has up to this many children, at kWays * i + 1 onwards: half the levels of a binary
// heap, and the children of one entry share a cache line or two.
constexpr std::size_t kWays = 4;

} // namespace

void kxRouteSearchState::Begin(std::size_t nodeCount)
{
    if (nodes.size() != nodeCount)
    {
        nodes.assign(nodeCount, NodeState{0, 0, -1, 0.0f});
        search = 0;
    }
    if (++search == 0)
    {
        std::fill(nodes.begin(), nodes.end(), NodeState{0, 0, -1, 0.0f});
        search = 1;
    }
    records.clear();
    heap.clear();
}

void kxRouteSearchState::Push(std::uint64_t key)
{
    std::size_t hole = heap.size();
    heap.push_back(key);
    while (hole > 0)
    {
        const std::size_t parent = (hole - 1) / kWays;
        if (heap[parent] <= key)
        {
            break;
        }
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole] = key;
}

std::uint64_t kxRouteSearchState::Pop()
{
    const std::uint64_t first = heap.front();
    const std::uint64_t last = heap.back();
    heap.pop_back();
    const std::size_t count = heap.size();
    if (count == 0)
    {
        return first;
    }
    // The hole goes down along the smaller children to the bottom, and the last entry, which mostly belongs
    // near there, comes up into it: one comparison a level fewer than sinking the last entry from the top.
    std::size_t hole = 0;
    for (;;)
    {
        const std::size_t child = kWays * hole + 1;
        if (child >= count)
        {
            break;
        }
        const std::size_t end = child + kWays < count ? child + kWays : count;
        // Which child is smallest is anyone's guess: chosen without a branch to mispredict.
        std::size_t best = child;
        std::uint64_t bestKey = heap[child];
        for (std::size_t c = child + 1; c < end; ++c)
        {
            const std::uint64_t key = heap[c];
            const bool smaller = key < bestKey;
            bestKey = smaller ? key : bestKey;
            best = smaller ? c : best;
        }
        heap[hole] = bestKey;
        hole = best;
    }
    while (hole > 0)
    {
        const std::size_t parent = (hole - 1) / kWays;
        if (heap[parent] <= last)
        {
            break;
        }
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole] = last;
    return first;
}

std::int32_t kxRouteSearchState::Next()
{
    while (!heap.empty())
    {
        const std::int32_t index = RecordOf(Pop());
        NodeState& node = nodes[static_cast<std::size_t>(records[static_cast<std::size_t>(index)].node)];
        if (node.open != search || node.waiting != index)
        {
            continue; // taken out when its node got a better record
        }
        node.open = 0;
        node.closed = search;
        return index;
    }
    return -1;
}

bool kxRouteSearchState::Route(std::int32_t last, const std::vector<kxPathNode>& nodes,
                               std::vector<const kxPathNode*>& route) const
{
    route.clear();
    for (std::int32_t r = last; r >= 0; r = records[static_cast<std::size_t>(r)].previous)
    {
        route.push_back(&nodes[static_cast<std::size_t>(records[static_cast<std::size_t>(r)].node)]);
    }
    std::reverse(route.begin(), route.end());
    return last >= 0;
}
