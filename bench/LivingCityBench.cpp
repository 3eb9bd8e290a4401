// The living sample city on the recording null video device: the sample city's collision mesh, traffic
// graph and pavement graph (as the city generator makes them), a traffic spawner with 100 cars and a
// pedestrian spawner with 200 walkers of the sample type around the camera in the middle of the city, and 8
// computer drivers hunting a coupe. The spawners fill the city in a warm-up (the camera circles so that the
// rings sweep the streets); then one world step is timed: physics (collide and step), the cars, the drivers,
// the pedestrians, the spawners and the rest, each part's share reported in milliseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchCarType.h"
#include "NullVideoScope.h"
#include "engine/core/EngineMessages.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/mission/actions/SpawnPedestrians.h"
#include "game/mission/actions/SpawnTraffic.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/core/ScriptLoader.h"
#include "game/session/world/PathGraph.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/people/Pedestrian.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/AIDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "platform/core/CodePage.h"
#include "platform/core/Rand.h"
#include "support/SinglePlayerGame.h"
#include "support/TestEntityManager.h"
#include "tools/city-gen/CityGenerator.h"
#include "tools/pedestrians/SampleFigures.h"
#include "tools/script/ScriptWriter.h"

namespace
{

// At this step the 3000 warm-up steps make 40 seconds of the city's time.
constexpr float kLivingStep = 1.0f / 75.0f;
constexpr int kTrafficCars = 100;
constexpr int kPedestrians = 200;
constexpr int kHunters = 8;
constexpr int kWarmUpSteps = 3000;
// The middle of the city's street grid, a little left of the start street.
const Vec3 kMiddle{-400.0f, 60.0f, 0.0f};

// The values index the arrays of seconds, and kParts, kept last, is their size. The counter names
// in BM_LivingCity follow the same order, so a new part needs a name at the same place.
enum Part
{
    kPhysicsPart,
    kCarPart,
    kDriverPart,
    kPedestrianPart,
    kSpawnerPart,
    kOtherPart,
    kParts
};

// The first matching type wins, and anything unmatched, such as the camera, counts as other.
Part PartOf(kxMessageHandler* entity)
{
    if (dynamic_cast<kxCar*>(entity) != nullptr)
    {
        return kCarPart;
    }
    if (dynamic_cast<kxDriver*>(entity) != nullptr)
    {
        return kDriverPart;
    }
    if (dynamic_cast<kxSmartPed*>(entity) != nullptr)
    {
        return kPedestrianPart;
    }
    if (dynamic_cast<kxSpawner*>(entity) != nullptr)
    {
        return kSpawnerPart;
    }
    return kOtherPart;
}

// One world step as the world takes it, each entity's update timed under its part.
void TimedStep(kxEntityManager& entities, kxPhysicsWorld& physics, double seconds[kParts])
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    physics.Collide();
    physics.Step(kLivingStep);
    seconds[kPhysicsPart] += std::chrono::duration<double>(Clock::now() - start).count();
    // The receivers are gathered before any is updated, because an update can add entities and so
    // change the map being walked. One added during the step gets its first update in the next.
    std::vector<kxMessageHandler*> updated;
    for (const auto& [id, entity] : entities.entities)
    {
        if (entity->CanHandle(static_cast<std::int32_t>(kxUpdate.Id())))
        {
            updated.push_back(entity);
        }
    }
    // Deletions (recycled drivers) wait until the step is over, as in a broadcast.
    entities.BeginDispatch();
    for (kxMessageHandler* entity : updated)
    {
        const auto before = Clock::now();
        float dt = kLivingStep;
        kxSend(entity, kxUpdate, dt);
        // The right side is evaluated first, so finding the part is not timed. It also means the
        // entity is looked at after its own update, which is one more reason why deletions must
        // wait for EndDispatch.
        seconds[PartOf(entity)] += std::chrono::duration<double>(Clock::now() - before).count();
    }
    entities.EndDispatch();
}

