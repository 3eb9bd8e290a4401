#pragma once
// The items a car can be given: its weapon and its special item. This is a stand-in: the creators log
// that there are no items yet and return null; the real weapons and the rock replace this header and its
// source.
#include <cstdint>

#include "engine/core/Entity.h"
#include "game/vehicles/CarHorn.h"

class kxCar;

class kxCarWeapon : public kxEntity
{
    KX_DECLARE_TYPE(kxCarWeapon)
};

// Each takes an item of its class, sets its creator flag and car, registers it in the car's registry under
// the identifier and mounts it on the car; returns the item.
kxCarWeapon* CreateCarAirStrike(kxCar* car, std::uint8_t flag, std::int32_t id);
kxCarWeapon* CreateCarMissile(kxCar* car, std::uint8_t flag, std::int32_t id);
kxCarWeapon* CreateCarRocket(kxCar* car, std::uint8_t flag, std::int32_t id);
kxCarWeapon* CreateCarMine(kxCar* car, std::uint8_t flag, std::int32_t id);
kxCarWeapon* CreateCarFlamer(kxCar* car, std::uint8_t flag, std::int32_t id);
kxCarWeapon* CreateCarMiniGun(kxCar* car, std::uint8_t flag, std::int32_t id);
kxCarSpecial* CreateCarRock(kxCar* car, std::uint8_t flag, std::int32_t id);
