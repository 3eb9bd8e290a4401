// How a car takes damage and dies, how it answers its physics contacts (grip, suspension, sparks, skid
// marks) and the pooled pieces it throws.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/audio/AudioChannel.h"
#include "engine/core/EntityManager.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/DamageScale.h"
#include "game/common/GameEntities.h"
#include "game/effects/EffectObjects.h"
#include "game/effects/EffectSound.h"
#include "game/effects/marks/SkidMarks.h"
#include "game/effects/marks/Sparks.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/effects/projectiles/Explosion.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/car/DamageSpark.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/Driver.h"

std::vector<kxDamageSpark*> DamageSparkPool;

namespace
{

constexpr std::uint32_t kCarCategory = 0x200;
constexpr float kActivityRange = 2000.0f;
// Loose pieces fall at their own rate, not the world's.
constexpr float kPieceGravity = 98.1f;

Vec3 RandomDirection()
{
    Vec3 r{RandomFloat(-1.0f, 1.0f), RandomFloat(-1.0f, 1.0f), RandomFloat(-1.0f, 1.0f)};
    if (r.LengthSquared() < 1e-8f)
    {
        r = Vec3{0.0f, 1.0f, 0.0f};
    }
    return r.Normalize();
}

kxCar* CarOf(const kxCollisionGeom* geometry)
{
    if (geometry == nullptr || (geometry->GetCategoryBits() & kCarCategory) == 0)
    {
        return nullptr;
    }
    return dynamic_cast<kxCar*>(geometry->owner);
}

} // namespace

bool kxCar::NearActivity(const Vec3& point)
{
    const std::vector<kxActivityPoint>* points = CarGame != nullptr ? CarGame->ActivityPoints() : nullptr;
    if (points == nullptr || points->empty())
    {
        return true;
    }
    return std::any_of(points->begin(), points->end(), [&](const kxActivityPoint& p) {
        return (p.position - point).LengthSquared() < kActivityRange * kActivityRange;
    });
}

void kxCar::OnDamage(kxDamagePayload* payload)
{
    if (payload->hitGeometry != nullptr && payload->hitGeometry != chassis.get())
    {
        return;
    }
    if (health == 0.0f || (invulnerable != 0 && payload->forced == 0))
    {
        return;
    }
    const std::int32_t kind = payload->type;
    if (kind == kxDamagePayload::kInstantKill)
    {
        inWater = 1;
    }
    if (payload->forced == 0 && !NearActivity(GetPosition()))
    {
        return;
    }
    float a = ScaleDamage(payload->amount, kind, 2);
    if (kind == kxDamagePayload::kMelee)
    {
        const float mass = carType != nullptr && carType->mass > 0.0f ? carType->mass : 1000.0f;
        a = 1000.0f / mass * a * 8.0f;
    }
    if (!IsGrounded())
    {
        a *= 0.33333334f;
    }
    if (kind != kxDamagePayload::kMelee)
    {
        health -= a;
        damageCounter = std::min(1.0f, damageCounter + a / maxHealth);
    }
    if (crashCooldown <= 0.0f)
    {
        crashCooldown = 0.05f;
        frameDamage = 0.0f;
    }
    if (inWater == 0)
    {
        frameDamage += a;
    }
    if (passengerId != 0 && owner != nullptr)
    {
        kxPassengerDamagePayload hurt{a / maxHealth, payload->source != nullptr ? payload->source->id : 0};
        SendToEntity(kxPassengerDamage, owner, passengerId, hurt, 0);
    }
    if (visible != 0 && kind != kxDamagePayload::kFire && kind != kxDamagePayload::kExplosion &&
        payload->amount > 0.001f * maxHealth && SmokeMaker::current != nullptr)
    {
        const auto n = static_cast<std::int32_t>(std::clamp(payload->amount / maxHealth * 50.0f, 0.25f, 10.0f) * 4.0f);
        const Vec3 at = GetPosition();
        for (std::int32_t i = 0; i < n; ++i)
        {
            kxParticle* puff = SmokeMaker::current->Acquire(kxParticleGroup::kAlways);
            if (puff == nullptr)
            {
                break;
            }
            puff->blend = kxParticle::kAdditive;
            puff->position = at + Vec3{RandomFloat(-12.5f, 12.5f), 25.0f * RandomFloat(0.0f, 1.0f), RandomFloat(-12.5f, 12.5f)};
            puff->velocity = Vec3{RandomFloat(-12.5f, 12.5f), 25.0f * RandomFloat(0.0f, 1.0f), RandomFloat(-12.5f, 12.5f)};
            puff->colour.a = 0.25f;
        }
    }
    if (health <= 0.0f)
    {
        const bool client = CarGame != nullptr && CarGame->IsNetworkGame() && CarGame->ServerNode() == nullptr;
        if (client)
        {
            // The host's snapshot brings the death.
            health = 0.001f;
        }
        else
        {
            Killed(*payload);
        }
    }
    // The hit shakes the car sideways; the human driver's force feedback reads it.
    Matrix4 m = IdentityMatrix;
    m.SetRotation(GetRotation());
    m.PreRotate(Vec3{0.0f, 1.0f, 0.0f}, -driftAngle);
    const Vec3 d{payload->direction.Dot(m.Row(0)), payload->direction.Dot(m.Row(1)), payload->direction.Dot(m.Row(2))};
    const float amount = payload->amount;
    const float j = jolt.x + d.x * amount * 0.1f;
    const float s = Sign(j);
    jolt.x = std::clamp(j + s * std::fabs(d.y) * amount * 0.2f + s * std::fabs(d.z) * amount * 0.2f, -10.0f, 10.0f);
}

