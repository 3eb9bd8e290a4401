/*
 * Runs pooled fires: Spawn fills every field of a pooled or new fire and registers it, OnUpdate
 * emits particles and sends damage until the time is up, and Release unregisters and pools it. A
 * pooled fire keeps its old values, so a new field must also be set in Spawn.
 */
#include "game/effects/Fire.h"

#include "engine/core/EntityManager.h"
#include "game/common/GameEntities.h"
#include "game/effects/EffectObjects.h"
#include "game/effects/particles/ParticleMakers.h"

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
        // With an unrotated entity at x = 100, a point at x = 103 is kept as 3; once the entity is
        // at 200, OnUpdate emits at 203.
        fire->position = point.TransformCoord(pose.InverseRigid());
    }
    fire->timeLeft = lifetime;
    fire->damageRate = damageRate;
    fire->emitTime = 0.0f;
    GameEntities->Add(fire);
    return fire;
}

void kxFire::Release(kxFire* fire)
{
    if (fire->owner == nullptr)
    {
        return;
    }
    fire->owner->Remove(fire);
    GiveBack(FirePool, fire);
}

void kxFire::OnUpdate(const float* dt)
{
    timeLeft -= *dt;
    if (timeLeft <= 0.0f)
    {
        // The fire is in the pool after this call, so nothing below may run for it.
        Release(this);
        return;
    }
    emitTime += *dt;
    kxEntityManager* entities = owner;
    Vec3 point = position;
    kxOrientationPayload frame;
    if (burningId != 0 && SendOrientation(entities, burningId, frame, 0) != 0)
    {
        Matrix4 pose;
        pose.SetRotationTranslation(frame.rotation, frame.position);
        point = position.TransformCoord(pose);
    }
    FireMaker* maker = FireMaker::current;
    // A step of 0.25 s from zero emits three particles and leaves -0.05, which delays the next
    // one. The time is paid off even without a maker or a particle, so the loop ends.
    while (emitTime > 0.0f)
    {
        if (maker != nullptr)
        {
            kxParticle* particle = maker->Acquire(kxParticleGroup::kRecycleOldest);
            if (particle != nullptr)
            {
                particle->position = point;
                const float z = RandomFloat(-2.5f, 2.5f);
                const float y = 20.0f + RandomFloat(-15.0f, 15.0f);
                const float x = RandomFloat(-2.5f, 2.5f);
                particle->velocity = Vec3{x, y, z};
                particle->colour = Colour{1.0f, 1.0f, 1.0f, 0.5f};
            }
        }
        emitTime -= kEmitInterval;
    }
    kxDamagePayload damage;
    damage.source = sourceId != 0 ? kxEntityManager::FindEntity(entities, sourceId) : nullptr;
    // A rate of 2 over a step of 0.05 s gives 1.
    damage.amount = damageRate * *dt * 10.0f;
    damage.type = kxDamagePayload::kFire;
    SendDamageMessage(entities, burningId, damage, 0);
}

void kxFire::OnVisTest(kxVisTestPayload* payload)
{
    payload->visible = true;
    payload->draw = false;
}
