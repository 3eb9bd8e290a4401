#pragma once
// The city's static collision shape: one triangle mesh from the world file's collision section and a
// horizontal kill plane far below the streets. As an entity it punishes whatever falls onto the kill plane,
// answers bullet hits on the city with the occasional small fire, collects the forces of contacts with
// the city, keeps the decals placed on it and queues the visible ones each frame, and draws the mesh as a
// white wireframe while "SHOWCOLLISION" is on.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"

class kxCamera;

// Toggled by "SHOWCOLLISION".
extern bool ShowCollision;

class kxWorldGeometry : public kxTriMeshGeom, public kxEntity
{
    KX_DECLARE_TYPE(kxWorldGeometry)
    KX_DECLARE_HANDLERS(kxWorldGeometry, kxEntity, kxOn<kxRender, &kxWorldGeometry::OnRender>,
                        kxOn<kxExtDamageMessage, &kxWorldGeometry::OnExtDamage>,
                        kxOn<kxCollision, &kxWorldGeometry::OnCollision>,
                        kxOn<kxPhysicsForce, &kxWorldGeometry::OnPhysicsForce>)

public:
    static constexpr float kKillHeight = -420.0f;
    // The wireframe is drawn in this layer only.
    static constexpr std::int32_t kWireframeLayer = 16;

    struct ForceRecord
    {
        std::int32_t entityId = 0;
        kxCollisionGeom* geom = nullptr;
        Vec3 impulse;
    };

    // Adds "SHOWCOLLISION" to the game state's commands.
    kxWorldGeometry();
    // No longer the game's city mesh.
    ~kxWorldGeometry() override;

    void OnRender(const kxRenderPayload* payload);
    // Only type 0 hits, one in 32, near the camera: a small fire just off the wall.
    void OnExtDamage(const kxExtDamagePayload* payload);
    void OnCollision(kxCollisionPayload* payload);
    void OnPhysicsForce(const kxPhysicsForcePayload* payload);
    // Queues the live decals in view of the camera and forgets the overwritten ones.
    void PreRender(kxCamera* camera);
    // Every tenth engine frame the force records start afresh.
    void Update(float frameTime);

    std::vector<ForceRecord> forces;
    // Ring numbers of the decals placed on the city.
    std::vector<std::int32_t> decals;
    kxCollisionPlane killPlane{0.0f, 1.0f, 0.0f, kKillHeight};
    // The mesh was built and collides; an empty one never is.
    bool built = false;
};