void kxCar::Killed(const kxDamagePayload& payload)
{
    health = 0.0f;
    wrecked = 1;
    fuelUsed += fuel;
    fuel = 0.0f;
    deadTime = 0.0f;
    if (inWater != 0)
    {
        if (silent == 0)
        {
            if (splashSound == nullptr)
            {
                splashSound = CreateEffectChannel(u"Plons.WAV", 250.0f, 1000.0f);
            }
            if (splashSound != nullptr)
            {
                splashSound->SetPosition(GetPosition());
                splashSound->Play(false);
            }
        }
    }
    else
    {
        SpawnExplosion(chassis.get(), GetPosition(), Vec3{0.0f, 1.0f, 0.0f}, 0, 0, 0);
    }
    kxEntityKilledPayload killed{payload.source != nullptr ? payload.source->id : id, id};
    // A listener may leave while it hears the news.
    const std::vector<std::int32_t> targets = listeners;
    for (const std::int32_t listener : targets)
    {
        SendToEntity(kxEntityKilled, owner, listener, killed, 0);
    }
}

void kxCar::OnContact(kxContactPayload* payload)
{
    payload->selfBody = body.get();
    payload->friction = 0.0f;
    payload->friction2 = 0.0f;
    if (health == 0.0f)
    {
        payload->friction = 500.0f;
        return;
    }
    payload->softErp = 0.99f;
    payload->softCfm = 0.00000001f;
    kxCar* other = CarOf(payload->other);
    if (other != nullptr)
    {
        if (!NearActivity(payload->position))
        {
            payload->use = 0;
            payload->goOn = 0;
            return;
        }
        if (other->health != 0.0f)
        {
            // The physics adds both sides' softness: each live car gives half, so that the pair gets the
            // chassis's own. Summed to 1.98 it threw a rammed car off faster than the rammer came.
            payload->softErp *= 0.5f;
            payload->softCfm *= 0.5f;
        }
        if (plainContacts == 0 &&
            (GetLinearVelocity().Length() > 125.0f || other->GetLinearVelocity().Length() > 125.0f))
        {
            payload->friction = 10000.0f;
        }
        driftBlock = 0.5f;
        aiHold = other->bumpFlag == 0 ? 1 : 0;
    }
    int wheel = -1;
    for (int i = 0; i < 4; ++i)
    {
        if (payload->self == wheels[i].get())
        {
            wheel = i;
        }
    }
    if (wheel < 0)
    {
        if (!IsGrounded())
        {
            payload->friction = 500.0f;
        }
        if (other != nullptr)
        {
            if (kxDriver* driver = GetDriver())
            {
                driver->Contact();
            }
        }
        const std::uint32_t bits = payload->other != nullptr ? payload->other->GetCategoryBits() : 0;
        if (visible != 0 && ((bits & (1 | 2 | 8)) != 0 || other != nullptr))
        {
            ThrowSparks(*payload);
        }
        chassisContactTime = 0.0f;
        return;
    }
    if (carType != nullptr)
    {
        payload->softErp = carType->suspensionErp;
        payload->softCfm = carType->suspensionCfm;
    }
    wheelAirTime[wheel] = 0.0f;
    suspension[wheel] = std::min(suspension[wheel] + payload->depth * 5.0f, 0.25f);
    if (Skidding(handbrake, wheelAngle))
    {
        MarkSkid(wheel, *payload);
    }
    else
    {
        EndSkid(wheel);
    }
}

