// A firefight: N script pedestrians of the sample armed type (machine gun, pistol and bazooka), in modes 4, 5,
// 6 and 9 by turns, engaging four cars over the physics benchmark's 50,000-triangle ground (scaled to the
// city's units), on the recording null video device. One world step (kxUpdate to every entity: the
// pedestrians' sight tests, bursts, shots and strikes, and the bullets, rockets and casings they make) is
// timed, over a fixed 20 seconds of fire: the casings each gun leaves lie for 30 seconds, so the world
// grows all through a fight and a time-bound run would measure a different world on every machine. The
// second argument plays that many seconds of fire first, untimed.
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
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/effects/ViewRay.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/people/ScriptPed.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/core/CodePage.h"
#include "platform/core/Rand.h"
#include "platform/gfx/NullDevice.h"
#include "support/EngineDoubles.h"
#include "support/TestEntityManager.h"
#include "tools/pedestrians/SampleFigures.h"

namespace
{

constexpr float kScriptPedStep = 1.0f / 75.0f;
constexpr int kScriptPedCars = 4;

// The world the firefight stands in, set up as the game's: the ground as the city, the armed type on disk, the
// null video device, the shared view ray.
struct Battlefield
{
    Battlefield()
        : folder(std::filesystem::temp_directory_path() / ("velvet-scriptped-bench-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(folder);
        const std::u16string root = platform::Utf16FromUtf8(folder.string());
        WritePedestrianType(root + u"/", u"TERRORIST1", 1);
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(root));
        auto focused = std::make_unique<FocusedWindow>();
        auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        video->Open(focused.get(), kxVideoMode{800, 600}, none);
        gEngine->window = std::move(focused);
        gEngine->video = std::move(video);
        LayGround(physics, ground, 10.0f);
        GameWorldGeometry = &ground;
        GamePhysics = &physics;
        GameEntities = &entities;
        ray = std::make_unique<kxViewRay>();
        LoadPedTypes();
    }

    ~Battlefield()
    {
        while (!entities.entities.empty())
        {
            entities.Delete(entities.entities.begin()->second);
        }
        ray.reset();
        GameWorldGeometry = nullptr;
        ground.RemoveFromSpace(&physics);
        GameEntities = nullptr;
        GamePhysics = nullptr;
        PedTypesLoaded = false;
        PassengerPedTypes.clear();
        PedTypes.clear();
        gEngine->video.reset();
        kxFileSystem::RemoveAllSources();
        gEngine->window.reset();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    TestEntityManager entities;
    kxPhysicsWorld physics;
    kxTriMeshGeom ground;
    std::unique_ptr<kxViewRay> ray;
};

void BM_ScriptPedFirefight(benchmark::State& state)
{
    platform::SeedRand(9);
    {
        // Outlives the field, whose cars use it until the field clears its entities.
        kxCarType type;
        Battlefield field;
        TestEntityManager& entities = field.entities;
        type.name = u"Bench";
        type.mass = 1300.0f;
        type.chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 6.0f, 22.0f}};
        type.skins.resize(1);
        std::vector<std::int32_t> cars;
        for (int i = 0; i < kScriptPedCars; ++i)
        {
            auto* car = new kxCar(&type, 0, true);
            car->Spawn(Vec3{(static_cast<float>(i) - 1.5f) * 150.0f, 10.0f, 0.0f}, IdentityQuaternion, ZeroVector, 0);
            car->health = car->maxHealth = 1.0e9f;
            cars.push_back(car->id);
        }
        const std::int32_t modes[] = {kxScriptPed::kModeStandFire, kxScriptPed::kModeWalkFire,
                                      kxScriptPed::kModeRunFire, kxScriptPed::kModeCharge};
        const auto count = static_cast<int>(state.range(0));
        std::vector<kxScriptPed*> peds;
        for (int p = 0; p < count; ++p)
        {
            auto* ped = new kxScriptPed(PedTypes.front().get(), p);
            const float angle = static_cast<float>(p) * 2.0f * kPi / static_cast<float>(count);
            ped->Place(Vec3{std::cos(angle) * 400.0f, 5.0f, std::sin(angle) * 400.0f},
                       FacingRotation(Vec3{-std::cos(angle), 0.0f, -std::sin(angle)}));
            kxPedScriptPayload script;
            script.setMode = 1;
            script.mode = modes[p % 4];
            script.setHealth = 1;
            script.health = 1.0e9f;
            script.targetId = cars[static_cast<std::size_t>(p % kScriptPedCars)];
            kxSend(ped, kxPedScript, script);
            peds.push_back(ped);
        }
        // Into the fight: the first sight tests made, the bursts going; then, when asked, seconds of fire
        // before the timing (the casings and holes of a long fight lying about).
        const int before = 30 + static_cast<int>(state.range(1)) * 75;
        for (int i = 0; i < before; ++i)
        {
            float dt = kScriptPedStep;
            entities.Broadcast(kxUpdate, dt);
        }
        for (auto _ : state)
        {
            float dt = kScriptPedStep;
            entities.Broadcast(kxUpdate, dt);
            ++gEngine->frameNumber;
        }
        int engaged = 0;
        int firing = 0;
        for (const kxScriptPed* ped : peds)
        {
            engaged += ped->engaged != 0 ? 1 : 0;
            firing += ped->firing != 0 ? 1 : 0;
        }
        state.counters["engaged"] = engaged;
        state.counters["firing"] = firing;
        state.counters["entities"] = static_cast<double>(entities.entities.size());
    }
}
BENCHMARK(BM_ScriptPedFirefight)->Args({40, 0})->Args({40, 100})->Iterations(1500)->Unit(benchmark::kMicrosecond);

} // namespace
