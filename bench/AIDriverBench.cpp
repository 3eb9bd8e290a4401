// Computer drivers choosing their targets: each of N drivers has the same 16 equal-priority cars as its
// targets, in an order of its own, so that a step finds several nearer candidates in turn and casts a view
// ray for each, over the physics benchmark's 50,000-triangle ground. Only the drivers' step is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "GroundMesh.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/effects/ViewRay.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/AIDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "support/TestEntityManager.h"

namespace
{

// Builds one scene, lets each driver choose from the same cars, and times nothing but the loop of
// Step calls. Cars and drivers reach the entity manager, physics world and ground through the
// globals GameEntities, GamePhysics and GameWorldGeometry, so these are set before the first car
// is made and cleared only after the last entity is deleted. What the drivers chose is counted
// after timing and reported as a counter.
constexpr float kStep = 1.0f / 75.0f;
constexpr int kTargets = 16;

void BM_AIDriverStep(benchmark::State& state)
{
    TestEntityManager entities;
    kxPhysicsWorld physics;
    kxTriMeshGeom ground;
    LayGround(physics, ground, 10.0f);
    GameEntities = &entities;
    GamePhysics = &physics;
    GameWorldGeometry = &ground;
    {
        // The ray and the car type live in this inner block, so they go while the physics world is
        // still up. The cars hold the type's address, so they must be deleted before the block
        // ends.
        kxViewRay ray;
        kxCarType type;
        type.name = u"Bench";
        type.mass = 1300.0f;
        type.chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 6.0f, 22.0f}};
        type.skins.resize(1);
        type.gearCount = 5;
        type.gearRatios = {-3.2f, 0.0f, 3.1f, 2.1f, 1.5f, 1.15f, 0.9f};

        std::vector<std::int32_t> targets;
        for (int i = 0; i < kTargets; ++i)
        {
            auto* car = new kxCar(&type, 0, true);
            // A 4 by 4 grid, 300 units apart and centred on the origin: car 6 is in column 2, row
            // 1, so it stands at x = 150, z = -150.
            const float x = (static_cast<float>(i % 4) - 1.5f) * 300.0f;
            const float z = (static_cast<float>(i / 4) - 1.5f) * 300.0f;
            car->Spawn(Vec3{x, 10.0f, z}, IdentityQuaternion, ZeroVector, 0);
            car->targetPriority = 0.5f;
            targets.push_back(car->id);
        }
        // One generator with a fixed seed serves all drivers in turn, so their orders differ from
        // each other but repeat from run to run.
        std::mt19937 shuffle(7);
        std::vector<kxAIDriver*> drivers;
        const auto count = static_cast<int>(state.range(0));
        for (int i = 0; i < count; ++i)
        {
            auto* driver = new kxAIDriver();
            auto* car = new kxCar(&type, 0, true);
            // With 8 drivers x runs from -350 to 350, in a row 250 units outside the nearest
            // targets at z = -450.
            car->Spawn(Vec3{(static_cast<float>(i) - 3.5f) * 100.0f, 10.0f, -700.0f}, IdentityQuaternion,
                       ZeroVector, 0);
            driver->player->SetCar(car->id);
            driver->targetSources = targets;
            std::shuffle(driver->targetSources.begin(), driver->targetSources.end(), shuffle);
            driver->Register(0);
            drivers.push_back(driver);
        }
        for (auto _ : state)
        {
            for (kxAIDriver* driver : drivers)
            {
                // Nothing is reset between iterations, so a driver starts each step with what the
                // last one left.
                driver->Step(kStep);
            }
        }
        int chosen = 0;
        for (const kxAIDriver* driver : drivers)
        {
            chosen += driver->target != 0 ? 1 : 0;
        }
        state.counters["withTarget"] = chosen;
        state.counters["triangles"] = static_cast<double>(ground.Triangles().size());
        // Starts again from begin() each time because Delete changes the map.
        while (!entities.entities.empty())
        {
            entities.Delete(entities.entities.begin()->second);
        }
    }
    ground.RemoveFromSpace(&physics);
    GameWorldGeometry = nullptr;
    GameEntities = nullptr;
    GamePhysics = nullptr;
}
BENCHMARK(BM_AIDriverStep)->Arg(8)->Unit(benchmark::kMicrosecond);

} // namespace
