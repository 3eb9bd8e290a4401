// 200 pedestrians of the sample type walking a 5,000-node graph over the physics benchmark's 50,000-triangle
// ground (scaled to the city's units), on the recording null video device: one world step (kxUpdate to
// every pedestrian) plus one visibility pass of the main camera, which sees them all and poses their
// skeletons (no drawing). Walkers stand on their graph; the second benchmark lets every one fall onto the
// ground, as each does once it has been hit. The shadow queue is emptied outside the timing, as the decal
// renderer's pass does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "GroundMesh.h"
#include "engine/core/EngineMessages.h"
#include "engine/files/FileSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/D3D9Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/vehicles/people/PedPathNode.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/people/Pedestrian.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/core/CodePage.h"
#include "platform/core/Rand.h"
#include "platform/gfx/NullDevice.h"
#include "support/EngineDoubles.h"
#include "support/TestEntityManager.h"
#include "tools/pedestrians/SampleFigures.h"

namespace
{

// 50 columns by 100 rows give the 5,000 nodes; at spacings of 24 and 19 the graph covers roughly
// 1,200 by 1,900 units.
constexpr int kColumns = 50;
constexpr int kRows = 100;
constexpr float kColumnSpacing = 24.0f;
constexpr float kRowSpacing = 19.0f;
constexpr float kPedestrianGroundCell = 10.0f;
constexpr float kPedestrianStep = 1.0f / 75.0f;

// A grid of nodes, each joined to its four neighbours, centred on the origin.
std::vector<kxPedPathNode> Graph()
{
    // Sized once, before any address is taken: the neighbour lists hold pointers into this vector,
    // so growing it, or copying it instead of moving it, would leave them pointing at other
    // storage.
    std::vector<kxPedPathNode> nodes(kColumns * kRows);
    for (int r = 0; r < kRows; ++r)
    {
        for (int c = 0; c < kColumns; ++c)
        {
            kxPedPathNode& node = nodes[static_cast<std::size_t>(r * kColumns + c)];
            // Half the count is subtracted as a float, so x runs from (0 - 25) * 24 = -600 to (49
            // - 25) * 24 = 576, and z from -950 to 931.
            node.position = Vec3{(static_cast<float>(c) - kColumns / 2.0f) * kColumnSpacing, 0.0f,
                                 (static_cast<float>(r) - kRows / 2.0f) * kRowSpacing};
            const auto at = [&nodes](int row, int column)
            { return &nodes[static_cast<std::size_t>(row * kColumns + column)]; };
            // Each test keeps the index inside the grid: without it, column 0 would be joined to
            // the last node of the row before. A corner node ends with two neighbours, another
            // border node with three.
            if (c > 0)
            {
                node.neighbours.push_back(at(r, c - 1));
            }
            if (c + 1 < kColumns)
            {
                node.neighbours.push_back(at(r, c + 1));
            }
            if (r > 0)
            {
                node.neighbours.push_back(at(r - 1, c));
            }
            if (r + 1 < kRows)
            {
                node.neighbours.push_back(at(r + 1, c));
            }
        }
    }
    return nodes;
}

void WalkPedestrians(benchmark::State& state, bool falling)
{
    // A fixed seed repeats the same draws from platform::Rand in each run, so the start nodes
    // picked below do not change between runs.
    platform::SeedRand(5);
    // The process id keeps two runs at the same time from writing into, or removing, each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velvet-ped-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    WritePedestrianType(platform::Utf16FromUtf8(folder.string()) + u"/", u"PedMan", 1);
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.string())));
    auto focused = std::make_unique<FocusedWindow>();
    FocusedWindow* window = focused.get();
    gEngine->window = std::move(focused);
    auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
    std::vector<kxTexture*> none;
    video->Open(window, kxVideoMode{800, 600}, none);
    gEngine->video = std::move(video);
    {
        // This block ends before the video device and window are released, so the entities and the
        // physics world are destroyed while both still exist.
        TestEntityManager entities;
        kxPhysicsWorld physics;
        kxTriMeshGeom ground;
        LayGround(physics, ground, kPedestrianGroundCell);
        GameEntities = &entities;
        GamePhysics = &physics;
        auto* decals = new kxDecalRenderer();
        entities.Add(decals);
        LoadPedTypes();
        std::vector<kxPedPathNode> graph = Graph();
        const auto count = static_cast<int>(state.range(0));
        std::vector<kxSmartPed*> peds;
        for (int p = 0; p < count; ++p)
        {
            // The cast makes the draw unsigned, so the remainder is a valid index, 0 to 4,999;
            // several pedestrians may start on the same node.
            kxPedPathNode* from = &graph[static_cast<std::size_t>(platform::Rand()) % graph.size()];
            auto* ped = new kxSmartPed();
            ped->Load(PedTypes.front().get(), p);
            ped->previousNode = from;
            ped->nextNode = from->PickNextNode(nullptr);
            entities.Add(ped);
            ped->SetAnimState(kxSmartPed::kWalk);
            if (falling)
            {
                ped->EnableGravity();
            }
            peds.push_back(ped);
        }
        // Not added to the entity manager, so the clean-up loop does not reach it and it is
        // deleted by hand.
        auto* camera = new kxEntityCamera();
        camera->mainView = true;
        camera->SetViewport(IntRect{0, 0, 800, 600});
        camera->SetFov(90.0f);
        camera->SetFarDistance(10000.0f);
        camera->SetPosition(Vec3{0.0f, 1800.0f, 0.0f});
        camera->orientation = Quaternion::FromAxisAngle(Vec3{1.0f, 0.0f, 0.0f}, kPi / 2.0f);
        // The qualified call runs the base camera's update, whatever kxEntityCamera declares
        // itself, and comes after the viewport, position and orientation have been set.
        camera->kxCamera::Update();
        gEngine->frameTime = kPedestrianStep;
        kxRenderPayload drawDecals;
        drawDecals.passIndex = kGeometryPass;
        drawDecals.passMask = 1 << kGeometryPass;
        int visible = 0;
        for (auto _ : state)
        {
            float dt = kPedestrianStep;
            entities.Broadcast(kxUpdate, dt);
            // Restarted for each step, so the counter reports the last visibility pass rather than
            // a sum over iterations.
            visible = 0;
            for (kxSmartPed* ped : peds)
            {
                kxVisTestPayload test;
                test.camera = camera;
                kxSend(ped, kxVisTest, test);
                visible += test.visible ? 1 : 0;
            }
            ++gEngine->frameNumber;
            state.PauseTiming();
            kxSend(decals, kxRender, drawDecals);
            state.ResumeTiming();
        }
        state.counters["visible"] = visible;
        state.counters["nodes"] = static_cast<double>(graph.size());
        state.counters["triangles"] = static_cast<double>(ground.Triangles().size());
        delete camera;
        // begin() is read afresh each time because a deletion changes the container. The
        // pedestrians go before PedTypes is cleared, as each was loaded from a pointer to a type
        // in it.
        while (!entities.entities.empty())
        {
            entities.Delete(entities.entities.begin()->second);
        }
        ground.RemoveFromSpace(&physics);
        // These are global and both benchmarks run in one process, so the next call has to find
        // the lists empty and load the type it has just written.
        PedTypes.clear();
        PassengerPedTypes.clear();
        PedTypesLoaded = false;
        GameEntities = nullptr;
        GamePhysics = nullptr;
    }
    // The device was opened on this window, so it goes first.
    gEngine->video.reset();
    gEngine->window.reset();
    kxFileSystem::RemoveAllSources();
    std::filesystem::remove_all(folder);
}
void BM_PedestrianWalk(benchmark::State& state)
{
    WalkPedestrians(state, false);
}
BENCHMARK(BM_PedestrianWalk)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same crowd with every pedestrian falling onto the ground, as each does once it has been hit.
void BM_PedestrianWalkFalling(benchmark::State& state)
{
    WalkPedestrians(state, true);
}
BENCHMARK(BM_PedestrianWalkFalling)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
