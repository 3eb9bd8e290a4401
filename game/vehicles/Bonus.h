#pragma once
// Pickups: a collision sphere standing on a dynamic object of the city. Touched by a player's geometry, the
// pickup hands the toucher to its kind, hides its object and switches its sphere off until its respawn
// timer is no longer negative. The kinds here collect nothing yet; what each gives comes with the cars.
#include <cstdint>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"

class kxPickupObject;

class kxBonus : public kxEntity
{
    KX_DECLARE_TYPE(kxBonus)
    KX_DECLARE_HANDLERS(kxBonus, kxEntity, kxOn<kxSceneAdd, &kxBonus::OnSceneAdd>,
                        kxOn<kxSceneDel, &kxBonus::OnSceneDel>, kxOn<kxCollision, &kxBonus::OnCollision>,
                        kxOn<kxUpdate, &kxBonus::OnUpdate>)

public:
    static constexpr std::uint32_t kCategory = 16;
    // Only the players' geometries take pickups.
    static constexpr std::uint32_t kCollides = 512;

    kxBonus();

    // The sphere goes where the object's model is, sized to it, into the game's physics space.
    void OnSceneAdd();
    void OnSceneDel();
    void OnCollision(kxCollisionPayload* payload);
    virtual void OnUpdate(const float* dt);
    // What the kind gives the entity that touched it.
    virtual void Collect(kxMessageHandler* /*taker*/) {}

    kxCollisionSphere sphere{1.0f};
    // Set by the world loader before the pickup is added.
    kxPickupObject* worldObject = nullptr;
    // Counts up from 0; a kind sets it below 0 when collected, and the pickup is back once it is not.
    float respawnTimer = 0.0f;
};

class kxFuelBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxFuelBonus)
};

class kxRepairBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxRepairBonus)
};

class kxEmptyBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxEmptyBonus)
};

class kxRockBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxRockBonus)
};

class kxExplosionBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxExplosionBonus)
};

class kxRandomBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxRandomBonus)
};

class kxWeaponBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxWeaponBonus)

public:
    // 0 mine, 1 missile, 2 rocket, 3 mini-gun, 4 flame thrower, 5 air strike.
    explicit kxWeaponBonus(std::int32_t weaponIndex) : weapon(weaponIndex) {}

    std::int32_t weapon;
};
