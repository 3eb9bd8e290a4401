#include "game/vehicles/drivers/RaceRoute.h"

#include <algorithm>

#include "game/vehicles/car/CarPathGraph.h"

namespace
{

// Every edge counts this much shorter than it is, which favours routes of few long edges.
constexpr float kEdgeBonus = 10.0f;

// The heap's top is the smallest f, the earliest made among equals.
struct Later
{
    template <class W> bool operator()(const W& a, const W& b) const
    {
        return a.f > b.f || (a.f == b.f && a.order > b.order);
    }
};

} // namespace

void kxRaceRoute::Push(std::int32_t record)
{
    heap.push_back(Waiting{records[static_cast<std::size_t>(record)].f, made++, record});
    std::push_heap(heap.begin(), heap.end(), Later{});
}

kxRaceRoute::Waiting kxRaceRoute::Pop()
{
    std::pop_heap(heap.begin(), heap.end(), Later{});
    const Waiting top = heap.back();
    heap.pop_back();
    return top;
}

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
    if (closedStamp.size() != nodes.size())
    {
        closedStamp.assign(nodes.size(), 0);
        openStamp.assign(nodes.size(), 0);
        openRecord.assign(nodes.size(), -1);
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
    made = 0;

    const std::int32_t goalIndex = indexOf(goal);
    const std::int32_t startIndex = indexOf(start);
    records.push_back(Record{-1, startIndex, 0.0f, (start->position - goal->position).Length()});
    openStamp[static_cast<std::size_t>(startIndex)] = search;
    openRecord[static_cast<std::size_t>(startIndex)] = 0;
    Push(0);

    std::int32_t reached = -1;
    while (!heap.empty() && reached < 0)
    {
        const Waiting top = Pop();
        const Record taken = records[static_cast<std::size_t>(top.record)];
        const auto at = static_cast<std::size_t>(taken.node);
        if (openStamp[at] != search || openRecord[at] != top.record)
        {
            continue; // replaced by a better record of the same node
        }
        openStamp[at] = 0;
        closedStamp[at] = search;
        const kxPathNode& from = nodes[at];
        for (const kxPathNode* next : from.neighbours)
        {
            const std::int32_t v = indexOf(next);
            const auto vi = static_cast<std::size_t>(v);
            if (closedStamp[vi] == search)
            {
                continue;
            }
            const float g = taken.g + (next->position - from.position).Length() - kEdgeBonus;
            if (v == goalIndex)
            {
                records.push_back(Record{top.record, v, g, g});
                reached = static_cast<std::int32_t>(records.size()) - 1;
                break;
            }
            const float f = g + (next->position - goal->position).Length();
            if (openStamp[vi] == search && !(records[static_cast<std::size_t>(openRecord[vi])].f > f))
            {
                continue;
            }
            records.push_back(Record{top.record, v, g, f});
            openStamp[vi] = search;
            openRecord[vi] = static_cast<std::int32_t>(records.size()) - 1;
            Push(openRecord[vi]);
        }
    }
    if (reached < 0)
    {
        return false;
    }
    for (std::int32_t r = reached; r >= 0; r = records[static_cast<std::size_t>(r)].parent)
    {
        route.push_back(&nodes[static_cast<std::size_t>(records[static_cast<std::size_t>(r)].node)]);
    }
    std::reverse(route.begin(), route.end());
    return true;
}
