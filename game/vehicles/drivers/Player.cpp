/*
 * Binds a participant to a car and a character by identifier and looks the entities up at each
 * request, so no pointers are kept between calls. SetCar and SetCharacter register the slot as a
 * listener with the entity they name, which is how a death reaches OnEntityKilled and, from there,
 * the slot's own listeners. The inCar flag decides which of the two counts as the current vehicle
 * throughout.
 */
#include "game/vehicles/drivers/Player.h"

#include <algorithm>

#include "engine/core/EntityManager.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/Character.h"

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
    // The class must match exactly, derived classes excluded; this check is what makes the
    // static_cast below valid.
    if (entity == nullptr || entity->GetTypeId() != T::StaticTypeName().id)
    {
        return nullptr;
    }
    return static_cast<T*>(entity);
}

// Tells the entity under `handle` to add or drop the slot as a listener.
void Listen(const kxTypeName& message, std::int32_t handle, std::int32_t slot)
{
    if (handle == 0)
    {
        return;
    }
    kxEntityListenerPayload payload{slot};
    SendToEntity(message, GameEntities, handle, payload, 0);
}

} // namespace

kxCar* kxPlayer::GetCar() const
{
    return FindIn<kxCar>(GameEntities, carId);
}

kxCharacter* kxPlayer::GetCharacter() const
{
    return FindIn<kxCharacter>(GameEntities, characterId);
}

void kxPlayer::SetCar(std::int32_t handle)
{
    // Unregister before the assignment: afterwards the old handle is lost and its entity would
    // keep this slot as a listener.
    Listen(kxDelEntityListener, carId, id);
    carId = handle;
    Listen(kxAddEntityListener, carId, id);
}

void kxPlayer::SetCharacter(std::int32_t handle)
{
    Listen(kxDelEntityListener, characterId, id);
    characterId = handle;
    Listen(kxAddEntityListener, characterId, id);
}

bool kxPlayer::IsVehicleDead() const
{
    if (inCar != 0)
    {
        const kxCar* car = GetCar();
        // A car that can't be found counts as not dead.
        return car != nullptr && car->health == 0.0f;
    }
    const kxCharacter* character = GetCharacter();
    return character != nullptr && character->health == 0.0f;
}

kxMessageHandler* kxPlayer::GetVehicle() const
{
    const std::int32_t handle = inCar != 0 ? carId : characterId;
    return handle != 0 ? kxEntityManager::FindEntity(GameEntities, handle) : nullptr;
}

void kxPlayer::OnSceneDel()
{
    // The list copies both handles first, so changes to the members during a deletion don't
    // disturb the loop.
    for (const std::int32_t handle : {carId, characterId})
    {
        kxMessageHandler* entity = handle != 0 ? kxEntityManager::FindEntity(GameEntities, handle) : nullptr;
        if (entity != nullptr && GameEntities != nullptr)
        {
            GameEntities->Delete(entity);
        }
    }
}

void kxPlayer::OnAddListener(const kxEntityListenerPayload* payload)
{
    listeners.push_back(payload->listenerId);
}

void kxPlayer::OnDelListener(const kxEntityListenerPayload* payload)
{
    const auto found = std::find(listeners.begin(), listeners.end(), payload->listenerId);
    if (found != listeners.end())
    {
        // Removes one entry only, so a listener that registered twice stays registered once.
        listeners.erase(found);
    }
}

void kxPlayer::OnEntityKilled(kxEntityKilledPayload* payload)
{
    const bool current = inCar != 0 ? payload->killedId == carId : payload->killedId == characterId;
    // An empty slot has handle 0, which would otherwise match a killedId of 0.
    if (!current || payload->killedId == 0)
    {
        return;
    }
    // A listener may leave while it hears the news.
    const std::vector<std::int32_t> targets = listeners;
    for (const std::int32_t listener : targets)
    {
        SendToEntity(kxEntityKilled, GameEntities, listener, *payload, 0);
    }
}
