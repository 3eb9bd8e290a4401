// Sensor volumes watching cars: 64 volume spheres each watching the same 16 cars, which move every step,
// one world step of the volumes' updates (follow, touch test per watched car, enter and leave reports to the
// volume trigger), against ODE testing the same 64 x 16 sphere pairs directly.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameEntities.h"
#include "game/effects/Detector.h"
#include "game/effects/SensorTestSupport.h"
#include "game/mission/logic/VolumeTrigger.h"
#include "support/TestEntityManager.h"

namespace
{

constexpr int kVolumes = 64;
constexpr int kCars = 16;
constexpr float kRadius = 30.0f;
constexpr float kCarRadius = 5.0f;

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

void BM_VolumeWatch(benchmark::State& state)
{
    TestEntityManager entities;
    GameEntities = &entities;
    auto* trigger = new kxVolumeTrigger();
    entities.Add(trigger);
    std::vector<SensorTarget*> cars;
    std::vector<std::int32_t> carIds;
    for (int i = 0; i < kCars; ++i)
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
    int step = 0;
    float dt = 1.0f / 75.0f;
    for (auto _ : state)
    {
        ++step;
        for (int i = 0; i < kCars; ++i)
        {
            cars[static_cast<std::size_t>(i)]->MoveTo(CarPosition(i, step));
        }
        entities.Broadcast(kxUpdate, dt);
    }
    while (!entities.entities.empty())
    {
        entities.Delete(entities.entities.begin()->second);
    }
    GameEntities = nullptr;
}
BENCHMARK(BM_VolumeWatch)->Args({kVolumes, kCars})->ArgNames({"volumes", "cars"})->Unit(benchmark::kMicrosecond);

void BM_VolumeWatchRawOde(benchmark::State& state)
{
    kxPhysicsWorld physics;
    std::vector<dGeomID> volumes;
    std::vector<dGeomID> cars;
    for (int i = 0; i < kVolumes; ++i)
    {
        const Vec3 c = VolumeCentre(i);
        volumes.push_back(dCreateSphere(nullptr, kRadius));
        dGeomSetPosition(volumes.back(), c.x, c.y, c.z);
    }
    for (int i = 0; i < kCars; ++i)
    {
        cars.push_back(dCreateSphere(nullptr, kCarRadius));
    }
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        for (int i = 0; i < kCars; ++i)
        {
            const Vec3 p = CarPosition(i, step);
            dGeomSetPosition(cars[static_cast<std::size_t>(i)], p.x, p.y, p.z);
        }
        int inside = 0;
        for (dGeomID volume : volumes)
        {
            for (dGeomID car : cars)
            {
                dContactGeom point;
                inside += dCollide(volume, car, 1, &point, sizeof point) > 0 ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(inside);
    }
    for (dGeomID geom : volumes)
    {
        dGeomDestroy(geom);
    }
    for (dGeomID geom : cars)
    {
        dGeomDestroy(geom);
    }
}
BENCHMARK(BM_VolumeWatchRawOde)->Args({kVolumes, kCars})->ArgNames({"volumes", "cars"})->Unit(benchmark::kMicrosecond);

} // namespace
