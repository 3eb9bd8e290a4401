#pragma once
// Fixtures shared by the physics tests: an entity that records the physics messages it receives and can
// answer them, small scene builders and a vector comparison.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Entity.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "support/LogCapture.h"

// Owner of geometries in tests: keeps a copy of every payload, lets a test change the payload in place.
class PhysicsListener : public kxEntity
{
    KX_DECLARE_TYPE(PhysicsListener)
    KX_DECLARE_HANDLERS(PhysicsListener, kxEntity, kxOn<kxCollisionCull, &PhysicsListener::OnCull>,
                        kxOn<kxCollision, &PhysicsListener::OnCollision>,
                        kxOn<kxContact, &PhysicsListener::OnContact>,
                        kxOn<kxTriangleContact, &PhysicsListener::OnTriangle>,
                        kxOn<kxPhysicsForce, &PhysicsListener::OnForce>)
public:
    void OnCull(kxCollisionCullPayload* p)
    {
        if (cull)
        {
            cull(*p);
        }
        culls.push_back(*p);
    }
    void OnCollision(kxCollisionPayload* p)
    {
        if (collision)
        {
            collision(*p);
        }
        collisions.push_back(*p);
    }
    void OnContact(kxContactPayload* p)
    {
        if (contact)
        {
            contact(*p);
        }
        contacts.push_back(*p);
    }
    void OnTriangle(kxTriangleContactPayload* p)
    {
        if (triangle)
        {
            triangle(*p);
        }
        triangles.push_back(*p);
    }
    void OnForce(kxPhysicsForcePayload* p) { forces.push_back(*p); }

    std::function<void(kxCollisionCullPayload&)> cull;
    std::function<void(kxCollisionPayload&)> collision;
    std::function<void(kxContactPayload&)> contact;
    std::function<void(kxTriangleContactPayload&)> triangle;
    std::vector<kxCollisionCullPayload> culls;
    std::vector<kxCollisionPayload> collisions;
    std::vector<kxContactPayload> contacts;
    std::vector<kxTriangleContactPayload> triangles;
    std::vector<kxPhysicsForcePayload> forces;
};

inline void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// An owner that takes contacts but does not want the forces.
class ContactOnlyListener : public kxEntity
{
    KX_DECLARE_TYPE(ContactOnlyListener)
    KX_DECLARE_HANDLERS(ContactOnlyListener, kxEntity, kxOn<kxContact, &ContactOnlyListener::OnContact>)
public:
    void OnContact(kxContactPayload*) { ++count; }
    int count = 0;
};

// A flat square grid of triangles at height 0 centred on the origin, facing up (+y).
inline std::unique_ptr<kxTriMeshGeom> MakeGround(float size, int cells)
{
    auto mesh = std::make_unique<kxTriMeshGeom>();
    const float step = size / static_cast<float>(cells);
    const float start = -size / 2.0f;
    for (int z = 0; z <= cells; ++z)
    {
        for (int x = 0; x <= cells; ++x)
        {
            mesh->Vertices().push_back(Vec3{start + step * static_cast<float>(x), 0.0f, start + step * static_cast<float>(z)});
        }
    }
    for (int z = 0; z < cells; ++z)
    {
        for (int x = 0; x < cells; ++x)
        {
            const int i = z * (cells + 1) + x;
            const int row = cells + 1;
            // Counter-clockwise seen from above.
            mesh->Triangles().push_back(kxTriMeshGeom::Triangle{i, i + row, i + 1, 0});
            mesh->Triangles().push_back(kxTriMeshGeom::Triangle{i + 1, i + row, i + row + 1, 0});
        }
    }
    mesh->Build();
    return mesh;
}

// A world with gravity along -y and a space around the origin.
inline std::unique_ptr<kxPhysicsWorld> MakeWorld(const Vec3& gravity = Vec3{0.0f, -9.81f, 0.0f})
{
    auto world = std::make_unique<kxPhysicsWorld>();
    world->SetGravity(gravity);
    world->CreateQuadTree(Vec3{0.0f, 0.0f, 0.0f}, Vec3{200.0f, 200.0f, 200.0f}, 4);
    return world;
}

// A body of the given mass carrying the geometry, placed and awake.
inline std::unique_ptr<kxRigidBody> MakeBody(kxPhysicsWorld& world, kxCollisionGeom& geom, const Vec3& position,
                                             float mass = 1.0f)
{
    auto body = std::make_unique<kxRigidBody>(&world);
    body->SetMass(mass);
    body->SetGeometry(&geom);
    body->SetPosition(position);
    body->Enable();
    return body;
}
