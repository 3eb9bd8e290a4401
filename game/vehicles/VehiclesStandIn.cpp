// Stand-ins for the vehicles subsystem's pieces that the game session uses.
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/Car.h"
#include "game/vehicles/CarWeapons.h"
#include "game/vehicles/Character.h"
#include "game/vehicles/Driver.h"
#include "game/vehicles/Player.h"

namespace
{

// The entity registered under the identifier when it is of exactly class T.
template <class T> T* FindIn(const kxEntityManager* manager, std::int32_t id)
{
    if (id == 0)
    {
        return nullptr;
    }
    kxMessageHandler* entity = kxEntityManager::FindEntity(manager, id);
    if (entity == nullptr || entity->GetTypeId() != T::StaticTypeName().id)
    {
        return nullptr;
    }
    return static_cast<T*>(entity);
}

} // namespace

void kxDriver::Place(const Vec3& position, const Quaternion& rotation)
{
    LogMessage(gLog, "kxDriver: stand-in, the car is placed without a body");
    kxCar* car = player != nullptr ? player->GetCar() : nullptr;
    if (car != nullptr)
    {
        car->Place(position, rotation, ZeroVector);
    }
}

kxCar* kxPlayer::GetCar() const
{
    return FindIn<kxCar>(GameEntities, carId);
}

kxCharacter* kxPlayer::GetCharacter() const
{
    return FindIn<kxCharacter>(GameEntities, characterId);
}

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
