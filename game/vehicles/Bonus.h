#pragma once
// Pickups: a collision sphere standing on a dynamic object of the city, whose name's seventh character
// chooses the kind ("BONUS_A" fuel, and so on; see MakeBonus in the world placement). Touched by a car, the
// pickup gives the car its kind's effect, hides its object and switches its sphere off; most kinds then
// re-arm after 20 seconds, the repair pad at its next update. The model turns while it waits, except for the
// explosion and empty kinds. What changes the game (refills, weapons, the rock, repairs) happens only where
// the game is decided: alone or on the host; the other machines only hear and see it.
#include <cstdint>
#include <string>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"

class kxCar;
class kxPickupObject;

// This machine decides what pickups do: no network game, or this machine hosts it.
bool PickupsDecidedHere();

class kxBonus : public kxEntity
{
    KX_DECLARE_TYPE(kxBonus)
    KX_DECLARE_HANDLERS(kxBonus, kxEntity, kxOn<kxGameReset, &kxBonus::OnGameReset>,
                        kxOn<kxSceneAdd, &kxBonus::OnSceneAdd>, kxOn<kxSceneDel, &kxBonus::OnSceneDel>,
                        kxOn<kxUpdate, &kxBonus::OnUpdate>, kxOn<kxCollision, &kxBonus::OnCollision>)

public:
    static constexpr std::uint32_t kCategory = 16;
    // Only the players' geometries take pickups.
    static constexpr std::uint32_t kCollides = 512;
    static constexpr float kRearm = -20.0f;
    // Radians per second.
    static constexpr float kSpin = 4.0f;

    explicit kxBonus(bool spinning = true);

    void OnGameReset();
    // The sphere goes where the object's model is, sized to it, into the game's physics space.
    void OnSceneAdd();
    void OnSceneDel();
    void OnCollision(kxCollisionPayload* payload);
    virtual void OnUpdate(const float* dt);
    // What the kind gives the car that touched it.
    virtual void OnPickup(kxCar* car) = 0;

    kxCollisionSphere sphere{1.0f};
    Vec3 position;
    // Counts up from 0; a kind sets it to kRearm when taken, and the pickup is back once it is not negative.
    float respawnTimer = 0.0f;
    std::uint8_t spins = 1;
    // Set by the world loader before the pickup is added.
    kxPickupObject* worldObject = nullptr;
};

class kxFuelBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxFuelBonus)

public:
    void OnPickup(kxCar* car) override;
};

// The repair pad: while a slow car stands on it, each step mends 0.1 % of the car's health and fuel and
// charges for it: the car's cash in a network game, the career's money for the local player's car. The
// local player sees the running bill.
class kxRepairBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxRepairBonus)

public:
    static constexpr float kStepShare = 0.001f;
    // 10 km/h.
    static constexpr float kMaxSpeed = 10.0f / 0.36f;
    static constexpr std::int32_t kBillText = 99113;

    void OnUpdate(const float* dt) override;
    void OnPickup(kxCar* car) override;

    // The car repaired last and how long its bill stays up.
    std::int32_t lastCar = 0;
    float messageTime = 0.0f;
    float total = 0.0f;
};

class kxEmptyBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxEmptyBonus)

public:
    kxEmptyBonus() : kxBonus(false) {}
    void OnPickup(kxCar* car) override;
};

class kxRockBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxRockBonus)

public:
    void OnPickup(kxCar* car) override;
};

class kxExplosionBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxExplosionBonus)

public:
    kxExplosionBonus() : kxBonus(false) {}
    void OnPickup(kxCar* car) override;
};

class kxRandomBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxRandomBonus)

public:
    void OnPickup(kxCar* car) override;
};

class kxWeaponBonus : public kxBonus
{
    KX_DECLARE_TYPE(kxWeaponBonus)

public:
    // 0 mine, 1 missile, 2 rocket, 3 mini-gun, 4 flame thrower, 5 air strike.
    explicit kxWeaponBonus(std::int32_t weaponIndex) : weapon(weaponIndex) {}
    void OnPickup(kxCar* car) override;

    std::int32_t weapon;
};

// The language's bill text with the amount put in: the first number conversion ("%d", "%.2f" and the like)
// takes the amount, "%%" is a percent sign, and any other "%" stands as it is, so a text from a file never
// steers the formatting.
std::u16string FormatBill(const std::u16string& text, double amount);
