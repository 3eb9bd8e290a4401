#pragma once
// Small fires: for a while a burning spot emits fire particles and, when it sits on an entity, damages it
// every world step. The spot is kept in the burning entity's frame so that it moves with it. Fires come
// from a pool and go back to it when their time is up or the game is reset.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"

class kxFire : public kxEntity
{
    KX_DECLARE_TYPE(kxFire)
    KX_DECLARE_HANDLERS(kxFire, kxEntity, kxOn<kxGameReset, &kxFire::OnGameReset>,
                        kxOn<kxUpdate, &kxFire::OnUpdate>, kxOn<kxVisTest, &kxFire::OnVisTest>)

public:
    // Particles per second of burning.
    static constexpr float kEmitInterval = 0.1f;

    // A fire from the pool (a new one when it is empty) added to the game's registry. The position is kept
    // in the burning entity's frame when that entity answers kxOrientation, else as given. Null without a
    // registry.
    static kxFire* Spawn(std::int32_t sourceId, std::int32_t burningId, const Vec3& point, float lifetime,
                         float damageRate);
    // Unregisters the fire and pools it; a fire that is not registered is left alone, so none is pooled
    // twice.
    static void Release(kxFire* fire);

    void OnGameReset() { Release(this); }
    void OnUpdate(const float* dt);
    void OnVisTest(kxVisTestPayload* payload);

    std::int32_t sourceId = 0;
    std::int32_t burningId = 0;
    Vec3 position;
    float timeLeft = 0.0f;
    float damageRate = 0.0f;
    // Seconds of emission owed.
    float emitTime = 0.0f;
};

// Burnt-out fires waiting to be spawned again.
extern std::vector<kxFire*> FirePool;
