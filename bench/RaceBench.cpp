/*
 * Times one update of a race with its cars and checkpoints, and a route search over a generated
 * street graph. The race benchmark lets the race entity collect its cars through a trigger entity,
 * starts it, and then sends it one update per iteration. The two route benchmarks build the same
 * 10,000-node graph from a fixed seed and search between the same two nodes, one through
 * kxRaceRoute and one through an A* written out here, so their times and route counters can be set
 * side by side.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/Finish.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/RaceRoute.h"
#include "support/TestEntityManager.h"

namespace
{

// Answers the race manager's request for its cars.
class CarList : public kxTrigger
{
    KX_DECLARE_TYPE(CarList)
    KX_DECLARE_HANDLERS(CarList, kxTrigger, kxOn<kxGetTriggerTarget, &CarList::GetTargets>)

public:
    void GetTargets(kxTriggerTargets* targets) { targets->insert(targets->end(), cars.begin(), cars.end()); }

    std::vector<std::int32_t> cars;
};

// One race manager update: progress to each car's eight checkpoints, ranking, catch-up boost, history.
void BM_RacePositions(benchmark::State& state)
{
    TestEntityManager manager;
    GameEntities = &manager;
    kxCarType coupe;
    coupe.name = u"Coupe";
    coupe.skins.resize(1);
    coupe.mass = 1000.0f;
    coupe.chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 7.0f, 22.0f}};
    std::vector<std::int32_t> gates;
    for (int i = 0; i < 8; ++i)
    {
        auto* gate = new kxCheckpoint();
        gate->position = Vec3{1000.0f * static_cast<float>(i), 0.0f, 0.0f};
        manager.Add(gate);
        gates.push_back(gate->id);
    }
    auto* list = new CarList();
    manager.Add(list);
    for (std::int64_t i = 0; i < state.range(0); ++i)
    {
        auto* car = new kxCar(&coupe, 0, true);
        car->Spawn(Vec3{37.0f * static_cast<float>(i), 0.0f, 100.0f}, IdentityQuaternion, ZeroVector, 0);
        car->checkpoints = gates;
        car->checkpointTime = 1e9f;
        // Cycles through 0, 1 and 2, so the 16 cars are spread over three stages of the course;
        // cars at the same stage still stand at least 111 units apart.
        car->checkpointsPassed = static_cast<std::int32_t>(i % 3);
        list->cars.push_back(car->id);
    }
    auto* race = new kxFinish();
    manager.Add(race);
    race->racerSources = {list->id};
    race->StartNow();
    float dt = 1.0f / 75.0f;
    for (auto _ : state)
    {
        kxSend(race, kxUpdate, dt);
    }
    while (!manager.entities.empty())
    {
        manager.Delete(manager.entities.begin()->second);
    }
    GameEntities = nullptr;
}
BENCHMARK(BM_RacePositions)->Arg(16);

// A jittered square grid of two-way streets, some links missing: about as branchy as a city's graph.
kxPathGraph MakeGrid(int count)
{
    // The root is cut to a whole number, so a count that is not a square gives fewer nodes: 10,000
    // gives side 100, and 10,050 does too.
    const int side = static_cast<int>(std::sqrt(static_cast<double>(count)));
    std::mt19937 random(35);
    std::uniform_real_distribution<float> jitter(-30.0f, 30.0f);
    kxPathGraph graph;
    // Sized before link takes any address, because the neighbours are pointers into this vector
    // and growing it would leave them dangling.
    graph.nodes.resize(static_cast<std::size_t>(side * side));
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            // Jitter of up to 30 either way leaves neighbours in a row or column 140 to 260 apart
            // along it.
            graph.nodes[static_cast<std::size_t>(y * side + x)].position =
                Vec3{static_cast<float>(x) * 200.0f + jitter(random), 0.0f,
                     static_cast<float>(y) * 200.0f + jitter(random)};
        }
    }
    const auto link = [&graph](int a, int b)
    {
        graph.nodes[static_cast<std::size_t>(a)].neighbours.push_back(
            &graph.nodes[static_cast<std::size_t>(b)]);
        graph.nodes[static_cast<std::size_t>(b)].neighbours.push_back(
            &graph.nodes[static_cast<std::size_t>(a)]);
    };
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            const int at = y * side + x;
            // Looking only right and down considers each pair of neighbours once, as link fills in
            // both directions. The random draw comes after the border test, and one link in eight
            // on average is left out.
            if (x + 1 < side && random() % 8 != 0)
            {
                link(at, at + 1);
            }
            if (y + 1 < side && random() % 8 != 0)
            {
                link(at, at + side);
            }
        }
    }
    return graph;
}

// From one corner of the grid to near the opposite one.
void BM_RaceRoute(benchmark::State& state)
{
    const kxPathGraph graph = MakeGrid(static_cast<int>(state.range(0)));
    kxRaceRoute search;
    std::vector<const kxPathNode*> route;
    const kxPathNode* start = &graph.nodes.front();
    // The second last node lies in the last row, one short of the corner: index 9,998 is row 99,
    // column 98.
    const kxPathNode* goal = &graph.nodes[graph.nodes.size() - 2];
    for (auto _ : state)
    {
        search.Plan(graph, start, goal, route);
        benchmark::DoNotOptimize(route.data());
    }
    state.counters["route"] = static_cast<double>(route.size());
}
BENCHMARK(BM_RaceRoute)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same search as a plain A*: a binary heap of (f, node), a best g per node, closed flags, fresh
// arrays per search.
void BM_RaceRouteAStar(benchmark::State& state)
{
    const kxPathGraph graph = MakeGrid(static_cast<int>(state.range(0)));
    const std::size_t count = graph.nodes.size();
    const kxPathNode* base = graph.nodes.data();
    const std::size_t startIndex = 0;
    const std::size_t goalIndex = count - 2;
    const Vec3 goal = graph.nodes[goalIndex].position;
    std::size_t length = 0;
    for (auto _ : state)
    {
        std::vector<float> g(count, 1e30f);
        std::vector<std::int32_t> parent(count, -1);
        std::vector<char> closed(count, 0);
        using Entry = std::pair<float, std::size_t>;
        // std::greater turns the queue round so that the smallest estimate is on top.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        g[startIndex] = 0.0f;
        open.emplace((graph.nodes[startIndex].position - goal).Length(), startIndex);
        bool found = false;
        while (!open.empty() && !found)
        {
            const std::size_t at = open.top().second;
            open.pop();
            // A node is pushed again when a cheaper way to it is found, and its older entries stay
            // in the heap; they are dropped here.
            if (closed[at] != 0)
            {
                continue;
            }
            closed[at] = 1;
            for (const kxPathNode* next : graph.nodes[at].neighbours)
            {
                const auto v = static_cast<std::size_t>(next - base);
                // Each link costs 10 less than its length, so 200 units count as 190. Links in
                // this grid are at least 140 long, so a cost stays positive.
                const float cost = g[at] + (next->position - graph.nodes[at].position).Length() - 10.0f;
                if (closed[v] != 0 || cost >= g[v])
                {
                    continue;
                }
                g[v] = cost;
                parent[v] = static_cast<std::int32_t>(at);
                // The search ends when the goal is first reached, so the goal itself is not
                // pushed.
                if (v == goalIndex)
                {
                    found = true;
                    break;
                }
                open.emplace(cost + (next->position - goal).Length(), v);
            }
        }
        length = 0;
        // Follows the parents back from the goal to the start, whose parent is -1, and counts both
        // ends; with no route the loop does not run and the length is 0.
        for (std::int32_t at = found ? static_cast<std::int32_t>(goalIndex) : -1; at >= 0;
             at = parent[static_cast<std::size_t>(at)])
        {
            ++length;
        }
        benchmark::DoNotOptimize(length);
    }
    state.counters["route"] = static_cast<double>(length);
}
BENCHMARK(BM_RaceRouteAStar)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
