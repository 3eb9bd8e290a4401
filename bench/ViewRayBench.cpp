// The view ray's ground query: 1,000 rays cast straight down onto a city-sized mesh of about 50,000
// triangles, through kxViewRay (the pair test, the contacts as messages, the nearest kept), and by turns in
// the same benchmark ODE colliding the same rays with the same mesh directly.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Alternate.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameEntities.h"
#include "game/effects/ViewRay.h"

namespace
{

// 158 x 158 cells of two triangles: 49,928 triangles over 3,160 units, gently rolling.
constexpr int kCells = 158;
constexpr float kViewRayCell = 20.0f;
constexpr int kRays = 1000;

struct Ground
{
    Ground()
    {
        // The bounds are inclusive, since 158 cells need 159 vertices along each side. Vertices go
        // in row by row, so the one at (x, z) has index z * 159 + x, which the triangle loop
        // relies on.
        for (int z = 0; z <= kCells; ++z)
        {
            for (int x = 0; x <= kCells; ++x)
            {
                const float fx = static_cast<float>(x) * kViewRayCell;
                const float fz = static_cast<float>(z) * kViewRayCell;
                mesh.Vertices().push_back(Vec3{fx, 8.0f * std::sin(fx * 0.01f) * std::cos(fz * 0.013f), fz});
            }
        }
        for (int z = 0; z < kCells; ++z)
        {
            for (int x = 0; x < kCells; ++x)
            {
                // For the cell x = 2, z = 1 this gives a = 161, b = 162, c = 320 and d = 321.
                const std::int32_t a = z * (kCells + 1) + x;
                const std::int32_t b = a + 1;
                const std::int32_t c = a + kCells + 1;
                const std::int32_t d = c + 1;
                // The two triangles share the edge b-c, and both are wound so that their normals
                // point up, towards the rays.
                mesh.Triangles().push_back({a, c, b, 0});
                mesh.Triangles().push_back({b, c, d, 0});
            }
        }
        mesh.Build();
        // The same seeded points for both variants.
        std::uint32_t seed = 12345;
        const auto next = [&seed] {
            // The unsigned product wraps modulo 2^32; bits 16 to 30 then give 0 to 32767, scaled
            // to 0 to 1 with both ends included.
            seed = seed * 214013u + 2531011u;
            return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f;
        };
        for (int i = 0; i < kRays; ++i)
        {
            // Origins keep 10 units inside the edges (10 to 3,150 on both axes), and 200 is well
            // above the 8-unit hills.
            origins.push_back(Vec3{10.0f + next() * (kCells * kViewRayCell - 20.0f), 200.0f,
                                   10.0f + next() * (kCells * kViewRayCell - 20.0f)});
        }
    }

    kxTriMeshGeom mesh;
    std::vector<Vec3> origins;
};

Ground& SharedGround()
{
    // Built on the first call and kept, so repeated runs of the benchmark don't rebuild the mesh.
    static Ground ground;
    return ground;
}

void BM_ViewRayVsOde(benchmark::State& state)
{
    Ground& ground = SharedGround();
    kxPhysicsWorld physics;
    GamePhysics = &physics;
    GameWorldGeometry = &ground.mesh;
    kxViewRay viewRay;
    // The ray belongs to no space, so it is passed to dCollide by hand and destroyed by hand
    // below.
    dGeomID rawRay = dCreateRay(nullptr, 1000.0);
    dGeomRaySetFirstContact(rawRay, 0);
    dGeomRaySetBackfaceCull(rawRay, 0);
    std::vector<dContact> points(kxPhysicsWorld::kMaxPairContacts);
    int ourHits = 0;
    int rawHits = 0;
    Alternate(
        state, kRays,
        [&] {
            ourHits = 0;
            for (const Vec3& origin : ground.origins)
            {
                Vec3 at;
                viewRay.Set(origin, Vec3{0.0f, -1.0f, 0.0f});
                ourHits += viewRay.Cast(1000.0f, at) ? 1 : 0;
            }
            benchmark::DoNotOptimize(ourHits);
        },
        [&] {
            rawHits = 0;
            for (const Vec3& origin : ground.origins)
            {
                dGeomRaySet(rawRay, origin.x, origin.y, origin.z, 0.0, -1.0, 0.0);
                // The stride is that of dContact, because each geom written sits inside a larger
                // element.
                const int n = dCollide(rawRay, ground.mesh.OdeGeom(), kxPhysicsWorld::kMaxPairContacts,
                                       &points[0].geom, sizeof(dContact));
                // A ray contact's depth is its distance from the origin, at most 1,000 here, so
                // 1e9 left standing means a miss.
                double nearest = 1e9;
                for (int i = 0; i < n; ++i)
                {
                    nearest = std::min(nearest, points[static_cast<std::size_t>(i)].geom.depth);
                }
                rawHits += nearest < 1e9 ? 1 : 0;
            }
            benchmark::DoNotOptimize(rawHits);
        });
    // Both counts are reset per batch, so these are hits out of 1,000 rays.
    state.counters["hits"] = ourHits;
    state.counters["reference_hits"] = rawHits;
    dGeomDestroy(rawRay);
    // The physics world is a local, so the globals must not outlast it.
    GameWorldGeometry = nullptr;
    GamePhysics = nullptr;
}
BENCHMARK(BM_ViewRayVsOde)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
