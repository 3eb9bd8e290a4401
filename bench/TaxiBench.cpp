// The taxi mode's two hot paths. BM_PassengerStep: one world step (kxUpdate to each passenger) of N
// passengers of the sample passenger type near the camera on the recording null device, half of them riding
// in cars and the rest waving at the roadside while free player cars pass too fast to stop for. BM_RoadDistance:
// the create-passenger node's road distance across a grid of N road nodes between far corners, beside
// BM_RoadDistanceHeap, a textbook A* over a binary heap on the same graph and trips. BM_TaxiRoute: a computer
// taxi's route search on that grid towards a goal it cannot reach (a crossing that lost its roads), which
// expands every node it can reach, beside BM_TaxiRouteHeap, a textbook A* with the same costs and end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "NullVideoScope.h"
#include "engine/core/EngineMessages.h"
#include "engine/files/FileSystem.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/mission/core/MissionGame.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Passenger.h"
#include "game/taxi/TaxiRoute.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/core/CodePage.h"
#include "support/SinglePlayerGame.h"
#include "support/TestEntityManager.h"
#include "tools/pedestrians/CharacterFiles.h"
#include "tools/pedestrians/SampleFigures.h"

namespace
{

constexpr float kTaxiStep = 1.0f / 75.0f;

void BM_PassengerStep(benchmark::State& state)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velvet-taxi-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::u16string root = platform::Utf16FromUtf8(folder.string()) + u"/";
    WritePedestrianType(root, u"PedMan", 1);
    WritePassengerFiles(root, u"PedMan", 1);
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.string())));
    NullVideoScope video;
    {
        TestEntityManager entities;
        kxPhysicsWorld physics;
        kxCollisionPlane ground{0.0f, 1.0f, 0.0f, 0.0f};
        ground.SetCategoryBits(1);
        ground.AddToSpace(&physics);
        GameEntities = &entities;
        GamePhysics = &physics;
        SinglePlayerGame game;
        MissionGame = &game;
        auto* decals = new kxDecalRenderer();
        entities.Add(decals);
        kxCarType type;
        type.name = u"Bench";
        type.mass = 1300.0f;
        type.chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 6.0f, 22.0f}};
        type.skins.resize(1);
        type.passengerStart = Vec3{13.0f, 9.0f, -2.0f};
        type.passengerEnd = Vec3{5.0f, 9.0f, -1.0f};
        const auto count = static_cast<int>(state.range(0));
        std::vector<kxPassenger*> passengers;
        for (int p = 0; p < count; ++p)
        {
            const float x = static_cast<float>(p % 8) * 200.0f - 700.0f;
            const float z = static_cast<float>(p / 8) * 200.0f - 700.0f;
            auto* passenger = new kxPassenger(u"Pedestrians\\PedMan", p);
            passenger->SetPosition(Vec3{x, 0.0f, z});
            passenger->nearCamera = true;
            passenger->minTime = 1.0e6f;
            passenger->maxTime = 2.0e6f;
            entities.Add(passenger);
            // Every other one rides; the free player cars beside the others drive by at 100 km/h.
            auto* car = new kxCar(&type, 0, true);
            const bool riding = p % 2 == 0;
            car->Spawn(Vec3{x + 40.0f, 0.0f, z}, IdentityQuaternion, Vec3{0.0f, 0.0f, riding ? 0.0f : -280.0f}, 0);
            game.players.push_back(kxActivityPoint{car->id, car->GetPosition(), IdentityQuaternion, 1});
            if (riding)
            {
                kxPassengerCarPayload enter(kxPassengerEnter);
                enter.carId = car->id;
                kxSend(passenger, kxPassengerEnter, enter);
            }
            passengers.push_back(passenger);
        }
        float dt = kTaxiStep;
        for (int warm = 0; warm < 10; ++warm)
        {
            for (kxPassenger* passenger : passengers)
            {
                kxSend(passenger, kxUpdate, dt);
            }
        }
        for (auto _ : state)
        {
            for (kxPassenger* passenger : passengers)
            {
                kxSend(passenger, kxUpdate, dt);
            }
            benchmark::ClobberMemory();
        }
        while (!entities.entities.empty())
        {
            entities.Delete(entities.entities.begin()->second);
        }
        ground.RemoveFromSpace(&physics);
        MissionGame = nullptr;
        GameEntities = nullptr;
        GamePhysics = nullptr;
    }
    kxFileSystem::RemoveAllSources();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PassengerStep)->Arg(64)->Unit(benchmark::kMicrosecond);

