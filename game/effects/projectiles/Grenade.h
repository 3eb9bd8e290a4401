#pragma once
// Grenades and mines: pooled spheres on a rigid body of their own (mass 10), so they roll and bounce, with a
// clink on each bounce. A grenade trails smoke, falls at half gravity and explodes on its second separate
// touch, when its fuse is out or at once on a car, pedestrian or boss; a mine slows to a halt and explodes
// when a car other than its layer's touches it or when its time is out.
#include <cstdint>
#include <memory>
#include <string>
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
class kxRigidBody;

// What grenades and mines share: the sphere, its body while registered, the shooter and the hit sound.
class kxBodyProjectile : public kxEntity
{
public:
    static constexpr float kMass = 10.0f;
    static constexpr std::uint32_t kCategory = 0x20;

    // The hit sound is one of the names, drawn at random; `gravity` is whether the body falls by itself.
    kxBodyProjectile(float radius, std::uint32_t collides, bool gravity, const std::vector<std::u16string>& sounds);
    ~kxBodyProjectile() override;

    // Joins the space and takes a body: mass 10, the inertia of a sphere of radius 1.
    void OnSceneAdd();
    void OnSceneDel();
    // Clinks at the contact unless the last clink is less than 0.25 s ago.
    void Clink(const Vec3& at);
    // An explosion of kind 2 where the body is, then finished.
    void Explode(std::int32_t targetId);
    virtual void Finish() = 0;

    kxCollisionSphere sphere;
    std::unique_ptr<kxRigidBody> body;
    kxShooter shooter;
    float timeSinceBounce = 1.0f;
    std::int32_t keptWord = 0;
    kxAudioChannel* hitSound = nullptr;
    bool bodyGravity = true;

protected:
    // Unregisters and puts the body at the position with the velocity.
    void Launch(kxCollisionGeom* shooterGeometry, std::int32_t word, const Vec3& position, const Vec3& velocity);
};

class kxGrenade : public kxBodyProjectile
{
    KX_DECLARE_TYPE(kxGrenade)
    KX_DECLARE_HANDLERS(kxGrenade, kxEntity, kxOn<kxGameReset, &kxGrenade::Finish>,
                        kxOn<kxSceneAdd, &kxGrenade::OnSceneAdd>, kxOn<kxSceneDel, &kxGrenade::OnSceneDel>,
                        kxOn<kxUpdate, &kxGrenade::Update>, kxOn<kxRender, &kxGrenade::Render>,
                        kxOn<kxCollisionCull, &kxGrenade::OnCollisionCull>,
                        kxOn<kxContact, &kxGrenade::OnContact>)

public:
    static constexpr std::uint32_t kCollides = 0x19201;
    // Cars, pedestrians, the character and the bosses: touching one sets the grenade off.
    static constexpr std::uint32_t kDetonators = 0x19200;

    kxGrenade();
    ~kxGrenade() override;

    static kxGrenade* Throw(kxCollisionGeom* shooter, const Vec3& position, const Vec3& velocity, float fuse,
                            std::int32_t word);
    static void LoadResources();

    void Finish() override;
    void Update(const float* dt);
    void Render(const kxRenderPayload* payload);
    void OnCollisionCull(kxCollisionCullPayload* payload);
    void OnContact(kxContactPayload* payload);

    float fuse = 0.0f;
    std::int32_t bounces = 0;
    bool touched = false;
    // The smoke's time account; it carries over from one throw to the next.
    float smokeTime = 0.0f;
};

class kxMine : public kxBodyProjectile
{
    KX_DECLARE_TYPE(kxMine)
    KX_DECLARE_HANDLERS(kxMine, kxEntity, kxOn<kxGameReset, &kxMine::Finish>,
                        kxOn<kxSceneAdd, &kxMine::OnSceneAdd>, kxOn<kxSceneDel, &kxMine::OnSceneDel>,
                        kxOn<kxUpdate, &kxMine::Update>, kxOn<kxRender, &kxMine::Render>,
                        kxOn<kxCollisionCull, &kxMine::OnCollisionCull>, kxOn<kxContact, &kxMine::OnContact>)

public:
    static constexpr std::uint32_t kCollides = 0x201;
    // Cars set mines off.
    static constexpr std::uint32_t kDetonators = 0x200;

    kxMine();
    ~kxMine() override;

    static kxMine* Drop(kxCollisionGeom* shooter, const Vec3& position, const Vec3& velocity, float lifetime,
                        std::int32_t word);
    static void LoadResources();

    void Finish() override;
    void Update(const float* dt);
    void Render(const kxRenderPayload* payload);
    void OnCollisionCull(kxCollisionCullPayload* payload);
    void OnContact(kxContactPayload* payload);

    float lifetime = 0.0f;
};

extern std::vector<kxGrenade*> GrenadeFreeList;
extern std::vector<kxMine*> MineFreeList;
// Null until the class's loader runs.
extern kxMeshInstance* GrenadeModel;
extern kxMeshInstance* MineModel;
