// Bullets in flight: 1,000 bullets, one world step of their updates over a 50,000-triangle city with 32 parked
// cars in the collision space, and by turns in the same benchmark ODE colliding the same 1,000 rays with the
// same space directly.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Alternate.h"
#include "GroundMesh.h"
#include "engine/core/EngineMessages.h"
#include "engine/core/EntityManager.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameEntities.h"
#include "game/effects/projectiles/Bullet.h"
#include "support/TestEntityManager.h"

namespace
{

// Compares the bullets' Update with plain ODE ray queries over one scene, built on first use and
// kept for the whole run. City fills the collision space and draws the start and direction of each
// shot, and both sides read those same arrays. Alternate runs the two lambdas by turns; on the
// reference side NearCallback narrows each ray's contacts down to the closest. The bullets find
// the world and the entity manager through GamePhysics and GameEntities, which stay set until the
// last bullet is deleted.
constexpr int kBullets = 1000;
constexpr int kCars = 32;
constexpr float kBulletStep = 1.0f / 75.0f;
// Cells of 20 units: the ground spans 2,500 by 4,000.
constexpr float kCell = 20.0f;

struct City
{
    City()
    {
        // The tree comes first because the ground and cars are added to this space below.
        physics.CreateQuadTree(Vec3{}, Vec3{2000.0f, 500.0f, 2500.0f}, 6);
        BuildGround(ground.Vertices(), ground.Triangles(), kCell);
        ground.Build();
        ground.SetCategoryBits(1);
        ground.SetCollideBits(0xFFFFFFFFu);
        ground.AddToSpace(&physics);
        std::uint32_t seed = 4242;
        const auto next = [&seed] {
            // The unsigned product wraps on purpose. Bits 16 to 30 give a value from 0 to 1
            // inclusive: the seed 4242 becomes 910374157, whose bits are 13891, or about 0.424.
            seed = seed * 214013u + 2531011u;
            return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f;
        };
        for (int i = 0; i < kCars; ++i)
        {
            auto car = std::make_unique<kxCollisionBox>(Vec3{10.0f, 7.0f, 20.0f});
            car->SetCategoryBits(0x200);
            car->SetCollideBits(0xFFFFFFFFu);
            // Braces evaluate left to right, so x is drawn before z and the layout is the same on
            // each run. The first draw, 0.424, puts the first car at x = -152.
            car->SetPosition(Vec3{-1000.0f + next() * 2000.0f, 8.0f, -1800.0f + next() * 3600.0f});
            car->AddToSpace(&physics);
            cars.push_back(std::move(car));
        }
        // Level shots above the roofs in every direction, each covering 667 units a step.
        for (int i = 0; i < kBullets; ++i)
        {
            const float angle = next() * 6.2831853f;
            starts.push_back(Vec3{-1000.0f + next() * 2000.0f, 30.0f + next() * 20.0f, -1800.0f + next() * 3600.0f});
            directions.push_back(Vec3{std::cos(angle), 0.0f, std::sin(angle)});
        }
        // ODE works out the bounds of new geoms at the next collision, so one untimed pass takes
        // that cost before measuring.
        physics.Collide();
    }
    ~City()
    {
        // The geoms leave the space while it still exists; the members are destroyed only after
        // this body.
        for (auto& car : cars)
        {
            car->RemoveFromSpace(&physics);
        }
        ground.RemoveFromSpace(&physics);
    }

    kxPhysicsWorld physics;
    kxTriMeshGeom ground;
    std::vector<std::unique_ptr<kxCollisionBox>> cars;
    std::vector<Vec3> starts;
    std::vector<Vec3> directions;
};

City& SharedCity()
{
    // The benchmark function may be called several times while the library settles on an iteration
    // count; the static builds the city only once.
    static City city;
    return city;
}

struct Nearest
{
    // Stands for no hit: a ray is only about 667 units long, so no real depth comes near it.
    double depth = 1e9;
};

void NearCallback(void* data, dGeomID ray, dGeomID other)
{
    dContactGeom points[kxPhysicsWorld::kMaxPairContacts];
    // For a ray, ODE's contact depth is the distance from its start, so the smallest is the
    // nearest hit. With no contacts n is 0 and the depth stays as it was.
    const int n = dCollide(ray, other, kxPhysicsWorld::kMaxPairContacts, points, sizeof(dContactGeom));
    auto* nearest = static_cast<Nearest*>(data);
    for (int i = 0; i < n; ++i)
    {
        nearest->depth = std::min(nearest->depth, points[i].depth);
    }
}

void BM_BulletsVsOde(benchmark::State& state)
{
    City& city = SharedCity();
    TestEntityManager entities;
    GamePhysics = &city.physics;
    GameEntities = &entities;
    std::vector<kxBullet*> bullets;
    for (int i = 0; i < kBullets; ++i)
    {
        bullets.push_back(kxBullet::FireSimple(nullptr, city.starts[static_cast<std::size_t>(i)],
                                               city.directions[static_cast<std::size_t>(i)], false, 1.0f));
    }
    // The length is one step's flight, 50000 / 75 = 667 units. The ray belongs to no space and is
    // tested only when asked.
    dGeomID ray = dCreateRay(nullptr, 50000.0 * kBulletStep);
    dGeomRaySetBackfaceCull(ray, 1);
    // Stopping at the first contact found would not do, as it need not be the nearest.
    dGeomRaySetFirstContact(ray, 0);
    dGeomSetCategoryBits(ray, 0xA0);
    // ODE tests a pair when either side accepts the other. The cars' 0x200 is not in 7, but their
    // collide bits include the ray's 0xA0, so they are still hit.
    dGeomSetCollideBits(ray, 7);
    float dt = kBulletStep;
    int rawHits = 0;
    Alternate(
        state, kBullets,
        [&] {
            for (kxBullet* bullet : bullets)
            {
                // Every step the first of the flight, so that the same rays are tested each time.
                bullet->firstStep = true;
                bullet->Update(&dt);
            }
        },
        [&] {
            // Cleared for each batch, so the counter reports one batch's hits and not a sum over
            // the run.
            rawHits = 0;
            for (int i = 0; i < kBullets; ++i)
            {
                const Vec3& s = city.starts[static_cast<std::size_t>(i)];
                const Vec3& d = city.directions[static_cast<std::size_t>(i)];
                dGeomRaySet(ray, s.x, s.y, s.z, d.x, d.y, d.z);
                Nearest nearest;
                // An ODE space is itself a geom, which is what allows the cast.
                dSpaceCollide2(ray, reinterpret_cast<dGeomID>(city.physics.Space()), &nearest, &NearCallback);
                rawHits += nearest.depth < 1e9 ? 1 : 0;
            }
            benchmark::DoNotOptimize(rawHits);
        });
    state.counters["reference_hits"] = rawHits;
    dGeomDestroy(ray);
    std::uint8_t end = 0;
    // Sent while both globals are still set, so that whatever answers the reset can use them.
    entities.Broadcast(kxGameReset, end);
    // Each bullet takes itself off the list as it goes.
    while (!BulletFreeList.empty())
    {
        delete BulletFreeList.back();
    }
    GameEntities = nullptr;
    GamePhysics = nullptr;
}
// Alternate reports its own times through SetIterationTime, which count only with manual timing;
// otherwise the figure would cover both sides.
BENCHMARK(BM_BulletsVsOde)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