void kxCar::ThrowSparks(const kxContactPayload& contact)
{
    const Vec3 velocity = GetLinearVelocity();
    const Matrix4 world = Transform();
    Vec3 ground[3];
    for (int i = 0; i < 3; ++i)
    {
        ground[i] = (wheelCentres[i] - Vec3{0.0f, wheels[i]->GetRadius(), 0.0f}).TransformCoord(world);
    }
    const Plane plane = Plane::FromPoints(ground[0], ground[1], ground[2]);
    for (int n = 0; n < 8 && sparkBudget > 0; ++n)
    {
        const Vec3 v = (contact.normal * 10.0f + RandomDirection() * 30.0f + Vec3{0.0f, 25.0f, 0.0f}) * 8.0f + velocity;
        if (std::rand() % 5 == 0 && !damageModels.empty())
        {
            kxMeshInstance* piece = damageModels[static_cast<std::size_t>(std::rand()) % damageModels.size()].get();
            kxDamageSpark::Spawn(id, piece, contact.position, v);
        }
        if (kxSparks::current != nullptr)
        {
            kxSparks::current->AddSpark(contact.position + v * RandomFloat(0.0f, 0.1f), RandomFloat(0.01f, 0.25f), 1.0f, v,
                                        plane);
        }
        --sparkBudget;
    }
}

void kxCar::MarkSkid(int wheel, const kxContactPayload& contact)
{
    kxSkidMarks*& mark = skidMarks[wheel];
    if (mark == nullptr)
    {
        mark = kxSkidMarks::Create();
        if (mark == nullptr)
        {
            return;
        }
    }
    if ((contact.position - skidPoint[wheel]).LengthSquared() > 100.0f)
    {
        mark->BreakStrip();
    }
    skidPoint[wheel] = contact.position;
    skidTimer[wheel] -= GamePhysics != nullptr && GamePhysics->LastStep() > 0.0f ? GamePhysics->LastStep() : 1.0f / 75.0f;
    if (skidTimer[wheel] <= 0.0f)
    {
        skidTimer[wheel] = 0.1f;
        Vec3 direction = GetLinearVelocity();
        const float speed = direction.Length();
        if (speed > 0.0f)
        {
            direction = direction * (1.0f / speed);
        }
        mark->AddPoint(contact.position + contact.normal, direction, contact.normal, wheel >= 2 ? speed * 0.1f : 0.0f);
    }
}

void kxCar::EndSkid(int wheel)
{
    if (skidMarks[wheel] != nullptr)
    {
        skidMarks[wheel]->BreakStrip();
        skidMarks[wheel]->Release();
        skidMarks[wheel] = nullptr;
    }
}

// ---- damage sparks ----

kxDamageSpark* kxDamageSpark::Spawn(std::int32_t ownerCar, kxMeshInstance* piece, const Vec3& position,
                                    const Vec3& velocity)
{
    if (GameEntities == nullptr)
    {
        return nullptr;
    }
    kxDamageSpark* spark = TakeLastOrNew(DamageSparkPool);
    spark->ownerCar = ownerCar;
    spark->model = piece;
    spark->position = position;
    spark->velocity = velocity;
    Quaternion r = IdentityQuaternion;
    r.Rotate(Vec3{0.0f, 1.0f, 0.0f}, RandomFloat(0.0f, 1.0f));
    r.Rotate(Vec3{0.0f, 0.0f, 1.0f}, RandomFloat(0.0f, 1.0f));
    r.Rotate(Vec3{-1.0f, 0.0f, 0.0f}, RandomFloat(0.0f, 1.0f));
    spark->rotation = r;
    spark->lifetime = 5.0f;
    Vec3 axis{RandomFloat(-0.5f, 0.5f), RandomFloat(-0.5f, 0.5f), RandomFloat(-0.5f, 0.5f)};
    spark->spin = axis.LengthSquared() > 1e-8f ? axis.Normalize() : Vec3{0.0f, 1.0f, 0.0f};
    GameEntities->Add(spark);
    return spark;
}

void kxDamageSpark::Release()
{
    if (owner != nullptr && owner->Remove(this))
    {
        GiveBack(DamageSparkPool, this);
    }
}

void kxDamageSpark::OnUpdate(const float* dt)
{
    const float step = *dt;
    velocity -= velocity * (0.1f * step);
    velocity.y -= kPieceGravity * step;
    position += velocity * step;
    rotation.Rotate(Vec3{0.0f, 1.0f, 0.0f}, spin.x * step * 5.0f);
    rotation.Rotate(Vec3{0.0f, 0.0f, 1.0f}, spin.y * step * 5.0f);
    rotation.Rotate(Vec3{-1.0f, 0.0f, 0.0f}, spin.z * step * 5.0f);
    lifetime -= step;
    if (lifetime < 0.0f)
    {
        Release();
    }
}

void kxDamageSpark::OnRender(const kxRenderPayload* payload)
{
    if (kxEntityManager::FindEntity(owner, ownerCar) == nullptr)
    {
        // The car that threw it is gone, and with it the model.
        Release();
        return;
    }
    if (model == nullptr || (model->UpdatePassMask(payload->styleKey) & payload->passMask) == 0)
    {
        return;
    }
    Matrix4 m = IdentityMatrix;
    m.SetRotationTranslation(rotation, position);
    model->Render(m, payload->passIndex, payload->styleKey);
}
