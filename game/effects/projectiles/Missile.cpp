/*
 * Flies pooled missiles and rockets and gathers targets for aiming them. Fire and FireAt go
 * through TakeAndLaunch, which sets the guide line, to Launch, which resets the flight and
 * registers the projectile. Update then moves it along its heading, turns the heading toward
 * AimPoint and burns fuel. A contact deals damage and calls Explode, which only spawns the blast
 * and sets a flag; the next check in Update sees the flag and calls Finish, so a projectile is
 * never pooled from inside its contact handler. Models and their parameter ids are shared by the
 * whole class.
 */
#include "game/effects/projectiles/Missile.h"

#include <algorithm>

#include "engine/audio/AudioChannel.h"
#include "engine/core/VectorHelpers.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/effects/EffectSound.h"
#include "game/effects/projectiles/Explosion.h"
#include "game/effects/projectiles/Projectile.h"

std::vector<kxMissile*> MissileFreeList;
std::vector<kxRocket*> RocketFreeList;
kxMeshInstance* MissileModel = nullptr;
kxMeshInstance* RocketModel = nullptr;

namespace
{

constexpr float kLoopNear = 250.0f;
constexpr float kLoopFar = 1000.0f;
// The share of the gap to kCruise closed per second: at speed 1000 a step of 0.05 s adds 4000 *
// 0.01 = 40.
constexpr float kAcceleration = 0.2f;
constexpr float kMissileTurnRate = 8.0f;
constexpr float kLeadTime = 0.25f;
// Multiplied by the speed, so this is seconds of flight ahead along the guide line.
constexpr float kGuideLead = 5.0f;
const Vec3 kAimLift{0.0f, 5.0f, 0.0f};

// Pedestrians, the character and the boss's parts: the missile flies through them.
constexpr std::uint32_t kMissilePasses = 0x1000;
// No cosine is below -1, so a turnCosine of -2 lets the missile steer toward a point even right
// behind it.
constexpr kxHomingProjectile::Traits kMissileTraits{10500.0f, 3, -2.0f, kMissilePasses};
// Within 60 degrees of the heading.
constexpr kxHomingProjectile::Traits kRocketTraits{50.0f, 1, 0.5f, 0};

// Negative until the first Render with a loaded model registers the parameter; after that the id
// serves the whole class.
std::int32_t MissileAlphaId = -1;
std::int32_t RocketAlphaId = -1;

// Takes the vector by value, so the caller's own is left as it was.
Vec3 UnitVector(Vec3 v)
{
    return v.Normalize();
}

} // namespace

kxHomingProjectile::kxHomingProjectile(const Traits& traitsIn, const char16_t* loopName) : traits(traitsIn)
{
    sphere.owner = this;
    sphere.SetCategoryBits(kCategory);
    sphere.SetCollideBits(kCollides);
    sphere.flags |= kxCollisionGeom::kYielding | kxCollisionGeom::kProbe;
    loopSound = CreateEffectChannel(loopName, kLoopNear, kLoopFar);
}

kxHomingProjectile::~kxHomingProjectile()
{
    LeaveSpace(sphere);
    DestroyEffectChannel(loopSound);
}

void kxHomingProjectile::Launch(kxCollisionGeom* shooterGeometry, const Vec3& position, const Vec3& heading,
                                float startSpeed, std::int32_t target)
{
    shooter = shooterGeometry;
    targetId = target;
    direction = heading;
    speed = startSpeed;
    exploded = false;
    // Without this a reused projectile could chase the last flight's target position when its new
    // target does not answer.
    hasAim = false;
    // Between 4.5 and 5.5 seconds, so projectiles launched together need not burn out together.
    fuel = 5.0f + RandomFloat(-0.5f, 0.5f);
    sphere.SetPosition(position);
    if (loopSound != nullptr)
    {
        loopSound->SetPosition(position);
        loopSound->SetVelocity(direction * speed);
        loopSound->Play(true);
    }
    // Comes last, so the sphere joins the collision space already at its launch position. There is
    // no rigid body to wait for, unlike with a grenade.
    GameEntities->Add(this);
}

void kxHomingProjectile::OnSceneAdd()
{
    if (GamePhysics != nullptr)
    {
        sphere.AddToSpace(GamePhysics);
    }
}

void kxHomingProjectile::OnSceneDel()
{
    LeaveSpace(sphere);
}

// A target id of 0 means no target and selects the guide line. Otherwise the aim is 5 units above
// the target and 0.25 s ahead of it: one moving at 40 units a second is led by 10.
Vec3 kxHomingProjectile::AimPoint(const Vec3& position)
{
    if (targetId != 0)
    {
        kxTargetPayload reply;
        if (SendTargetMessage(GameEntities, targetId, reply, 0) != 0)
        {
            lastAim = reply.position + kAimLift + reply.velocity * kLeadTime;
            hasAim = true;
        }
        // A target that stops answering is chased to where it was last seen; one never seen, straight on.
        return hasAim ? lastAim : position + direction;
    }
    // t receives the projectile's place along the line. At speed 1000 with t at 200 the aim lies
    // 5200 lengths of guideDirection from guideStart, so the projectile drifts onto the line at a
    // shallow angle instead of cutting straight across to it.
    float t = 0.0f;
    DistanceToSegmentSquared(guideStart, guideDirection, position, t);
    return guideStart + guideDirection * (kGuideLead * speed + t);
}

