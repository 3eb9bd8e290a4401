/*
 * Runs a timed barrage around one target. Launch takes a strike from the free list, sets its two
 * timers and registers it; from then on Update counts both down, and Finish hands it to the pool
 * once timeLeft drops below zero. Each blast goes through SpawnExplosion.
 */
#include "game/effects/projectiles/Airstrike.h"

#include "engine/core/VectorHelpers.h"
#include "game/common/GameEntities.h"
#include "game/effects/ViewRay.h"
#include "game/effects/projectiles/Explosion.h"
#include "game/effects/projectiles/Projectile.h"

std::vector<kxAirstrike*> AirstrikeFreeList;

namespace
{

constexpr float kDropHeight = 1000.0f;

} // namespace

kxAirstrike::~kxAirstrike()
{
    EraseFirstValue(AirstrikeFreeList, this);
}

kxAirstrike* kxAirstrike::Launch(kxCollisionGeom* shooter, std::int32_t targetId)
{
    kxAirstrike* strike = TakeForLaunch(AirstrikeFreeList);
    if (strike == nullptr)
    {
        return nullptr;
    }
    strike->shooter = shooter;
    strike->targetId = targetId;
    strike->timeLeft = kDuration;
    strike->nextStrike = RandomFloat(1.0f, 2.0f);
    GameEntities->Add(strike);
    return strike;
}

void kxAirstrike::Finish()
{
    FinishPooled(this, AirstrikeFreeList);
}

void kxAirstrike::Update(const float* dt)
{
    timeLeft -= *dt;
    if (timeLeft < 0.0f)
    {
        Finish();
        return;
    }
    nextStrike -= *dt;
    if (nextStrike >= 0.0f)
    {
        return;
    }
    kxOrientationPayload pose;
    pose.position = targetPosition;
    pose.rotation = targetRotation;
    if (SendOrientation(GameEntities, targetId, pose, 0) != 0)
    {
        targetPosition = pose.position;
        targetRotation = pose.rotation;
    }
    // x and z give only the direction; the distance is a separate draw up to kSpread. A direction
    // of (0.6, 0, 0.8) with a draw of 0.5 lands 125 units out, at (75, 0, 100) from the target.
    const float z = RandomFloat(-1.0f, 1.0f);
    const float x = RandomFloat(-1.0f, 1.0f);
    Vec3 offset{x, 0.0f, z};
    offset.Normalize();
    offset = offset * (RandomFloat(0.0f, 1.0f) * kSpread);
    Vec3 strikePoint = targetPosition + offset;
    if (kxViewRay* ray = GameViewRay)
    {
        ray->Set(strikePoint, Vec3{0.0f, -1.0f, 0.0f});
        ray->Cast(kDropHeight, strikePoint);
    }
    // Measured after the cast, so a drop in height counts too; with 0 the explosion follows
    // nothing.
    const bool near = (strikePoint - targetPosition).Length() < kFollowDistance;
    SpawnExplosion(shooter.Get(), strikePoint, UpAxis, 4, 0, near ? targetId : 0);
    nextStrike = RandomFloat(0.0f, 1.0f);
}
