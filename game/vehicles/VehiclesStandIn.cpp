// Stand-ins for the vehicles subsystem's pieces that the game session uses.
#include "engine/core/Log.h"
#include "game/vehicles/CarWeapons.h"

// The creators of items there are none of yet.
#define KX_NO_CAR_ITEM(Item, Creator)                                                                        \
    Item* Creator(kxCar*, std::uint8_t, std::int32_t)                                                        \
    {                                                                                                        \
        LogMessage(gLog, "%hs: stand-in, there are no such car items yet", #Creator);                    \
        return nullptr;                                                                                      \
    }

KX_NO_CAR_ITEM(kxCarWeapon, CreateCarAirStrike)
KX_NO_CAR_ITEM(kxCarWeapon, CreateCarMissile)
KX_NO_CAR_ITEM(kxCarWeapon, CreateCarRocket)
KX_NO_CAR_ITEM(kxCarWeapon, CreateCarMine)
KX_NO_CAR_ITEM(kxCarWeapon, CreateCarFlamer)
KX_NO_CAR_ITEM(kxCarWeapon, CreateCarMiniGun)
KX_NO_CAR_ITEM(kxCarSpecial, CreateCarRock)