// A square grid of roads 100 apart with every node joined to its four neighbours, a few crossings missing
// so that searches go round them.
kxPathGraph& RoadGrid(std::int64_t count)
{
    static kxPathGraph graph;
    const auto side = static_cast<int>(std::sqrt(static_cast<double>(count)));
    if (static_cast<int>(graph.nodes.size()) == side * side)
    {
        return graph;
    }
    graph.nodes.assign(static_cast<std::size_t>(side * side), kxPathNode{});
    std::mt19937 random(11);
    std::vector<bool> gone(graph.nodes.size());
    for (std::size_t i = 0; i < gone.size(); ++i)
    {
        gone[i] = random() % 10 == 0;
    }
    for (int r = 0; r < side; ++r)
    {
        for (int c = 0; c < side; ++c)
        {
            const auto at = static_cast<std::size_t>(r * side + c);
            graph.nodes[at].position = Vec3{static_cast<float>(c) * 100.0f, 0.0f, static_cast<float>(r) * 100.0f};
            const auto join = [&](int r2, int c2) {
                const auto other = static_cast<std::size_t>(r2 * side + c2);
                if (r2 >= 0 && r2 < side && c2 >= 0 && c2 < side && !gone[at] && !gone[other])
                {
                    graph.nodes[at].neighbours.push_back(&graph.nodes[other]);
                }
            };
            join(r, c - 1);
            join(r, c + 1);
            join(r - 1, c);
            join(r + 1, c);
        }
    }
    return graph;
}

// Trips between opposite quarters of the grid.
std::vector<std::pair<Vec3, Vec3>> Trips(std::int64_t count)
{
    const float extent = static_cast<float>(std::sqrt(static_cast<double>(count))) * 100.0f;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> low(0.0f, extent * 0.25f);
    std::uniform_real_distribution<float> high(extent * 0.75f, extent);
    std::vector<std::pair<Vec3, Vec3>> trips;
    for (int i = 0; i < 16; ++i)
    {
        trips.emplace_back(Vec3{low(random), 0.0f, low(random)}, Vec3{high(random), 0.0f, high(random)});
    }
    return trips;
}

// One trip a run, the trips in turn.
void RunTrips(benchmark::State& state, float (*distance)(const kxPathGraph&, const Vec3&, const Vec3&))
{
    const kxPathGraph& graph = RoadGrid(state.range(0));
    const std::vector<std::pair<Vec3, Vec3>> trips = Trips(state.range(0));
    std::size_t trip = 0;
    for (auto _ : state)
    {
        const auto& [from, to] = trips[trip++ % trips.size()];
        benchmark::DoNotOptimize(distance(graph, from, to));
    }
}

void BM_RoadDistance(benchmark::State& state)
{
    RunTrips(state, &RoadDistance);
}
BENCHMARK(BM_RoadDistance)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same edge costs, searched from a binary heap; a node's stale heap entries are skipped when popped.
float HeapRoadDistance(const kxPathGraph& graph, const Vec3& from, const Vec3& to)
{
    const std::int32_t goal = graph.FindNearestNode(to, false);
    const std::int32_t start = graph.FindNearestNode(from, false);
    if (goal < 0 || start < 0 || goal == start)
    {
        return (to - from).Length();
    }
    const std::vector<kxPathNode>& nodes = graph.nodes;
    const Vec3& target = nodes[static_cast<std::size_t>(goal)].position;
    std::vector<float> g(nodes.size(), 1e30f);
    std::vector<std::int32_t> parent(nodes.size(), -1);
    std::vector<bool> closed(nodes.size());
    using Item = std::pair<float, std::int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    g[static_cast<std::size_t>(start)] = 0.0f;
    open.emplace((nodes[static_cast<std::size_t>(start)].position - target).Length(), start);
    while (!open.empty())
    {
        const std::int32_t at = open.top().second;
        open.pop();
        if (closed[static_cast<std::size_t>(at)])
        {
            continue;
        }
        if (at == goal)
        {
            break;
        }
        closed[static_cast<std::size_t>(at)] = true;
        const kxPathNode& node = nodes[static_cast<std::size_t>(at)];
        for (const kxPathNode* next : node.neighbours)
        {
            const auto index = static_cast<std::int32_t>(next - nodes.data());
            const float cost = g[static_cast<std::size_t>(at)] + (next->position - node.position).Length() - 10.0f;
            if (!closed[static_cast<std::size_t>(index)] && cost < g[static_cast<std::size_t>(index)])
            {
                g[static_cast<std::size_t>(index)] = cost;
                parent[static_cast<std::size_t>(index)] = at;
                open.emplace(cost + (next->position - target).Length(), index);
            }
        }
    }
    if (parent[static_cast<std::size_t>(goal)] < 0)
    {
        return (to - from).Length();
    }
    float length = (to - target).Length();
    for (std::int32_t at = goal; parent[static_cast<std::size_t>(at)] >= 0; at = parent[static_cast<std::size_t>(at)])
    {
        length += (nodes[static_cast<std::size_t>(at)].position -
                   nodes[static_cast<std::size_t>(parent[static_cast<std::size_t>(at)])].position)
                      .Length();
    }
    return length + (nodes[static_cast<std::size_t>(start)].position - from).Length();
}

