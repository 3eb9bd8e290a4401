#include "game/effects/Fire.h"

#include "engine/core/EntityManager.h"
#include "game/common/GameEntities.h"
#include "game/common/GameMessages.h"
#include "game/effects/EffectObjects.h"

std::vector<kxFire*> FirePool;

kxFire* kxFire::Spawn(std::int32_t sourceId, std::int32_t burningId, const Vec3& point, float lifetime,
                      float damageRate)
{
    if (GameEntities == nullptr)
    {
        return nullptr;
    }
    kxFire* fire = TakeLastOrNew(FirePool);
    fire->sourceId = sourceId;
    fire->burningId = burningId;
    fire->position = point;
    kxOrientationPayload frame;
    if (burningId != 0 && SendOrientation(GameEntities, burningId, frame, 0) != 0)
    {
        Matrix4 pose;
        pose.SetRotationTranslation(frame.rotation, frame.position);
        fire->position = point.TransformCoord(pose.InverseRigid());
    }
    fire->timeLeft = lifetime;
    fire->damageRate = damageRate;
    GameEntities->Add(fire);
    return fire;
}

void kxFire::OnUpdate(const float* dt)
{
    timeLeft -= *dt;
    if (timeLeft > 0.0f)
    {
        return;
    }
    if (owner != nullptr)
    {
        owner->Remove(this);
    }
    FirePool.push_back(this);
}
