// 32 cars driven by test drivers over the physics benchmark's 50,000-triangle ground (scaled to the city's
// units): one world step is the physics (collision with the cars' contact handling, then the step) and
// kxUpdate to every car and driver. The bare benchmark times the same scene's physics alone; the cars' own
// code is the difference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "BenchCarType.h"
#include "GroundMesh.h"
#include "engine/core/EngineMessages.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/Player.h"
#include "platform/core/Rand.h"
#include "support/TestDriver.h"
#include "support/TestEntityManager.h"

namespace
{

constexpr float kCarStep = 1.0f / 75.0f;
constexpr float kGroundCell = 10.0f;

void DriveCars(benchmark::State& state, bool carsToo)
{
    platform::SeedRand(3);
    TestEntityManager entities;
    kxPhysicsWorld physics;
    kxTriMeshGeom ground;
    LayGround(physics, ground, kGroundCell);
    physics.SetGravity(Vec3{0.0f, -147.15f, 0.0f});
    GameEntities = &entities;
    GamePhysics = &physics;
    kxCarType type;
    MakeType(type);
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
    {
        auto* car = new kxCar(&type, 0, true);
        // Four columns by eight rows, each car circling in a cell of its own well inside the mesh.
        const float x = (static_cast<float>(i % 4) - 1.5f) * 200.0f;
        const float z = (static_cast<float>(i / 4) - 3.5f) * 220.0f;
        car->Spawn(Vec3{x, 10.0f, z}, IdentityQuaternion, ZeroVector, 0);
        auto* slot = new kxPlayer();
        entities.Add(slot);
        slot->SetCar(car->id);
        auto* driver = new TestDriver();
        driver->SetPlayer(slot);
        driver->Register(0);
        // Circling at town speeds keeps every car on the ground mesh.
        driver->throttle = 0.6f;
        driver->cruise = 150.0f;
        driver->steer = i % 2 == 0 ? 0.8f : -0.8f;
    }
    // Settle onto the ground and get going before timing.
    float dt = kCarStep;
    for (int i = 0; i < 75; ++i)
    {
        physics.Collide();
        physics.Step(dt);
        entities.Broadcast(kxUpdate, dt);
    }
    for (auto _ : state)
    {
        physics.Collide();
        physics.Step(dt);
        if (carsToo)
        {
            entities.Broadcast(kxUpdate, dt);
        }
    }
    state.counters["triangles"] = static_cast<double>(ground.Triangles().size());
    int grounded = 0;
    int fallen = 0;
    std::vector<float> speeds;
    for (const auto& [id, entity] : entities.entities)
    {
        if (auto* car = dynamic_cast<kxCar*>(entity))
        {
            grounded += car->IsGrounded() ? 1 : 0;
            fallen += car->GetPosition().y < -100.0f ? 1 : 0;
            speeds.push_back(car->GetLinearVelocity().Length());
        }
    }
    // The cars are on their wheels and moving; a car knocked off the mesh's edge falls for good.
    std::sort(speeds.begin(), speeds.end());
    state.counters["grounded"] = grounded;
    state.counters["fallen"] = fallen;
    state.counters["medianSpeed"] = speeds.empty() ? 0.0f : speeds[speeds.size() / 2];
    while (!entities.entities.empty())
    {
        entities.Delete(entities.entities.begin()->second);
    }
    ground.RemoveFromSpace(&physics);
    GameEntities = nullptr;
    GamePhysics = nullptr;
}

void BM_CarStep(benchmark::State& state)
{
    DriveCars(state, true);
}
BENCHMARK(BM_CarStep)->Arg(32)->Unit(benchmark::kMicrosecond);

// The same scene with the cars' step left out: their bodies and contacts only.
void BM_CarStepBarePhysics(benchmark::State& state)
{
    DriveCars(state, false);
}
BENCHMARK(BM_CarStepBarePhysics)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace
