#include <gtest/gtest.h>

#include <memory>

#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameEntities.h"
#include "game/effects/ViewRay.h"

namespace
{

// A flat square mesh facing the ray: across x and y at the depth z, or across x and z at the height y.
void AddSquare(kxTriMeshGeom& mesh, float at, bool floor)
{
    const auto first = static_cast<std::int32_t>(mesh.Vertices().size());
    for (const float a : {-50.0f, 50.0f})
    {
        for (const float b : {-50.0f, 50.0f})
        {
            mesh.Vertices().push_back(floor ? Vec3{a, at, b} : Vec3{a, b, at});
        }
    }
    mesh.Triangles().push_back({first, first + 1, first + 2, 0});
    mesh.Triangles().push_back({first + 1, first + 3, first + 2, 0});
}

// The city holds a floor at y = 0; the ray looks along -z from (0, 10, 0).
class ViewRayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GamePhysics = &physics;
        target.SetPosition(Vec3{0.0f, 10.0f, -100.0f});
        dynamicObjects.Add(&crate);
        GameDynamicObjects = &dynamicObjects;
    }

    void TearDown() override
    {
        dynamicObjects.Remove(&crate);
        GamePhysics = nullptr;
        GameWorldGeometry = nullptr;
        GameDynamicObjects = nullptr;
    }

    // The city's mesh: the floor, and a wall at z = -50 when asked.
    void BuildCity(bool wall)
    {
        city = std::make_unique<kxTriMeshGeom>();
        AddSquare(*city, 0.0f, true);
        if (wall)
        {
            AddSquare(*city, -50.0f, false);
        }
        ASSERT_TRUE(city->Build());
        GameWorldGeometry = city.get();
    }

    kxPhysicsWorld physics;
    std::unique_ptr<kxTriMeshGeom> city;
    kxViewRay ray;
    kxCollisionBox target{Vec3{5.0f, 5.0f, 5.0f}};
    kxCollisionBox crate{Vec3{5.0f, 5.0f, 5.0f}};
    kxSpaceGeom dynamicObjects{Vec3{0.0f, 0.0f, 0.0f}, Vec3{1000.0f, 1000.0f, 1000.0f}, 2};
};

TEST_F(ViewRayTest, CastFindsTheNearestGroundAndLeavesTheAnswerAloneOnAMiss)
{
    BuildCity(false);
    ray.Set(Vec3{10.0f, 40.0f, 5.0f}, Vec3{0.0f, -1.0f, 0.0f});
    Vec3 ground{1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(ray.Cast(1000.0f, ground));
    EXPECT_NEAR(ground.y, 0.0f, 1e-4f);
    EXPECT_NEAR(ground.x, 10.0f, 1e-4f);
    EXPECT_NEAR(ray.nearestDistance, 40.0f, 1e-4f);

    // Too short to reach the floor, and beside it.
    for (const auto& [origin, length] : {std::pair{Vec3{10.0f, 40.0f, 5.0f}, 30.0f},
                                         std::pair{Vec3{500.0f, 40.0f, 5.0f}, 1000.0f}})
    {
        ray.Set(origin, Vec3{0.0f, -1.0f, 0.0f});
        Vec3 untouched{1.0f, 2.0f, 3.0f};
        EXPECT_FALSE(ray.Cast(length, untouched));
        EXPECT_EQ(untouched, (Vec3{1.0f, 2.0f, 3.0f}));
    }
}

TEST_F(ViewRayTest, LineOfSightIsBlockedByWhateverIsNearerThanTheTarget)
{
    const struct
    {
        const char* what;
        bool wall;
        // Where the dynamic crate stands (behind the ray when not in the way).
        float crateZ;
        bool includeDynamicObjects;
        bool seen;
        // Without a target: whether the ray hits anything at all.
        bool hit;
    } cases[] = {
        {"a clear line", false, 50.0f, true, true, false},
        {"a wall before the target", true, 50.0f, false, false, true},
        {"a crate before the target, dynamic objects included", false, -30.0f, true, false, true},
        {"the same crate, dynamic objects left out", false, -30.0f, false, true, false},
        {"a crate behind the target", false, -150.0f, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BuildCity(c.wall);
        dynamicObjects.Remove(&crate);
        crate.SetPosition(Vec3{0.0f, 10.0f, c.crateZ});
        dynamicObjects.Add(&crate);
        ray.Set(Vec3{0.0f, 10.0f, 0.0f}, Vec3{0.0f, 0.0f, -1.0f});
        ray.targetGeometry = &target;
        EXPECT_EQ(ray.Collide(c.includeDynamicObjects, 1000.0f), c.seen);
        ray.targetGeometry = nullptr;
        EXPECT_EQ(ray.Collide(c.includeDynamicObjects, 1000.0f), c.hit);
    }
}

TEST_F(ViewRayTest, TheIgnoredGeometryDoesNotStopARayCastFromInsideIt)
{
    BuildCity(false);
    // The caller's own body around the ray's origin, in the dynamic space.
    dynamicObjects.Remove(&crate);
    crate.SetPosition(Vec3{0.0f, 10.0f, 0.0f});
    dynamicObjects.Add(&crate);
    ray.Set(Vec3{0.0f, 10.0f, 0.0f}, Vec3{0.0f, 0.0f, -1.0f});
    ray.targetGeometry = &target;
    ray.ignoreGeometry = &crate;
    EXPECT_TRUE(ray.Collide(true, 1000.0f));
    // A direct pair test is not culled: the ignored geometry is left out all the same.
    ray.targetGeometry = &crate;
    EXPECT_FALSE(ray.Collide(false, 1000.0f));
    EXPECT_EQ(ray.nearestDistance, kxViewRay::kNoHit);
}

TEST_F(ViewRayTest, OfTwoContactsAtTheSameDistanceTheFirstStays)
{
    kxContactPayload first{};
    first.other = &target;
    first.position = Vec3{1.0f, 0.0f, 0.0f};
    first.depth = 20.0f;
    kxContactPayload second = first;
    second.other = &crate;
    second.position = Vec3{2.0f, 0.0f, 0.0f};
    kxSend(&ray, kxContact, first);
    kxSend(&ray, kxContact, second);
    EXPECT_EQ(ray.nearestGeometry, &target);
    EXPECT_EQ(ray.nearestPosition, (Vec3{1.0f, 0.0f, 0.0f}));
    // A query makes no contact joints.
    EXPECT_EQ(second.use, 0);
}

} // namespace