void kxHomingProjectile::Update(const float* dt)
{
    const float step = *dt;
    const Vec3 position = sphere.GetPosition();
    speed += (kCruise - speed) * Clamp(step * kAcceleration, 0.0f, 1.0f);
    // The move uses the heading from before this update's steering; a turn made below shows in the
    // next step.
    const Vec3 next = position + direction * (speed * step);
    sphere.SetPosition(next);
    Quaternion rotation;
    rotation.SetFromMatrix(ForwardPlacement(direction, next));
    sphere.SetRotation(rotation);
    const Vec3 toAim = UnitVector(AimPoint(position) - position);
    if (toAim.Dot(direction) > traits.turnCosine)
    {
        // Blends toward the aim and restores unit length. Heading (1,0,0) with the aim at (0,0,1)
        // and a step of 0.05 s gives a share of 0.4, so (0.6,0,0.4), a turn of about 34 degrees.
        // The clamp stops steps over 0.125 s from overshooting. A rocket would skip this turn, as
        // the cosine 0 is not above 0.5.
        direction = UnitVector(direction + (toAim - direction) * Clamp(step * kMissileTurnRate, 0.0f, 1.0f));
    }
    fuel -= step;
    if (loopSound != nullptr)
    {
        loopSound->SetPosition(next);
        loopSound->SetVelocity(direction * speed);
    }
    // A strike in this step already exploded it: running dry as well makes no second explosion.
    if (fuel < 0.0f && !exploded)
    {
        Explode(next, UpAxis, 0);
    }
    if (exploded)
    {
        Finish();
    }
}

void kxHomingProjectile::OnCollisionCull(kxCollisionCullPayload* payload)
{
    // With passes at 0, as for rockets, only the shooter is let through.
    payload->collide =
        !shooter.Is(payload->other) && (payload->other->GetCategoryBits() & traits.passes) == 0 ? 1 : 0;
}

void kxHomingProjectile::OnContact(kxContactPayload* payload)
{
    // The contact is never used to push either side; it only reports the strike.
    payload->use = 0;
    // Several contacts can arrive before Update retires the projectile. Only the first one deals
    // damage and explodes.
    if (exploded)
    {
        return;
    }
    kxMessageHandler* victim = payload->other->GetOwner();
    if (victim != nullptr)
    {
        kxDamagePayload damage;
        damage.source = shooter.Owner();
        damage.type = kxDamagePayload::kExplosion;
        damage.amount = traits.contactDamage;
        kxSend(victim, kxDamageMessage, damage);
    }
    // Something without an owner takes no direct damage, but the projectile still explodes on it,
    // with target id 0.
    Explode(payload->position, payload->normal, victim != nullptr ? victim->id : 0);
}

void kxHomingProjectile::Explode(const Vec3& at, const Vec3& normal, std::int32_t target)
{
    SpawnExplosion(shooter.Get(), at, normal, traits.explosionKind, 0, target);
    exploded = true;
}

// The caller must have registered alphaId on the model first, as both Render methods do. The model
// is shared, so the value is set again before each draw.
void kxHomingProjectile::Draw(kxMeshInstance* model, std::int32_t alphaId, const kxRenderPayload* payload)
{
    if (model == nullptr || (model->passMask & payload->passMask) == 0)
    {
        return;
    }
    model->SetFloat(alphaId, 1.0f);
    Matrix4 world = IdentityMatrix;
    world.SetRotationTranslation(sphere.GetRotation(), sphere.GetPosition());
    model->Render(world, payload->passIndex, payload->styleKey);
}

// The pool's last projectile or a new one, flying; a null guide line keeps the one it had.
template <class T>
T* TakeAndLaunch(std::vector<T*>& pool, const Vec3* guideStart, const Vec3* guideDirection,
                 kxCollisionGeom* shooter, const Vec3& position, const Vec3& direction, float speed,
                 std::int32_t targetId)
{
    T* projectile = TakeForLaunch(pool);
    if (projectile == nullptr)
    {
        return nullptr;
    }
    if (guideStart != nullptr)
    {
        projectile->guideStart = *guideStart;
        projectile->guideDirection = *guideDirection;
    }
    projectile->Launch(shooter, position, direction, speed, targetId);
    return projectile;
}

template <class T> void FinishHoming(T* projectile, std::vector<T*>& pool)
{
    // The channel lives as long as the pooled object, so the loop would play on after the flight
    // if it were not stopped here.
    if (projectile->loopSound != nullptr)
    {
        projectile->loopSound->Stop();
    }
    FinishPooled(projectile, pool);
}

// ---- missile ----

kxMissile::kxMissile() : kxHomingProjectile(kMissileTraits, u"Missile_Loop.WAV")
{
    LoadResources();
}

