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
    if (closedStamp.size() != nodeCount)
    {
        closedStamp.assign(nodeCount, 0);
        openStamp.assign(nodeCount, 0);
        openRecord.assign(nodeCount, -1);
        search = 0;
    }
    if (++search == 0)
    {
        std::fill(closedStamp.begin(), closedStamp.end(), 0);
        std::fill(openStamp.begin(), openStamp.end(), 0);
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
    std::size_t hole = 0;
    for (;;)
    {
        const std::size_t child = kWays * hole + 1;
        if (child >= count)
        {
            break;
        }
        const std::size_t end = child + kWays < count ? child + kWays : count;
        std::size_t best = child;
        for (std::size_t c = child + 1; c < end; ++c)
        {
            if (heap[c] < heap[best])
            {
                best = c;
            }
        }
        if (last <= heap[best])
        {
            break;
        }
        heap[hole] = heap[best];
        hole = best;
    }
    heap[hole] = last;
    return first;
}

std::int32_t kxRouteSearchState::Next()
{
    while (!heap.empty())
    {
        const std::int32_t index = RecordOf(Pop());
        const auto at = static_cast<std::size_t>(records[static_cast<std::size_t>(index)].node);
        if (openStamp[at] != search || openRecord[at] != index)
        {
            continue; // taken out when its node got a better record
        }
        openStamp[at] = 0;
        closedStamp[at] = search;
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