void BM_RoadDistanceHeap(benchmark::State& state)
{
    RunTrips(state, &HeapRoadDistance);
}
BENCHMARK(BM_RoadDistanceHeap)->Arg(10000)->Unit(benchmark::kMicrosecond);

// From the first crossing with roads towards the last one without, near the far corner.
std::pair<std::int32_t, Vec3> UnreachableTrip(const kxPathGraph& graph)
{
    std::int32_t start = 0;
    while (graph.nodes[static_cast<std::size_t>(start)].neighbours.empty())
    {
        ++start;
    }
    std::size_t goal = graph.nodes.size() - 1;
    while (!graph.nodes[goal].neighbours.empty())
    {
        --goal;
    }
    return {start, graph.nodes[goal].position};
}

void BM_TaxiRoute(benchmark::State& state)
{
    const kxPathGraph& graph = RoadGrid(state.range(0));
    const auto [start, goal] = UnreachableTrip(graph);
    kxTaxiRouteSearch search;
    std::vector<const kxPathNode*> route;
    const Vec3 goals[] = {goal};
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(search.Search(graph, start, goals, route));
    }
}
BENCHMARK(BM_TaxiRoute)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same search as a plain A*: a binary heap of (f, node), a best g per node, closed flags, fresh arrays
// per search; stale heap entries are skipped when popped.
void BM_TaxiRouteHeap(benchmark::State& state)
{
    const kxPathGraph& graph = RoadGrid(state.range(0));
    const auto [start, goal] = UnreachableTrip(graph);
    const std::vector<kxPathNode>& nodes = graph.nodes;
    for (auto _ : state)
    {
        std::vector<float> g(nodes.size(), 1e30f);
        std::vector<std::int32_t> parent(nodes.size(), -1);
        std::vector<char> closed(nodes.size(), 0);
        using Item = std::pair<float, std::int32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
        g[static_cast<std::size_t>(start)] = 0.0f;
        open.emplace((nodes[static_cast<std::size_t>(start)].position - goal).Length(), start);
        std::int32_t reached = -1;
        while (!open.empty() && reached < 0)
        {
            const std::int32_t at = open.top().second;
            open.pop();
            if (closed[static_cast<std::size_t>(at)] != 0)
            {
                continue;
            }
            closed[static_cast<std::size_t>(at)] = 1;
            const kxPathNode& node = nodes[static_cast<std::size_t>(at)];
            for (const kxPathNode* next : node.neighbours)
            {
                const auto index = static_cast<std::size_t>(next - nodes.data());
                const float cost = g[static_cast<std::size_t>(at)] + (next->position - node.position).Length();
                const float h = 1.1f * (next->position - goal).Length();
                if (closed[index] != 0 || cost >= g[index])
                {
                    continue;
                }
                g[index] = cost;
                parent[index] = at;
                if (h < 1.0f)
                {
                    reached = static_cast<std::int32_t>(index);
                    break;
                }
                open.emplace(cost + h, static_cast<std::int32_t>(index));
            }
        }
        benchmark::DoNotOptimize(reached);
    }
}
BENCHMARK(BM_TaxiRouteHeap)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
