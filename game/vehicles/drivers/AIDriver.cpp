/*
 * Drives a car at a target and fires its weapon. Each update Step picks a target from the driver's
 * sources, steers and works the pedals towards it, then lets Aim set the aim and decide on a shot.
 * target and targetPosition are set by Step before Aim reads them, and weaponCooldown runs on
 * across updates. The driver also makes a player slot for itself, which it must give back through
 * DropSlot.
 */
#include "game/vehicles/drivers/AIDriver.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EntityManager.h"
#include "game/common/GameEntities.h"
#include "game/effects/ViewRay.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/equipment/CarWeapon.h"

namespace
{

// The mission nodes' question for their targets (answered with a list of handles).
const kxTypeName AskAITriggerTargets("kxGetTriggerTarget");

// The rocket and missile want a car moving at some pace and a target a little way ahead.
constexpr float kShotSpeed = 100.0f;
constexpr float kShotDistance = 150.0f;
constexpr float kMineDistance = 50.0f;

// The car points along its local -z, and row 2 of the frame is local z: an unturned car gives (0,
// 0, -1).
Vec3 Forward(const kxCar& car)
{
    Matrix4 frame = IdentityMatrix;
    frame.SetRotation(car.GetRotation());
    return frame.Row(2) * -1.0f;
}

} // namespace

kxAIDriver::kxAIDriver()
{
    auto* slot = new kxPlayer();
    if (GameEntities != nullptr)
    {
        GameEntities->Add(slot);
    }
    slotId = slot->id;
    SetPlayer(slot);
}

kxAIDriver::~kxAIDriver()
{
    DropSlot();
}

// Called on leaving the scene and again by the destructor, so slotId tells the cases apart: above
// 0 the slot is registered and the entity manager deletes it, 0 means this driver deletes it
// directly, and -1 marks it as already dropped. Comparing the found entity with player avoids
// deleting another entity, or a slot that has already gone.
void kxAIDriver::DropSlot()
{
    kxMessageHandler* slot = kxEntityManager::FindEntity(GameEntities, slotId);
    if (slotId > 0 && slot != nullptr && slot == player && GameEntities != nullptr)
    {
        GameEntities->Delete(slot);
    }
    else if (slotId == 0)
    {
        delete player; // never registered
    }
    player = nullptr;
    slotId = -1;
}

void kxAIDriver::OnSceneDel()
{
    DropSlot();
}

kxCar* kxAIDriver::Register(std::int32_t handle)
{
    kxCar* car = kxDriver::Register(handle);
    // A new car must not inherit the last one's stuck and reverse times, nor wait out its weapon's
    // cooldown.
    pedals.stuckTime = 0.0f;
    pedals.reverseTime = 0.0f;
    weaponCooldown = 0.0f;
    return car;
}

void kxAIDriver::OnUpdate(const float* dt)
{
    Step(*dt);
}

// Returns the handle of the best target, or 0 for none. Higher priority wins and distance only
// breaks ties: priority 2 at 300 beats priority 1 at 50, while of two equals the nearer is taken.
std::int32_t kxAIDriver::ChooseTarget(const Vec3& from) const
{
    std::int32_t best = 0;
    float bestPriority = 0.0f;
    float bestDistance = 1e18f;
    kxViewRay* ray = kxViewRay::current;
    for (const std::int32_t source : targetSources)
    {
        std::vector<std::int32_t> candidates;
        // A source that does not answer with a list is itself the candidate; one that answers with
        // an empty list adds none.
        if (GameEntities == nullptr || GameEntities->FindEntity(source) == nullptr ||
            GameEntities->HandleById(source, AskAITriggerTargets, candidates) == 0)
        {
            candidates.assign(1, source);
        }
        for (const std::int32_t candidate : candidates)
        {
            kxTargetPayload reply;
            if (SendTargetMessage(GameEntities, candidate, reply, 0) == 0 || reply.priority == 0.0f)
            {
                continue;
            }
            const float d = (reply.position - from).LengthSquared();
            // Tested before the sight check, so rays are cast only for candidates that would win.
            if (!(reply.priority > bestPriority || (reply.priority == bestPriority && d < bestDistance)))
            {
                continue;
            }
            // Targets with geometry must be seen from eye height; those without are accepted
            // unseen.
            if (reply.geometry != nullptr)
            {
                if (ray == nullptr)
                {
                    continue;
                }
                const Vec3 eye = from + Vec3{0.0f, kEyeHeight, 0.0f};
                Vec3 toward = reply.position - eye;
                const float length = toward.Length();
                if (length > 0.0f)
                {
                    toward = toward * (1.0f / length);
                }
                ray->Set(eye, toward);
                ray->targetGeometry = reply.geometry;
                // The reach goes a tenth past the reported position: 110 for a target 100 away.
                const bool seen = ray->Collide(true, length * 1.1f);
                // The ray is shared, so the geometry must not stay set for its next user.
                ray->targetGeometry = nullptr;
                if (!seen)
                {
                    continue;
                }
            }
            best = candidate;
            bestPriority = reply.priority;
            bestDistance = d;
        }
    }
    return best;
}

