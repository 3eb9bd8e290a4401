// Stand-ins for the vehicles subsystem's pieces that the game session uses.
#include "engine/core/EntityManager.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/Car.h"
#include "game/vehicles/Character.h"
#include "game/vehicles/EntityCamera.h"
#include "game/vehicles/Player.h"

kxEntityCamera::kxEntityCamera()
{
    SetFarDistance(30000.0f);
    // Following nothing, the camera stays where it is made, looking down +z (the view turns it half round).
    orientation = Quaternion::FromAxisAngle(UpAxis, kPi);
}

void kxEntityCamera::Update()
{
    if (mainView && gEngine->video != nullptr && gEngine->video->width > 0 && gEngine->video->height > 0)
    {
        SetViewport(IntRect{0, 0, gEngine->video->width, gEngine->video->height});
    }
    kxCamera::Update();
}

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
