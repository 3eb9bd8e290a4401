// Sensor volumes watching cars: 64 volume spheres each watching the same 16 cars, which move every step,
// one world step of the volumes' updates delivered through an update group as the game delivers them
// (follow, touch test per watched car, enter and leave reports to the volume trigger), and by turns in the
// same benchmark ODE testing the same 64 x 16 sphere pairs directly.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Alternate.h"
#include "engine/core/EngineMessages.h"
#include "engine/core/EntityManager.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameEntities.h"
#include "game/effects/Detector.h"
#include "game/effects/SensorTestSupport.h"
#include "game/mission/logic/VolumeTrigger.h"
#include "support/TestEntityManager.h"

namespace
{

constexpr int kVolumes = 64;
constexpr int kVolumeCars = 16;
constexpr float kRadius = 30.0f;
constexpr float kCarRadius = 5.0f;
constexpr int kVolumeStepsPerBatch = 20;

// Volumes on an 8 by 8 grid 100 units apart; cars circle through the grid, each on its own circle, so that
// every step some enter and some leave.
Vec3 VolumeCentre(int i)
{
    return Vec3{static_cast<float>(i % 8) * 100.0f, 0.0f, static_cast<float>(i / 8) * 100.0f};
}

Vec3 CarPosition(int car, int step)
{
    const float angle = static_cast<float>(step) * 0.05f + static_cast<float>(car) * 0.39f;
    const float orbit = 120.0f + static_cast<float>(car) * 20.0f;
    return Vec3{350.0f + orbit * std::cos(angle), 0.0f, 350.0f + orbit * std::sin(angle)};
}

void BM_VolumeWatchVsOde(benchmark::State& state)
{
    // The game delivers each world step's kxUpdate through its update group (declared first: it outlives the
    // manager that reports to it).
    kxMessageGroup updates;
    updates.AddMessageType(kxUpdate.Id());
    TestEntityManager entities;
    entities.AddListener(&updates);
    GameEntities = &entities;
    auto* trigger = new kxVolumeTrigger();
    entities.Add(trigger);
    std::vector<SensorTarget*> cars;
    std::vector<std::int32_t> carIds;
    for (int i = 0; i < kVolumeCars; ++i)
    {
        auto* car = new SensorTarget();
        car->sphere.SetRadius(kCarRadius);
        car->MoveTo(CarPosition(i, 0));
        entities.Add(car);
        cars.push_back(car);
        carIds.push_back(car->id);
    }
    for (int i = 0; i < kVolumes; ++i)
    {
        auto* volume = new kxEntityDetector(0, VolumeCentre(i), kRadius, true, carIds);
        volume->listenerId = trigger->id;
        entities.Add(volume);
    }

    kxPhysicsWorld physics;
    std::vector<dGeomID> rawVolumes;
    std::vector<dGeomID> rawCars;
    for (int i = 0; i < kVolumes; ++i)
    {
        const Vec3 c = VolumeCentre(i);
        rawVolumes.push_back(dCreateSphere(nullptr, kRadius));
        dGeomSetPosition(rawVolumes.back(), c.x, c.y, c.z);
    }
    for (int i = 0; i < kVolumeCars; ++i)
    {
        rawCars.push_back(dCreateSphere(nullptr, kCarRadius));
    }

    int ourStep = 0;
    int rawStep = 0;
    float dt = 1.0f / 75.0f;
    int inside = 0;
    Alternate(
        state, kVolumeStepsPerBatch,
        [&] {
            for (int s = 0; s < kVolumeStepsPerBatch; ++s)
            {
                ++ourStep;
                for (int i = 0; i < kVolumeCars; ++i)
                {
                    cars[static_cast<std::size_t>(i)]->MoveTo(CarPosition(i, ourStep));
                }
                updates.Broadcast(kxUpdate, dt);
            }
        },
        [&] {
            for (int s = 0; s < kVolumeStepsPerBatch; ++s)
            {
                ++rawStep;
                for (int i = 0; i < kVolumeCars; ++i)
                {
                    const Vec3 p = CarPosition(i, rawStep);
                    dGeomSetPosition(rawCars[static_cast<std::size_t>(i)], p.x, p.y, p.z);
                }
                inside = 0;
                for (dGeomID volume : rawVolumes)
                {
                    for (dGeomID car : rawCars)
                    {
                        dContactGeom point;
                        inside += dCollide(volume, car, 1, &point, sizeof point) > 0 ? 1 : 0;
                    }
                }
                benchmark::DoNotOptimize(inside);
            }
        });
    state.counters["reference_inside"] = inside;

    for (dGeomID geom : rawVolumes)
    {
        dGeomDestroy(geom);
    }
    for (dGeomID geom : rawCars)
    {
        dGeomDestroy(geom);
    }
    while (!entities.entities.empty())
    {
        entities.Delete(entities.entities.begin()->second);
    }
    GameEntities = nullptr;
}
BENCHMARK(BM_VolumeWatchVsOde)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
