#pragma once
// The game's one shared ray query: a ray geometry that any code aims, casts against the city for the
// nearest hit, or uses to ask whether a line of sight reaches a given geometry. The ray is not in the
// physics space: each query pair-tests it against what it asks about, and the contacts come straight back
// to the ray (its message handlers answer the same way). There is one per game, kxViewRay::current.
//
//     ray->Set(point, Vec3{0.0f, -1.0f, 0.0f});
//     Vec3 ground;
//     if (ray->Cast(1000.0f, ground)) ...
#include <cstdint>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/effects/EffectObjects.h"

class kxViewRay : public kxCollisionRay,
                  public kxEntity,
                  public kxCurrentInstance<kxViewRay>,
                  private kxQueryAsker
{
    KX_DECLARE_TYPE(kxViewRay)
    KX_DECLARE_HANDLERS(kxViewRay, kxEntity, kxOn<kxCollisionCull, &kxViewRay::OnCollisionCull>,
                        kxOn<kxContact, &kxViewRay::OnContact>)

public:
    static constexpr float kNoHit = 1e9f;

    kxViewRay();

    // The nearest hit on the city's collision mesh within `length`; the position is left alone on a miss.
    bool Cast(float length, Vec3& position);
    // Without a target: whether the ray hits the city (and, when asked, the world's dynamic objects). With
    // one: whether the nearest of all hits is on the target, so a wall in front of it blocks the sight.
    bool Collide(bool includeDynamicObjects, float length);

    void OnCollisionCull(kxCollisionCullPayload* payload);
    void OnContact(kxContactPayload* payload);

    // The nearest contact of the last query; distance kNoHit when there was none.
    kxCollisionGeom* nearestGeometry = nullptr;
    Vec3 nearestPosition;
    Vec3 nearestNormal;
    float nearestDistance = kNoHit;
    // Set by the caller and kept until changed: contacts with it are left out (the caller's own body).
    kxCollisionGeom* ignoreGeometry = nullptr;
    // Set by the caller: the geometry a line-of-sight test looks for; null for none.
    kxCollisionGeom* targetGeometry = nullptr;

private:
    bool QueryCull(kxCollisionGeom* other) override;
    void QueryContact(kxContactPayload& contact) override;
    void Begin(float length);
    void Test(kxCollisionGeom* other);
};
