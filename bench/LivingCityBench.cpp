// The living sample city on the recording null video device: the sample game folder's city, car types and
// pedestrian types; a traffic spawner with 100 cars and a pedestrian spawner with 200 walkers around the
// camera in the middle of the city, and 8 computer drivers hunting a coupe. The spawners fill the city in a
// warm-up (the camera circles so that the rings sweep every street); then one world step is timed: physics
// (collide and step), the cars, the drivers, the pedestrians, the spawners and the rest of the entities,
// each part's share reported in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "NullVideoScope.h"
#include "engine/core/EngineMessages.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/net/NetNode.h"
#include "engine/runtime/Engine.h"
#include "game/mission/actions/SpawnPedestrians.h"
#include "game/mission/actions/SpawnTraffic.h"
#include "game/mission/core/ScriptLoader.h"
#include "game/session/GameState.h"
#include "game/vehicles/Car.h"
#include "game/vehicles/PedType.h"
#include "game/vehicles/Pedestrian.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/AIDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "platform/core/CodePage.h"
#include "platform/core/Rand.h"
#include "tools/script/ScriptWriter.h"

namespace
{

constexpr float kStep = 1.0f / 75.0f;
constexpr int kTrafficCars = 100;
constexpr int kPedestrians = 200;
constexpr int kHunters = 8;
constexpr int kWarmUpSteps = 3000;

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
    if (dynamic_cast<kxSpawnTraffic*>(entity) != nullptr || dynamic_cast<kxSpawnPedestrians*>(entity) != nullptr)
    {
        return kSpawnerPart;
    }
    return kOtherPart;
}

// One world step as the world takes it, each entity's update timed under its part.
void TimedStep(kxGameState& game, double seconds[kParts])
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    game.world.physics.Collide();
    game.world.physics.Step(kStep);
    seconds[kPhysicsPart] += std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<kxMessageHandler*> updated;
    for (const auto& [id, entity] : game.entities->entities)
    {
        if (entity->CanHandle(static_cast<std::int32_t>(kxUpdate.Id())))
        {
            updated.push_back(entity);
        }
    }
    // Deletions (recycled drivers) wait until the step is over, as in a broadcast.
    game.entities->BeginDispatch();
    for (kxMessageHandler* entity : updated)
    {
        const auto before = Clock::now();
        float dt = kStep;
        kxSend(entity, kxUpdate, dt);
        seconds[PartOf(entity)] += std::chrono::duration<double>(Clock::now() - before).count();
    }
    game.entities->EndDispatch();
}

kxScript LivingScript()
{
    kxScript script;
    for (const auto& [name, count] : {std::pair{"kxSpawnTraffic", kTrafficCars}, std::pair{"kxSpawnPedestrians", kPedestrians}})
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
    platform::SeedRand(3);
    kxFileSystem::RemoveAllSources();
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(VR_GAME_DIR)));
    NullVideoScope device;
    {
        kxGameState game;
        game.world.fileName = u"Maps\\World.KXW";
        for (kxLoaderStep& step : game.steps)
        {
            std::int32_t cursor = 0;
            while (step(game.world, cursor) != 1.0f)
            {
            }
        }
        LoadCarTypes(false);
        LoadPedTypes();
        auto* camera = new kxEntityCamera();
        camera->mainView = true;
        camera->SetViewport(IntRect{0, 0, 800, 600});
        camera->SetFarDistance(10000.0f);
        game.entities->Add(camera);
        game.camera = camera;
        game.world.camera = camera;

        // The hunted coupe in the middle of the city and its 8 hunters around it.
        const std::int32_t coupeType = std::max(FindCarType(u"Coupe", true), 0);
        kxCarType* type = CarTypes[static_cast<std::size_t>(coupeType)].get();
        auto* prey = new kxCar(type, 0, true);
        prey->Spawn(Vec3{-400.0f, 0.0f, 0.0f}, IdentityQuaternion, ZeroVector, 0);
        for (int i = 0; i < kHunters; ++i)
        {
            auto* hunter = new kxAIDriver();
            auto* car = new kxCar(type, 0, true);
            car->Spawn(Vec3{-400.0f + 60.0f * static_cast<float>(i - kHunters / 2), 0.0f, -300.0f},
                       IdentityQuaternion, ZeroVector, 0);
            hunter->player->SetCar(car->id);
            hunter->targetSources = {prey->id};
            hunter->Register(0);
        }

        kxMemoryStream bytes(u"Scripts\\Living.kxScript", WriteScript(LivingScript()));
        std::vector<std::int32_t> roots;
        if (!ReadScript(game.entities, bytes, roots, 1) || roots.size() != 2)
        {
            state.SkipWithError("the spawners did not load");
            return;
        }
        auto* traffic = dynamic_cast<kxSpawnTraffic*>(game.entities->FindEntity(roots[0]));
        auto* people = dynamic_cast<kxSpawnPedestrians*>(game.entities->FindEntity(roots[1]));
        std::int32_t subject = 0;
        kxSend(traffic, kxTriggerMessage, subject);
        kxSend(people, kxTriggerMessage, subject);

        // The camera circles the middle of the city while the pools fill, then stands there.
        double warm[kParts] = {};
        for (int i = 0; i < kWarmUpSteps; ++i)
        {
            const float angle = 2.0f * kPi * static_cast<float>(i) / 600.0f;
            camera->SetPosition(Vec3{-400.0f + 800.0f * std::cos(angle), 60.0f, 800.0f * std::sin(angle)});
            camera->kxCamera::Update();
            TimedStep(game, warm);
        }
        camera->SetPosition(Vec3{-400.0f, 60.0f, 0.0f});
        camera->kxCamera::Update();

        double seconds[kParts] = {};
        for (auto _ : state)
        {
            TimedStep(game, seconds);
        }
        const double steps = static_cast<double>(state.iterations());
        const char* names[kParts] = {"physics_ms", "cars_ms", "drivers_ms", "pedestrians_ms", "spawners_ms",
                                     "others_ms"};
        for (int p = 0; p < kParts; ++p)
        {
            state.counters[names[p]] = seconds[p] * 1000.0 / steps;
        }
        state.counters["traffic_cars"] = static_cast<double>(traffic->inScene.size());
        state.counters["pedestrians"] = static_cast<double>(people->inScene.size());
        state.counters["hunters"] = kHunters;
        game.world.DiscardCity();
        game.entities->FlushDeletes();
    }
    FreeCarTypes();
    PedTypes.clear();
    kxFileSystem::RemoveAllSources();
}
BENCHMARK(BM_LivingCity)->Unit(benchmark::kMillisecond);

} // namespace
