#pragma once
// Explosions. SpawnExplosion is the one way every explosion of the game happens (grenades, mines, missiles,
// rockets, air strikes, wrecked cars, the explosion pickup): a pooled kxExplosion whose invisible sphere
// grows for about a second, pushes and damages what it touches and is drawn as a fading shockwave, with an
// animated fireball, 32 puffs of smoke, rock debris and a sound. At most 20 explosions take part in collision
// at a time; later ones are only seen.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"

class kxMeshInstance;

class kxExplosion : public kxEntity
{
    KX_DECLARE_TYPE(kxExplosion)
    KX_DECLARE_HANDLERS(kxExplosion, kxEntity, kxOn<kxGameReset, &kxExplosion::OnGameReset>,
                        kxOn<kxSceneAdd, &kxExplosion::OnSceneAdd>,
                        kxOn<kxSceneDel, &kxExplosion::OnSceneDel>, kxOn<kxUpdate, &kxExplosion::Update>,
                        kxOn<kxRender, &kxExplosion::Render>,
                        kxOn<kxCollisionCull, &kxExplosion::OnCollisionCull>,
                        kxOn<kxCollision, &kxExplosion::OnCollision>,
                        kxOn<kxContact, &kxExplosion::OnContact>,
                        kxOn<kxPhysicsForce, &kxExplosion::OnPhysicsForce>)

public:
    static constexpr std::int32_t kPhysicalLimit = 20;
    static constexpr std::uint32_t kCategory = 0x40;
    static constexpr std::uint32_t kCollides = 4;
    // The sphere sits this far below the explosion point.
    static constexpr float kSphereDrop = 20.0f;

    // Makes the shared shockwave model on first use.
    kxExplosion();
    ~kxExplosion() override;

    // Unregistered, back to the free list, out of the active list.
    void Finish();

    void OnGameReset() { Finish(); }
    // Joins the collision space while fewer than kPhysicalLimit explosions are active.
    void OnSceneAdd();
    void OnSceneDel();
    // Grows the wave, and follows a target that moves away.
    void Update(const float* dt);
    // The shockwave: ten rings of the model, fading as the wave grows.
    void Render(const kxRenderPayload* payload);
    void OnCollisionCull(kxCollisionCullPayload* payload);
    void OnCollision(const kxCollisionPayload* payload);
    void OnContact(kxContactPayload* payload);
    void OnPhysicsForce(const kxPhysicsForcePayload* payload);

    // The wave radius: three times the sphere's.
    float WaveRadius() const { return 3.0f * sphere.GetRadius(); }

    kxCollisionSphere sphere{1.0f};
    std::int32_t targetId = 0;
    // From the spawn point to the target at spawn time.
    float targetDistance = 0.0f;
    Vec3 centre;
    Vec3 offset;
    float maximumRadius = 200.0f;
    // Growth of the squared wave radius per second.
    float growth = 40000.0f;
    float damageScale = 1.0f;
    std::int32_t shooterId = 0;
    bool inSpace = false;

private:
    // The receiver of the shooter, while it is registered.
    kxMessageHandler* Shooter() const;
};

// Kinds: 0 general, 1 rocket, 2 mine and grenade, 3 missile, 4 air strike; an unknown kind is 0's. The
// reserved word is not read. Returns 0.
std::int32_t SpawnExplosion(kxCollisionGeom* shooter, const Vec3& position, const Vec3& normal,
                            std::int32_t kind, std::int32_t reserved, std::int32_t targetId);

extern std::vector<kxExplosion*> ExplosionFreeList;
extern std::vector<kxExplosion*> ActiveExplosions;
// The shockwave model shared by every explosion; null until the first is made.
extern kxMeshInstance* ShockwaveModel;
