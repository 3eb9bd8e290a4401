#pragma once
// Small fires: a hit that sets something burning spawns one at the point, in the frame of the entity that
// burns so that it moves with it. Fires come from a pool and go back to it when their time is up. This
// minimal fire burns out on time and shows nothing; the particles come with the particle system.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"

class kxFire : public kxEntity
{
    KX_DECLARE_TYPE(kxFire)
    KX_DECLARE_HANDLERS(kxFire, kxEntity, kxOn<kxUpdate, &kxFire::OnUpdate>)

public:
    // A fire from the pool (a new one when it is empty) added to the game's registry. The position is kept
    // in the burning entity's frame when that entity answers kxOrientation, else as given. Null without a
    // registry.
    static kxFire* Spawn(std::int32_t sourceId, std::int32_t burningId, const Vec3& point, float lifetime,
                         float damageRate);

    void OnUpdate(const float* dt);

    std::int32_t sourceId = 0;
    std::int32_t burningId = 0;
    Vec3 position;
    float timeLeft = 0.0f;
    float damageRate = 0.0f;
};

// Burnt-out fires waiting to be spawned again.
extern std::vector<kxFire*> FirePool;