void kxAIDriver::Step(float dt)
{
    kxCar* car = GetCar();
    if (enabled == 0 || car == nullptr)
    {
        return;
    }
    const float speed = car->GetLinearVelocity().Length();
    const Vec3 position = car->GetPosition();
    target = ChooseTarget(position);

    if (target != 0)
    {
        kxTargetPayload reply;
        // ChooseTarget keeps just the handle, so the position is asked for again.
        SendTargetMessage(GameEntities, target, reply, 0);
        targetPosition = reply.position;
        // A target without health is a place to reach: the car brakes fully near it, and returning
        // here skips Aim for this update.
        if (reply.maxHealth == 0.0f && (targetPosition - position).LengthSquared() < kStopShort * kStopShort)
        {
            car->throttle = 0.0f;
            car->steer = 0.0f;
            car->brake = 1.0f;
            return;
        }
    }

    // Without a target, targetPosition still holds the last one's place and the car keeps heading
    // there. The vector points from the target to the car, and stays zero when both coincide.
    Vec3 fromTarget = position - targetPosition;
    if (fromTarget.LengthSquared() > 0.0f)
    {
        fromTarget.Normalize();
    }
    const float overshoot = car->SteerToward(fromTarget, false);
    pedals.Drive(*car, speed, overshoot, dt);
    Aim(*car, speed, dt);
}

void kxAIDriver::Aim(kxCar& car, float speed, float dt)
{
    const Vec3 position = car.GetPosition();
    kxTargetPayload reply;
    if (target != 0)
    {
        SendTargetMessage(GameEntities, target, reply, 0);
    }
    kxCarWeapon* weapon = car.weapon;
    // With nothing to shoot at, or a wrecked car, the aim goes straight ahead. The minigun and
    // flamer are switched off explicitly because they would otherwise keep running.
    if (target == 0 || car.health == 0.0f || reply.geometry == nullptr)
    {
        aimOrigin = position;
        aimTarget = 0;
        aimDirection = Forward(car);
        if (useWeapons != 0 && weapon != nullptr)
        {
            if (auto* gun = dynamic_cast<kxCarMiniGun*>(weapon))
            {
                gun->Stop();
            }
            else if (auto* flamer = dynamic_cast<kxCarFlamer*>(weapon))
            {
                flamer->SwitchOff();
            }
        }
        return;
    }
    aimTarget = target;
    lastTarget = target;
    aimOrigin = position;
    aimDirection = reply.position - position;
    if (aimDirection.LengthSquared() > 0.0f)
    {
        aimDirection.Normalize();
    }
    if (useWeapons == 0 || weapon == nullptr)
    {
        return;
    }
    // Counts down only while there is a target to shoot at and a weapon in use.
    weaponCooldown -= dt;
    if (weaponCooldown >= 0.0f)
    {
        return;
    }
    const Vec3 to = targetPosition - position;
    const float distance = to.Length();
    // The cosine of the angle between the car's nose and the target: above 0.8 is within about 37
    // degrees, above 0.7 within about 46, and below -0.7 the target is behind. At zero distance it
    // is 0, which meets none of these limits.
    const float c = distance > 0.0f ? to.Dot(Forward(car)) / distance : 0.0f;
    if (auto* rocket = dynamic_cast<kxCarRocket*>(weapon))
    {
        if (c > 0.8f && speed > kShotSpeed && distance > kShotDistance)
        {
            rocket->Fire();
            weaponCooldown = 5.0f;
        }
    }
    else if (auto* strike = dynamic_cast<kxCarAirStrike*>(weapon))
    {
        // Needs no angle, speed or distance, just the cooldown.
        strike->Fire();
        weaponCooldown = 10.0f;
    }
    else if (auto* missile = dynamic_cast<kxCarMissile*>(weapon))
    {
        if (c > 0.7f && speed > kShotSpeed && distance > kShotDistance)
        {
            missile->Fire();
            weaponCooldown = 10.0f;
        }
    }
    else if (auto* gun = dynamic_cast<kxCarMiniGun*>(weapon))
    {
        // Sets no cooldown, so the gun is started or stopped afresh on each update as the target
        // enters or leaves the cone.
        if (c > 0.7f)
        {
            gun->spreadFactor = 4.0f;
            gun->tracer = 0.15f;
            gun->Start();
        }
        else
        {
            gun->Stop();
        }
    }
    else if (auto* mine = dynamic_cast<kxCarMine*>(weapon))
    {
        if (c < -0.7f && speed > kShotSpeed && distance > kMineDistance)
        {
            const float targetSpeed = reply.velocity.Length();
            // The time the target needs to cover the gap at its present speed, held between 1 and
            // 10: 200 away at speed 50 gives 4, 60 away at 100 gives 1, and a standing target
            // gives 10.
            const float lifetime = targetSpeed > 0.0f ? std::clamp(distance / targetSpeed, 1.0f, 10.0f) : 10.0f;
            mine->Fire(lifetime);
            weaponCooldown = 5.0f;
        }
    }
}
