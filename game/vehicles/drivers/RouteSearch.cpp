#include "game/vehicles/drivers/RouteSearch.h"

#include <algorithm>

#include "game/vehicles/car/CarPathGraph.h"

namespace
{

// The heap's top is the smallest f, the earliest put in among equals.
struct Later
{
    template <class Q> bool operator()(const Q& a, const Q& b) const
    {
        return a.f > b.f || (a.f == b.f && a.order > b.order);
    }
};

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
    putIn = 0;
}

std::int32_t kxRouteSearchState::Add(const Record& record)
{
    records.push_back(record);
    return static_cast<std::int32_t>(records.size()) - 1;
}

std::int32_t kxRouteSearchState::Open(const Record& record)
{
    const std::int32_t index = Add(record);
    const auto at = static_cast<std::size_t>(record.node);
    openStamp[at] = search;
    openRecord[at] = index;
    heap.push_back(Queued{record.f, putIn++, index});
    std::push_heap(heap.begin(), heap.end(), Later{});
    return index;
}

void kxRouteSearchState::OpenIfBetter(const Record& record)
{
    const std::int32_t waiting = Waiting(record.node);
    if (waiting < 0 || record.f < At(waiting).f)
    {
        Open(record);
    }
}

std::int32_t kxRouteSearchState::Next()
{
    while (!heap.empty())
    {
        std::pop_heap(heap.begin(), heap.end(), Later{});
        const std::int32_t index = heap.back().record;
        heap.pop_back();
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