kxMissile::~kxMissile()
{
    EraseFirstValue(MissileFreeList, this);
}

void kxMissile::LoadResources()
{
    LoadSharedModel(MissileModel, u"Models\\HMissile.KXM", GameParameters);
}

kxMissile* kxMissile::Fire(kxCollisionGeom* shooter, const Vec3& guideStart, const Vec3& guideDirection,
                           const Vec3& position, const Vec3& direction, float speed)
{
    return TakeAndLaunch(MissileFreeList, &guideStart, &guideDirection, shooter, position, direction, speed, 0);
}

kxMissile* kxMissile::FireAt(kxCollisionGeom* shooter, const Vec3& position, const Vec3& direction, float speed,
                             std::int32_t targetId)
{
    // The old guide line does no harm while targetId is not 0, because AimPoint then never reads
    // it.
    return TakeAndLaunch(MissileFreeList, nullptr, nullptr, shooter, position, direction, speed, targetId);
}

void kxMissile::Finish()
{
    FinishHoming(this, MissileFreeList);
}

void kxMissile::Render(const kxRenderPayload* payload)
{
    if (MissileModel != nullptr && MissileAlphaId < 0)
    {
        MissileAlphaId = MissileModel->AddParameter(u"AlphaFader", 0, false);
    }
    Draw(MissileModel, MissileAlphaId, payload);
}

// ---- rocket ----

kxRocket::kxRocket() : kxHomingProjectile(kRocketTraits, u"Rocket_Loop.WAV")
{
    LoadResources();
}

kxRocket::~kxRocket()
{
    EraseFirstValue(RocketFreeList, this);
}

void kxRocket::LoadResources()
{
    LoadSharedModel(RocketModel, u"Models\\Rocket.KXM", GameParameters);
}

kxRocket* kxRocket::Fire(kxCollisionGeom* shooter, const Vec3& guideStart, const Vec3& guideDirection,
                         const Vec3& position, const Vec3& direction, float speed)
{
    return TakeAndLaunch(RocketFreeList, &guideStart, &guideDirection, shooter, position, direction, speed, 0);
}

kxRocket* kxRocket::FireAt(kxCollisionGeom* shooter, const Vec3& position, const Vec3& direction, float speed,
                           std::int32_t targetId)
{
    // Using the launch line as the guide makes a rocket with target id 0 fly straight on.
    return TakeAndLaunch(RocketFreeList, &position, &direction, shooter, position, direction, speed, targetId);
}

void kxRocket::Finish()
{
    FinishHoming(this, RocketFreeList);
}

void kxRocket::Render(const kxRenderPayload* payload)
{
    if (RocketModel != nullptr && RocketAlphaId < 0)
    {
        RocketAlphaId = RocketModel->AddParameter(u"AlphaFader", 0, false);
    }
    Draw(RocketModel, RocketAlphaId, payload);
}

// ---- target seeker ----

kxTargetSeeker::kxTargetSeeker() : kxCollisionSphere(1.0f)
{
    // Qualified because both base classes have an owner: this one belongs to the geometry, the
    // other to the entity.
    kxCollisionGeom::owner = this;
    SetCategoryBits(0x10);
    flags |= kYielding | kProbe;
    Disable();
    if (GamePhysics != nullptr)
    {
        AddToSpace(GamePhysics);
    }
}

kxTargetSeeker::~kxTargetSeeker()
{
    LeaveSpace(*this);
}

// Set origin and a unit-length axis before enabling the sphere, since the cosines are measured
// against them. This only adds to candidates, so entries stay until the list's user clears them.
void kxTargetSeeker::OnContact(kxContactPayload* payload)
{
    payload->use = 0;
    kxCollisionGeom* other = payload->other;
    kxMessageHandler* target = other->GetOwner();
    if (target == nullptr)
    {
        return;
    }
    const Vec3 p = other->GetPosition();
    kxTargetPayload reply;
    kxSend(target, kxTargetMessage, reply);
    // A target with no health left or no priority is not worth aiming at.
    if (reply.health == 0.0f || reply.priority == 0.0f)
    {
        return;
    }
    const Vec3 d = UnitVector(p - origin);
    Candidate record;
    record.targetId = target->id;
    record.cosine = d.Dot(axis);
    record.horizontalCosine = UnitVector(Vec3{d.x, 0.0f, d.z}).Dot(UnitVector(Vec3{axis.x, 0.0f, axis.z}));
    record.distanceSquared = (p - origin).LengthSquared();
    record.priority = reply.priority;
    // Keeps targets within about 32 degrees of the axis and, seen from above, within about 26.
    if (record.cosine <= 0.85f || record.horizontalCosine <= 0.9f)
    {
        return;
    }
    // Higher-priority entries are not overtaken, so the list is not strictly sorted by cosine.
    // With 0.99 at priority 1 and 0.95 at priority 2, a new 0.97 goes between them at priority 2
    // but to the end at priority 1.
    const auto before = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c)
                                     { return c.horizontalCosine < record.horizontalCosine && c.priority <= record.priority; });
    candidates.insert(before, record);
}
