#pragma once
// A car. This is a stand-in without a body: it keeps where it was placed, knows its player slot and
// goes when a game is reset; the real car replaces this header and its source.
#include <cstdint>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"

class kxCarType;
class kxDriver;
class kxPlayer;

class kxCar : public kxEntity
{
    KX_DECLARE_TYPE(kxCar)
    KX_DECLARE_HANDLERS(kxCar, kxEntity, kxOn<kxGameReset, &kxEntity::Destroy>)

public:
    // Teleports the car; the velocity is in the car's own frame.
    void Place(const Vec3& newPosition, const Quaternion& newRotation, const Vec3& velocity);
    Vec3 GetPosition() const { return position; }
    // The driver its player slot names, looked up in the car's own registry; null without either.
    kxDriver* GetDriver() const;

    kxCarType* carType = nullptr;
    // The slot of whoever drives the car; none for a parked car.
    kxPlayer* playerSlot = nullptr;
    // The network peer whose player drives the car; 0 when it is driven on this machine.
    std::int32_t ownerPeer = 0;
    // Entity identifiers of the checkpoints still to pass, in order.
    std::vector<std::int32_t> checkpoints;
    Vec3 position;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 linearVelocity;
};