// Turns neighbour indices into pointers between the nodes. All nodes are made before the first
// address is taken, and the vector must not grow afterwards, or the pointers would dangle. Indices
// out of range are dropped: neighbours {1, -1} in a graph of two nodes give one link.
template <class Node, class Source> void LinkGraph(std::vector<Node>& nodes, const std::vector<Source>& source)
{
    nodes.resize(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        nodes[i].position = source[i].position;
        for (const std::int32_t j : source[i].neighbours)
        {
            if (j >= 0 && static_cast<std::size_t>(j) < nodes.size())
            {
                nodes[i].neighbours.push_back(&nodes[static_cast<std::size_t>(j)]);
            }
        }
    }
}

// Two root nodes, traffic first and pedestrians second. BM_LivingCity relies on this order when it
// takes roots[0] and roots[1].
kxScript LivingScript()
{
    kxScript script;
    for (const auto& [name, count] :
         {std::pair{"kxSpawnTraffic", kTrafficCars}, std::pair{"kxSpawnPedestrians", kPedestrians}})
    {
        kxScriptNode node;
        node.className = name;
        node.values["count"] = count;
        script.nodes.push_back(node);
    }
    script.roots = {0, 1};
    return script;
}

void BM_LivingCity(benchmark::State& state)
{
    // A fixed seed starts every run from the same random sequence.
    platform::SeedRand(3);
    // The process id keeps two runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velvet-living-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    WritePedestrianType(platform::Utf16FromUtf8(folder.string()) + u"/", u"PedMan", 1);
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.string())));
    NullVideoScope device;
    {
        // The inner block ends the world's objects while the video device and the folder still
        // exist.
        WorldData city;
        CityManifest manifest;
        GenerateCity(CityOptions{}, city, manifest);
        TestEntityManager entities;
        kxPhysicsWorld physics;
        physics.CreateQuadTree(city.worldBox.centre, city.worldBox.halfExtents, 6);
        physics.SetGravity(Vec3{0.0f, -147.15f, 0.0f});
        kxTriMeshGeom ground;
        ground.Vertices() = city.collisionVertices;
        for (const auto& t : city.collisionTriangles)
        {
            ground.Triangles().push_back(kxTriMeshGeom::Triangle{t[0], t[1], t[2], t[3]});
        }
        ground.Build();
        ground.SetCategoryBits(1);
        ground.AddToSpace(&physics);
        physics.ApplyPending();
        LinkGraph(CarPathGraphA.nodes, city.carGraphA);
        LinkGraph(CarPathGraphB.nodes, city.carGraphB);
        LinkGraph(PedPathGraph.nodes, city.pedGraph);
        // These globals point at locals of this block, so they must be cleared before it ends.
        GameEntities = &entities;
        GamePhysics = &physics;
        GameWorldGeometry = &ground;
        LoadPedTypes();
        auto type = std::make_unique<kxCarType>();
        MakeType(*type);
        type->trafficMultiplier = 1;
        type->parkedMultiplier = 1;
        // The plain pointer is taken before the move and stays valid while CarTypes holds the
        // type. The cars below use it, so they must be gone before CarTypes is cleared.
        kxCarType* coupe = type.get();
        CarTypes.push_back(std::move(type));

        auto* camera = new kxEntityCamera();
        camera->SetViewport(IntRect{0, 0, 800, 600});
        camera->SetFarDistance(10000.0f);
        entities.Add(camera);
        SinglePlayerGame game;
        game.camera = camera;
        MissionGame = &game;

        // The hunted coupe in the middle of the city and its 8 hunters in the street beside it.
        auto* prey = new kxCar(coupe, 0, true);
        prey->Spawn(Vec3{kMiddle.x, 0.0f, kMiddle.z}, IdentityQuaternion, ZeroVector, 0);
        for (int i = 0; i < kHunters; ++i)
        {
            auto* hunter = new kxAIDriver();
            auto* car = new kxCar(coupe, 0, true);
            // The hunters stand 30 units apart in a row 300 units from the prey in z. Their x
            // offsets run from -120 for i = 0 to 90 for i = 7, so x goes from -520 to -310.
            car->Spawn(Vec3{kMiddle.x + 30.0f * static_cast<float>(i - kHunters / 2), 0.0f, kMiddle.z - 300.0f},
                       IdentityQuaternion, ZeroVector, 0);
            hunter->player->SetCar(car->id);
            hunter->targetSources = {prey->id};
            hunter->Register(0);
        }

        // The script is written to bytes and read back, so the spawners are made by the script
        // loader and not by hand.
        kxMemoryStream bytes(u"Scripts\\Living.kxScript", WriteScript(LivingScript()));
        std::vector<std::int32_t> roots;
        kxSpawnTraffic* traffic = nullptr;
        kxSpawnPedestrians* people = nullptr;
        if (ReadScript(&entities, bytes, roots, 1) && roots.size() == 2)
        {
            traffic = dynamic_cast<kxSpawnTraffic*>(entities.FindEntity(roots[0]));
            people = dynamic_cast<kxSpawnPedestrians*>(entities.FindEntity(roots[1]));
        }
        if (traffic == nullptr || people == nullptr)
        {
            // There is no return here, because the clean-up below must run in this case as well.
            state.SkipWithError("the spawners did not load");
        }
        else
        {
            std::int32_t subject = 0;
            // Both spawners are triggered before the warm-up, which gives them its steps to fill
            // the streets.
            kxSend(traffic, kxTriggerMessage, subject);
            kxSend(people, kxTriggerMessage, subject);
            // The camera circles the middle while the pools fill, then stands there.
            double warm[kParts] = {};
            for (int i = 0; i < kWarmUpSteps; ++i)
            {
                // One circle takes 600 steps, so the warm-up makes five. At i = 150 the angle is a
                // quarter turn and the camera is 800 units from the middle along z.
                const float angle = 2.0f * kPi * static_cast<float>(i) / 600.0f;
                camera->SetPosition(kMiddle + Vec3{800.0f * std::cos(angle), 0.0f, 800.0f * std::sin(angle)});
                // The qualified name calls the base class's Update directly, without choosing an
                // override.
                camera->kxCamera::Update();
                TimedStep(entities, physics, warm);
            }
            camera->SetPosition(kMiddle);
            camera->kxCamera::Update();
            // New totals, so that the warm-up's time does not enter the report.
            double seconds[kParts] = {};
            for (auto _ : state)
            {
                TimedStep(entities, physics, seconds);
            }
            const double steps = static_cast<double>(state.iterations());
            const char* names[kParts] = {"physics_ms", "cars_ms", "drivers_ms", "pedestrians_ms", "spawners_ms",
                                         "others_ms"};
            for (int p = 0; p < kParts; ++p)
            {
                // Seconds over all steps become milliseconds a step: 0.6 s over 300 steps gives 2
                // ms.
                state.counters[names[p]] = seconds[p] * 1000.0 / steps;
            }
            // The numbers present at the end show how near the spawners came to the 100 cars and
            // 200 walkers asked for, and so what load the times belong to.
            state.counters["traffic_cars"] = static_cast<double>(traffic->inScene.size());
            state.counters["pedestrians"] = static_cast<double>(people->inScene.size());
        }
        // Entities go first, while the physics world, types and graphs are still there. Each pass
        // takes the first one afresh, since a deletion changes the map and would spoil a kept
        // iterator.
        while (!entities.entities.empty())
        {
            entities.Delete(entities.entities.begin()->second);
        }
        MissionGame = nullptr;
        // The ground leaves the world while both still exist.
        ground.RemoveFromSpace(&physics);
        GameWorldGeometry = nullptr;
        GameEntities = nullptr;
        GamePhysics = nullptr;
        CarPathGraphA.nodes.clear();
        CarPathGraphB.nodes.clear();
        PedPathGraph.nodes.clear();
        CarTypes.clear();
        PedTypes.clear();
        PassengerPedTypes.clear();
        // The flag is reset with the lists, because the library may call this function several
        // times and each call loads the types anew.
        PedTypesLoaded = false;
    }
    // The source is dropped before the folder it reads from is deleted.
    kxFileSystem::RemoveAllSources();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LivingCity)->Unit(benchmark::kMillisecond);

} // namespace
