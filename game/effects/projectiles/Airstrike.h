#pragma once
// The air strike: a pooled entity without geometry or picture that for 15 seconds drops an explosion every
// second or so on the ground within 250 units of its target; one that falls within 100 units follows it.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"
#include "game/effects/projectiles/Projectile.h"

class kxCollisionGeom;

class kxAirstrike : public kxEntity
{
    KX_DECLARE_TYPE(kxAirstrike)
    KX_DECLARE_HANDLERS(kxAirstrike, kxEntity, kxOn<kxGameReset, &kxAirstrike::Finish>,
                        kxOn<kxUpdate, &kxAirstrike::Update>)

public:
    static constexpr float kDuration = 15.0f;
    static constexpr float kSpread = 250.0f;
    static constexpr float kFollowDistance = 100.0f;

    ~kxAirstrike() override;

    static kxAirstrike* Launch(kxCollisionGeom* shooter, std::int32_t targetId);

    void Finish();
    void Update(const float* dt);

    kxShooter shooter;
    std::int32_t targetId = 0;
    // As the target last answered; kept from one strike to the next.
    Vec3 targetPosition;
    Quaternion targetRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float timeLeft = 0.0f;
    float nextStrike = 0.0f;
};

extern std::vector<kxAirstrike*> AirstrikeFreeList;
