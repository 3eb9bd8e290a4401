#pragma once
// Bullets: a pooled ray that covers in each world step the stretch of its flight for that step, tested
// against the game's collision space; the nearest contact is the hit. A hit raises dust and leaves a hole on
// the city, or damages the entity that owns what was hit. Bullets with a visible trail fly at 10000 units a
// second and draw a trail from the muzzle into their line of flight; the others fly at 50000.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"
#include "game/effects/projectiles/Projectile.h"

class kxMeshInstance;
struct kxDecalType;

class kxBullet : public kxEntity, private kxQueryAsker
{
    KX_DECLARE_TYPE(kxBullet)
    KX_DECLARE_HANDLERS(kxBullet, kxEntity, kxOn<kxGameReset, &kxBullet::OnGameReset>,
                        kxOn<kxSceneAdd, &kxBullet::OnSceneAdd>, kxOn<kxSceneDel, &kxBullet::OnSceneDel>,
                        kxOn<kxUpdate, &kxBullet::Update>, kxOn<kxRender, &kxBullet::Render>,
                        kxOn<kxCollisionCull, &kxBullet::OnCollisionCull>,
                        kxOn<kxContact, &kxBullet::OnContact>)

public:
    static constexpr std::uint32_t kCategory = 0xA0;
    static constexpr std::uint32_t kCollides = 7;
    static constexpr float kTrailSpeed = 10000.0f;
    static constexpr float kSpeed = 50000.0f;
    static constexpr float kNoHit = 1.0e9f;

    // Makes the shared trail model on first use.
    kxBullet();
    ~kxBullet() override;

    static kxBullet* Fire(kxCollisionGeom* shooter, const Vec3& start, const Vec3& direction,
                          const Vec3& trailStart, const Vec3& trailDirection, bool visibleTrail, float damage);
    static kxBullet* FireSimple(kxCollisionGeom* shooter, const Vec3& start, const Vec3& direction,
                                bool visibleTrail, float damage);
    // The bullet-hole decal type, made once and registered with the decal renderer that is current.
    static void LoadResources();

    // Unregistered; the bullet goes back to its pool as it leaves the scene.
    void Finish();
    void OnGameReset() { Finish(); }
    void OnSceneAdd();
    void OnSceneDel();
    void Update(const float* dt);
    void Render(const kxRenderPayload* payload);
    void OnCollisionCull(kxCollisionCullPayload* payload);
    void OnContact(kxContactPayload* payload);

    kxCollisionRay ray{1.0f};
    kxShooter shooter;
    float flightTime = 0.0f;
    Vec3 start;
    Vec3 direction;
    Vec3 trailStart;
    Vec3 trailDirection;
    float damage = 0.0f;
    kxCollisionGeom* hitGeometry = nullptr;
    float hitDistance = kNoHit;
    Vec3 hitPoint;
    Vec3 hitNormal;
    Vec3 hitDirection;
    bool visibleTrail = false;
    float trailDelay = 0.0f;
    bool firstStep = true;

private:
    // The length the ray was last given.
    float rayLength = 1.0f;

    bool QueryCull(kxCollisionGeom* other) override;
    void QueryContact(kxContactPayload& contact) override;
    void Hit();
};

extern std::vector<kxBullet*> BulletFreeList;
// Null until the first bullet is made.
extern kxMeshInstance* BulletTrailModel;
// Null until kxBullet::LoadResources.
extern kxDecalType* BulletHoleDecals;
