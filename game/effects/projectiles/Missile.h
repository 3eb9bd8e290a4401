#pragma once
// Missiles and rockets: pooled spheres that speed up toward 5000 units a second, steer toward an aim point
// and explode on contact or when their fuel is out. The aim point leads a target entity, or runs ahead along
// a guide line. A missile turns without limit, passes pedestrians by and hits hard; a rocket only turns
// toward points within 60 degrees of its heading and does most of its harm by its explosion.
//
// The target seeker is a sensor sphere that ranks the targetable entities it touches by how straight ahead
// they lie; the human driver owns one, disabled.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"
#include "game/effects/projectiles/Projectile.h"

class kxAudioChannel;
class kxMeshInstance;

// What missiles and rockets share; the class's numbers come from Traits.
class kxHomingProjectile : public kxEntity
{
public:
    struct Traits
    {
        float contactDamage;
        std::int32_t explosionKind;
        // Aim points farther off the heading than this cosine are ignored; -2 for none.
        float turnCosine;
        // Geometries of these categories are flown through.
        std::uint32_t passes;
    };

    static constexpr std::uint32_t kCategory = 0x120;
    static constexpr std::uint32_t kCollides = 7;
    static constexpr float kCruise = 5000.0f;

    kxHomingProjectile(const Traits& traits, const char16_t* loopSound);
    ~kxHomingProjectile() override;

    void OnSceneAdd();
    void OnSceneDel();
    void Update(const float* dt);
    void OnCollisionCull(kxCollisionCullPayload* payload);
    void OnContact(kxContactPayload* payload);
    // Stops the loop sound, unregistered, back to the class's pool.
    virtual void Finish() = 0;

    // Where the projectile steers now: the target's reply with a lead, else ahead along the guide line.
    Vec3 AimPoint(const Vec3& position);
    void Explode(const Vec3& at, const Vec3& normal, std::int32_t targetId);

    kxCollisionSphere sphere{7.0f};
    kxShooter shooter;
    std::int32_t targetId = 0;
    Vec3 guideStart;
    Vec3 guideDirection;
    Vec3 direction;
    float speed = 0.0f;
    float fuel = 0.0f;
    bool exploded = false;
    // The last aim point the target answered: kept when it stops answering.
    Vec3 lastAim;
    bool hasAim = false;
    kxAudioChannel* loopSound = nullptr;

    // Fills the flight, starts the loop and registers.
    void Launch(kxCollisionGeom* shooterGeometry, const Vec3& position, const Vec3& heading, float startSpeed,
                std::int32_t target);

protected:
    void Draw(kxMeshInstance* model, std::int32_t alphaId, const kxRenderPayload* payload);

private:
    Traits traits;
};

class kxMissile : public kxHomingProjectile
{
    KX_DECLARE_TYPE(kxMissile)
    KX_DECLARE_HANDLERS(kxMissile, kxEntity, kxOn<kxGameReset, &kxMissile::Finish>,
                        kxOn<kxSceneAdd, &kxMissile::OnSceneAdd>, kxOn<kxSceneDel, &kxMissile::OnSceneDel>,
                        kxOn<kxUpdate, &kxMissile::Update>, kxOn<kxRender, &kxMissile::Render>,
                        kxOn<kxCollisionCull, &kxMissile::OnCollisionCull>,
                        kxOn<kxContact, &kxMissile::OnContact>)

public:
    kxMissile();
    ~kxMissile() override;

    static kxMissile* Fire(kxCollisionGeom* shooter, const Vec3& guideStart, const Vec3& guideDirection,
                           const Vec3& position, const Vec3& direction, float speed);
    // The guide line stays as the last flight left it.
    static kxMissile* FireAt(kxCollisionGeom* shooter, const Vec3& position, const Vec3& direction, float speed,
                             std::int32_t targetId);
    static void LoadResources();

    void Finish() override;
    void Render(const kxRenderPayload* payload);
};

class kxRocket : public kxHomingProjectile
{
    KX_DECLARE_TYPE(kxRocket)
    KX_DECLARE_HANDLERS(kxRocket, kxEntity, kxOn<kxGameReset, &kxRocket::Finish>,
                        kxOn<kxSceneAdd, &kxRocket::OnSceneAdd>, kxOn<kxSceneDel, &kxRocket::OnSceneDel>,
                        kxOn<kxUpdate, &kxRocket::Update>, kxOn<kxRender, &kxRocket::Render>,
                        kxOn<kxCollisionCull, &kxRocket::OnCollisionCull>, kxOn<kxContact, &kxRocket::OnContact>)

public:
    kxRocket();
    ~kxRocket() override;

    static kxRocket* Fire(kxCollisionGeom* shooter, const Vec3& guideStart, const Vec3& guideDirection,
                          const Vec3& position, const Vec3& direction, float speed);
    // The guide line becomes the launch's position and direction.
    static kxRocket* FireAt(kxCollisionGeom* shooter, const Vec3& position, const Vec3& direction, float speed,
                            std::int32_t targetId);
    static void LoadResources();

    void Finish() override;
    void Render(const kxRenderPayload* payload);
};

class kxTargetSeeker : public kxCollisionSphere, public kxEntity
{
    KX_DECLARE_TYPE(kxTargetSeeker)
    KX_DECLARE_HANDLERS(kxTargetSeeker, kxEntity, kxOn<kxContact, &kxTargetSeeker::OnContact>)

public:
    struct Candidate
    {
        std::int32_t targetId = 0;
        float horizontalCosine = 0.0f;
        float cosine = 0.0f;
        float distanceSquared = 0.0f;
        float priority = 0.0f;
    };

    // Disabled, in the game's collision space.
    kxTargetSeeker();
    ~kxTargetSeeker() override;

    // Keeps an answering target well ahead of the axis, before the first candidate of lower horizontal
    // cosine and no higher priority.
    void OnContact(kxContactPayload* payload);

    Vec3 origin;
    Vec3 axis;
    std::vector<Candidate> candidates;
};

extern std::vector<kxMissile*> MissileFreeList;
extern std::vector<kxRocket*> RocketFreeList;
// Null until the class's loader runs.
extern kxMeshInstance* MissileModel;
extern kxMeshInstance* RocketModel;
