#pragma once
// kxAIDriver: a combat opponent. Every world step it picks the target its sources name with the highest
// priority (the nearer of equals) that it can see, drives at it, stops short of targets without health,
// backs out when stuck and fires the car's weapon when the target stands where that weapon hits. It runs
// only where the mission script runs; its car's state reaches the peers the way every car's does.
//
// Order of use: construct (the player slot is made and registered), put the car into the slot
// (`player->SetCar`), Register.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Pursuit.h"

class kxAIDriver : public kxDriver
{
    KX_DECLARE_TYPE(kxAIDriver)
    KX_DECLARE_HANDLERS(kxAIDriver, kxDriver, kxOn<kxSceneAdd, &kxAIDriver::Ignore>,
                        kxOn<kxSceneDel, &kxAIDriver::OnSceneDel>, kxOn<kxRender, &kxAIDriver::Ignore>,
                        kxOn<kxUpdate, &kxAIDriver::OnUpdate>)

public:
    // Within this distance of a target without health the car stops.
    static constexpr float kStopShort = 250.0f;
    // The view ray starts this far above the car, over low walls and other cars.
    static constexpr float kEyeHeight = 20.0f;

    kxAIDriver();
    // Deletes the slot when it is still registered (and with it the car the slot still holds).
    ~kxAIDriver() override;

    // kxDriver::Register, and a fresh start: not stuck, not reversing, ready to fire.
    kxCar* Register(std::int32_t handle);
    // The best target the sources name now, 0 for none.
    std::int32_t ChooseTarget(const Vec3& from) const;
    void Step(float dt);

    void Ignore() {}
    void OnSceneDel();
    void OnUpdate(const float* dt);

    kxPursuitPedals pedals;
    float weaponCooldown = 0.0f;
    Vec3 targetPosition;
    std::vector<std::int32_t> targetSources;
    std::int32_t target = 0;
    std::uint8_t useWeapons = 0;
    // Set by the creating node; the driver itself does not read them.
    std::uint8_t boostControl = 0;
    std::uint8_t respawnNearTarget = 0;
    std::uint8_t crushTraffic = 0;

private:
    void Aim(kxCar& car, float speed, float dt);
    void DropSlot();

    std::int32_t slotId = 0;
};
