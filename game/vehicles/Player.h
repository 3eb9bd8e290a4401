#pragma once
// A player slot: the participant's car, character on foot and driver. This is a stand-in holding the
// fields the game session reads; the real slot replaces this header and its source.
#include <cstdint>

#include "engine/core/Entity.h"
#include "game/common/GameMessages.h"

class kxCar;
class kxCharacter;

class kxPlayer : public kxEntity
{
    KX_DECLARE_TYPE(kxPlayer)
    KX_DECLARE_HANDLERS(kxPlayer, kxEntity, kxOn<kxGameReset, &kxEntity::Destroy>)

public:
    // Looked up in the game's entity registry by identifier and class; null when there is none.
    kxCar* GetCar() const;
    kxCharacter* GetCharacter() const;

    // Set while the player drives, clear while on foot.
    std::uint8_t inCar = 1;
    std::int32_t carId = 0;
    std::int32_t characterId = 0;
    // The driver that controls this slot; 0 for none.
    std::int32_t driverId = 0;
};
