#include "game/taxi/TaxiRoute.h"

#include <algorithm>

#include "game/vehicles/car/CarPathGraph.h"

namespace
{

// The heap's top is the smallest f, the earliest put in among equals.
struct Later
{
    template <class W> bool operator()(const W& a, const W& b) const
    {
        return a.f > b.f || (a.f == b.f && a.order > b.order);
    }
};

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

void kxTaxiRouteSearch::Push(std::int32_t record)
{
    heap.push_back(Waiting{records[static_cast<std::size_t>(record)].f, putIn++, record});
    std::push_heap(heap.begin(), heap.end(), Later{});
}

kxTaxiRouteSearch::Waiting kxTaxiRouteSearch::Pop()
{
    std::pop_heap(heap.begin(), heap.end(), Later{});
    const Waiting top = heap.back();
    heap.pop_back();
    return top;
}

bool kxTaxiRouteSearch::Search(const kxPathGraph& graph, std::int32_t start, std::span<const Vec3> goals,
                               std::vector<const kxPathNode*>& route)
{
    route.clear();
    const std::vector<kxPathNode>& nodes = graph.nodes;
    if (start < 0 || static_cast<std::size_t>(start) >= nodes.size() || goals.empty())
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
    putIn = 0;

    const kxPathNode* base = nodes.data();
    records.push_back(Record{-1, start, 0.0f, NearestGoal(nodes[static_cast<std::size_t>(start)].position, goals)});
    openStamp[static_cast<std::size_t>(start)] = search;
    openRecord[static_cast<std::size_t>(start)] = 0;
    Push(0);

    std::int32_t reached = -1;
    while (!heap.empty() && reached < 0)
    {
        const Waiting top = Pop();
        const auto at = static_cast<std::size_t>(records[static_cast<std::size_t>(top.record)].node);
        if (openStamp[at] != search || openRecord[at] != top.record)
        {
            continue; // taken out when its node got a better record
        }
        const Record current = records[static_cast<std::size_t>(top.record)];
        openStamp[at] = 0;
        closedStamp[at] = search;
        const kxPathNode& from = nodes[at];
        for (const kxPathNode* next : from.neighbours)
        {
            const auto v = static_cast<std::size_t>(next - base);
            if (closedStamp[v] == search)
            {
                continue;
            }
            const float g = current.g + (next->position - from.position).Length();
            const float h = kHeuristicFactor * NearestGoal(next->position, goals);
            const float f = g + h;
            if (h < kReach)
            {
                records.push_back(Record{top.record, static_cast<std::int32_t>(v), g, f});
                reached = static_cast<std::int32_t>(records.size()) - 1;
                break;
            }
            if (openStamp[v] == search && !(f < records[static_cast<std::size_t>(openRecord[v])].f))
            {
                continue;
            }
            records.push_back(Record{top.record, static_cast<std::int32_t>(v), g, f});
            openStamp[v] = search;
            openRecord[v] = static_cast<std::int32_t>(records.size()) - 1;
            Push(openRecord[v]);
        }
    }
    if (reached < 0)
    {
        return false;
    }
    for (std::int32_t r = reached; r >= 0; r = records[static_cast<std::size_t>(r)].previous)
    {
        route.push_back(&nodes[static_cast<std::size_t>(records[static_cast<std::size_t>(r)].node)]);
    }
    std::reverse(route.begin(), route.end());
    return true;
}
