#pragma once
// A player slot: one participant (the local human, an opponent, a peer, a traffic car) binding the handles
// of its car, its character on foot and its driver. Whoever wants the participant's vehicle asks the slot:
// the car while the participant sits in it, the character otherwise. The slot forwards camera and target
// queries to that vehicle and relays the vehicle's death to its own listeners, so a mission can follow a
// participant across changes of car and between driving and walking.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "game/common/GameMessages.h"

class kxCar;
class kxCharacter;

class kxPlayer : public kxEntity
{
    KX_DECLARE_TYPE(kxPlayer)
    KX_DECLARE_HANDLERS(kxPlayer, kxEntity, kxOn<kxGameReset, &kxEntity::Destroy>,
                        kxOn<kxSceneDel, &kxPlayer::OnSceneDel>,
                        kxOn<kxCamOrientation, &kxPlayer::Forward<kxCamOrientation>>,
                        kxOn<kxOrientation, &kxPlayer::Forward<kxOrientation>>,
                        kxOn<kxTargetMessage, &kxPlayer::Forward<kxTargetMessage>>,
                        kxOn<kxGetGeometry, &kxPlayer::Forward<kxGetGeometry>>,
                        kxOn<kxCamModeOverride, &kxPlayer::Forward<kxCamModeOverride>>,
                        kxOn<kxCamModeMessage, &kxPlayer::Forward<kxCamModeMessage>>,
                        kxOn<kxAddEntityListener, &kxPlayer::OnAddListener>,
                        kxOn<kxDelEntityListener, &kxPlayer::OnDelListener>,
                        kxOn<kxEntityKilled, &kxPlayer::OnEntityKilled>)

public:
    // Looked up in the game's entity registry by identifier and class; null when there is none.
    kxCar* GetCar() const;
    kxCharacter* GetCharacter() const;
    // Moves the slot's own listener registration from the old car to the new one (0 for none).
    void SetCar(std::int32_t handle);
    void SetCharacter(std::int32_t handle);
    // The current vehicle's health is exactly 0; the vehicle must exist.
    bool IsVehicleDead() const;
    // The car while in it, else the character; null for none.
    kxMessageHandler* GetVehicle() const;

    // The vehicle answers into the sender's payload.
    template <const kxTypeName& Message>
    void Forward(void* payload, std::int32_t size, std::int32_t)
    {
        if (kxMessageHandler* vehicle = GetVehicle())
        {
            vehicle->Handle(static_cast<std::int32_t>(Message.Id()), payload, size, 0);
        }
    }
    // Removing the slot from the scene deletes its car and character with it.
    void OnSceneDel();
    void OnAddListener(const kxEntityListenerPayload* payload);
    void OnDelListener(const kxEntityListenerPayload* payload);
    // Relayed only when the dead entity is the current vehicle.
    void OnEntityKilled(kxEntityKilledPayload* payload);

    // The same handle may stand more than once.
    std::vector<std::int32_t> listeners;
    std::u16string name;
    float factors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t characterId = 0;
    std::int32_t carId = 0;
    // The driver that controls this slot; 0 for none.
    std::int32_t driverId = 0;
    // Set while the participant sits in the car, clear while on foot.
    std::uint8_t inCar = 1;
    std::uint8_t flags[2] = {};
};
