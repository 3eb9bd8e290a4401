// Stand-ins for the vehicles subsystem's pieces that the game session uses.
#include "engine/core/EntityManager.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/Car.h"
#include "game/vehicles/Character.h"
#include "game/vehicles/Player.h"

void kxCar::Place(const Vec3& newPosition, const Quaternion& newRotation, const Vec3& velocity)
{
    position = newPosition;
    rotation = newRotation;
    linearVelocity = velocity;
}

namespace
{

// The entity registered under the identifier when it is of exactly class T.
template <class T> T* FindInGame(std::int32_t id)
{
    if (id == 0)
    {
        return nullptr;
    }
    kxMessageHandler* entity = kxEntityManager::FindEntity(GameEntities, id);
    if (entity == nullptr || entity->GetTypeId() != T::StaticTypeName().id)
    {
        return nullptr;
    }
    return static_cast<T*>(entity);
}

} // namespace

kxCar* kxPlayer::GetCar() const
{
    return FindInGame<kxCar>(carId);
}

kxCharacter* kxPlayer::GetCharacter() const
{
    return FindInGame<kxCharacter>(characterId);
}
