#pragma once
// A flying piece of a damaged car: one of its owner's damage models thrown from a contact, falling and
// spinning for five seconds. Pooled: a spark goes back to the pool instead of being deleted.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"

class kxMeshInstance;

class kxDamageSpark : public kxEntity
{
    KX_DECLARE_TYPE(kxDamageSpark)
    KX_DECLARE_HANDLERS(kxDamageSpark, kxEntity, kxOn<kxGameReset, &kxDamageSpark::Release>,
                        kxOn<kxUpdate, &kxDamageSpark::OnUpdate>, kxOn<kxRender, &kxDamageSpark::OnRender>)

public:
    // A spark from the pool (or a new one) registered with the game's entities; null without a game.
    static kxDamageSpark* Spawn(std::int32_t ownerCar, kxMeshInstance* piece, const Vec3& position,
                                const Vec3& velocity);
    // Out of the entities and back to the pool.
    void Release();
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);

    std::int32_t ownerCar = 0;
    // One of the owner's damage models; not owned.
    kxMeshInstance* model = nullptr;
    Vec3 position;
    Vec3 velocity;
    Vec3 spin;
    Quaternion rotation = IdentityQuaternion;
    float lifetime = 5.0f;
};

extern std::vector<kxDamageSpark*> DamageSparkPool;
