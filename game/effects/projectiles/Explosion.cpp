/*
 * Runs an explosion from a single call to its end. SpawnExplosion resets a pooled kxExplosion,
 * adds fireball, smoke, debris and sound, and registers it; Update then grows the sphere until the
 * wave passes maximumRadius and Finish recycles it. Meanwhile the physics callbacks deal the
 * damage, by overlap to geometry without a body and by contact force otherwise. ActiveExplosions
 * ties them together: SpawnExplosion appends to it, and OnSceneAdd reads its length to decide
 * whether the sphere joins the collision space.
 */
#include "game/effects/projectiles/Explosion.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/audio/Audio.h"
#include "engine/core/EntityManager.h"
#include "engine/core/VectorHelpers.h"
#include "engine/maths/Camera.h"
#include "engine/physics/Joint.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/common/VolumeGroups.h"
#include "game/effects/EffectObjects.h"
#include "game/effects/marks/RockDebris.h"
#include "game/effects/particles/ExplosionMaker.h"
#include "game/effects/particles/ParticleMakers.h"
#include "platform/core/Rand.h"

std::vector<kxExplosion*> ExplosionFreeList;
std::vector<kxExplosion*> ActiveExplosions;
kxMeshInstance* ShockwaveModel = nullptr;

namespace
{

std::int32_t AlphaFaderId = -1;

constexpr float kStartRadius = 5.0f;
constexpr float kOverlapDamage = 250.0f;
constexpr float kForceDamage = 0.0000000005f;
constexpr float kFireballLift = 15.0f;
constexpr std::int32_t kSmokePuffs = 32;
constexpr float kSmokeLift = 25.0f;
constexpr float kBlastSoundNear = 2500.0f;
constexpr float kBlastSoundFar = 10000.0f;
constexpr std::int32_t kShockwaveRings = 10;

// Takes its argument by value because Normalize works in place; the caller's vector stays as it
// was.
Vec3 UnitOf(Vec3 v)
{
    return v.Normalize();
}

void AddFireball(const kxExplosionKind& kind, const Vec3& position, const Vec3& normal)
{
    kxExplosionMaker* maker = kxExplosionMaker::current;
    if (maker == nullptr || kind.animations.empty())
    {
        return;
    }
    auto* fireball = static_cast<kxExplosionParticle*>(maker->Acquire(kxParticleGroup::kAlways));
    const auto which = static_cast<std::size_t>(platform::Rand()) % kind.animations.size();
    // The fireball owns a clone, so the kind's own animation stays available to later explosions.
    fireball->SetAnimation(std::unique_ptr<kxExplosionTexture>(
        static_cast<kxExplosionTexture*>(kind.animations[which]->Clone())));
    fireball->SetSize(kind.spriteSize);
    fireball->position = position + normal * kFireballLift;
}

void AddSmoke(const Vec3& position, const Vec3& normal)
{
    SmokeMaker* maker = SmokeMaker::current;
    if (maker == nullptr)
    {
        return;
    }
    for (std::int32_t i = 0; i < kSmokePuffs; ++i)
    {
        kxParticle* puff = maker->Acquire(kxParticleGroup::kRecycleOldest);
        if (puff == nullptr)
        {
            return;
        }
        const float x = RandomFloat(-25.0f, 25.0f);
        const float y = RandomFloat(-25.0f, 25.0f);
        const float z = RandomFloat(-25.0f, 25.0f);
        // The lift equals the scatter, so over flat ground the puffs start between 0 and 50 units
        // up.
        puff->position = position + Vec3{x, y, z} + normal * kSmokeLift;
        puff->blend = kxParticle::kModulate;
        const float vx = RandomFloat(-0.5f, 0.5f) * 20.0f;
        const float vy = RandomFloat(0.0f, 1.0f) * 20.0f;
        const float vz = RandomFloat(-0.5f, 0.5f) * 20.0f;
        puff->velocity = Vec3{vx, vy, vz};
        if (!puff->quads.empty())
        {
            kxParticleQuad& quad = puff->quads.front();
            // Offset and size grow together, which keeps the quad centred: x -5 with width 10
            // becomes x -15 with width 30.
            quad.x *= 3.0f;
            quad.y *= 3.0f;
            quad.width *= 3.0f;
            quad.height *= 3.0f;
        }
        puff->colour.a = 0.75f;
    }
}

} // namespace

kxExplosion::kxExplosion()
{
    sphere.owner = this;
    sphere.SetCategoryBits(kCategory);
    sphere.SetCollideBits(kCollides);
    sphere.flags |= kxCollisionGeom::kProbe;
    if (ShockwaveModel == nullptr)
    {
        ShockwaveModel = new kxMeshInstance(u"Models\\Shockwave.KXM", u"");
        ShockwaveModel->SetParent(GameParameters);
        // Set together with the model, so Render can use the id whenever the model is non-null.
        AlphaFaderId = ShockwaveModel->AddParameter(u"AlphaFader", 0, false);
        ReleaseWithVideo(ShockwaveModel);
    }
}

kxExplosion::~kxExplosion()
{
    if (inSpace && sphere.world != nullptr)
    {
        sphere.RemoveFromSpace(sphere.world);
    }
    EraseFirstValue(ExplosionFreeList, this);
    EraseFirstValue(ActiveExplosions, this);
}

kxMessageHandler* kxExplosion::Shooter() const
{
    // Looked up by id at each use, so a shooter that has gone since the blast gives null instead
    // of a stale pointer.
    return shooterId != 0 ? kxEntityManager::FindEntity(GameEntities, shooterId) : nullptr;
}

void kxExplosion::Finish()
{
    if (owner != nullptr)
    {
        owner->Remove(this);
    }
    GiveBack(ExplosionFreeList, this);
    EraseFirstValue(ActiveExplosions, this);
}

void kxExplosion::OnSceneAdd()
{
    // With 20 explosions already listed the sphere stays out: it still grows and is drawn, but
    // does not collide. inSpace remembers which case applied, for OnSceneDel and the destructor.
    if (static_cast<std::int32_t>(ActiveExplosions.size()) < kPhysicalLimit && GamePhysics != nullptr)
    {
        inSpace = true;
        sphere.AddToSpace(GamePhysics);
    }
}

void kxExplosion::OnSceneDel()
{
    if (inSpace)
    {
        inSpace = false;
        sphere.RemoveFromSpace(sphere.world);
    }
}

void kxExplosion::Update(const float* dt)
{
    // The square of the wave radius grows evenly, so the wave slows as it widens. From a sphere of
    // 5 the wave starts at 15, its square at 225; half a second later that is 20225, a wave of
    // about 142 and a sphere of about 47. The limit of 40000 is passed after just under a second.
    const float wave = WaveRadius();
    const float squared = growth * *dt + wave * wave;
    if (squared > maximumRadius * maximumRadius)
    {
        Finish();
        return;
    }
    sphere.SetRadius(std::sqrt(squared) * 0.33333334f);
    kxOrientationPayload target;
    if (targetId == 0 || SendOrientation(GameEntities, targetId, target, 0) == 0)
    {
        return;
    }
    // Never farther from a target that moves away than at spawn time.
    const Vec3 p = target.position;
    if ((p - (centre + offset)).Length() > targetDistance)
    {
        // The sphere's new place is worked out from the old centre plus offset, so centre has to
        // be saved before it is overwritten. With a targetDistance of 10 and no offset, a target
        // now 50 units from the centre pulls it 40 units closer.
        const Vec3 before = centre;
        centre = p - UnitOf(p - centre) * targetDistance;
        sphere.SetPosition(p - UnitOf(p - (before + offset)) * targetDistance - Vec3{0.0f, kSphereDrop, 0.0f});
    }
}

void kxExplosion::Render(const kxRenderPayload* payload)
{
    if (ShockwaveModel == nullptr || payload->camera == nullptr ||
        (ShockwaveModel->passMask & payload->passMask) == 0)
    {
        return;
    }
    Box box = ShockwaveModel->box;
    box.centre += centre;
    if (!payload->camera->frustum.IntersectsBox(box))
    {
        return;
    }
    const float wave = WaveRadius();
    const float area = 2.0f * wave * wave;
    const float fade = std::sqrt(std::max(1.0f - wave / maximumRadius, 0.0f));
    Matrix4 placement = IdentityMatrix;
    placement.SetRotationTranslation(sphere.GetRotation(), centre);
    // Later rings get a smaller scale and a higher AlphaFader. At a wave of 100 and a maximum of
    // 200, fade is 0.71: ring 1 has scale 14.1 and fader 0.07, ring 10 has scale 4.5 and fader
    // 0.71.
    for (std::int32_t i = 1; i <= kShockwaveRings; ++i)
    {
        const float scale = std::sqrt(area / static_cast<float>(4 * i)) * 0.2f;
        const Matrix4 world = Matrix4::Scaling(Vec3{scale, 1.0f, scale}).Multiply(placement);
        ShockwaveModel->SetFloat(AlphaFaderId, std::min(static_cast<float>(i) * fade * 0.1f, 1.0f));
        ShockwaveModel->Render(world, payload->passIndex, payload->styleKey);
    }
}

void kxExplosion::OnCollisionCull(kxCollisionCullPayload* payload)
{
    // Nothing here spares the shooter, unlike the bullet's cull: an explosion can hurt whoever set
    // it off.
    payload->collide = 1;
}

void kxExplosion::OnCollision(const kxCollisionPayload* payload)
{
    kxRigidBody* body = payload->other->GetRigidBody();
    if (body != nullptr)
    {
        body->Enable();
        return;
    }
    kxMessageHandler* victim = payload->other->GetOwner();
    if (victim == nullptr)
    {
        return;
    }
    // Bodies are hurt through the forces of their contacts instead.
    kxDamagePayload damage;
    damage.source = Shooter();
    // Scaled by the step, so the harm follows the time of overlap and not the step rate: at 0.02
    // seconds and a damageScale of 1, each step costs 5.
    damage.amount = kOverlapDamage * (GamePhysics != nullptr ? GamePhysics->LastStep() : 0.0f) * damageScale;
    damage.type = kxDamagePayload::kExplosion;
    kxSend(victim, kxDamageMessage, damage);
}

void kxExplosion::OnContact(kxContactPayload* payload)
{
    // Added to what the contact already holds. The extra CFM lets the contact give a little, and
    // ERP sets how much of the overlap a step corrects.
    payload->softErp += 0.6f;
    payload->softCfm += 0.01f;
}

void kxExplosion::OnPhysicsForce(const kxPhysicsForcePayload* payload)
{
    const kxCollisionGeom* first = payload->contact != nullptr ? payload->contact->firstGeom : nullptr;
    kxMessageHandler* victim = first != nullptr ? first->GetOwner() : nullptr;
    if (victim == nullptr)
    {
        return;
    }
    kxDamagePayload damage;
    damage.source = Shooter();
    damage.direction = UnitOf(payload->force1);
    // The force counts squared: 1000000 over a step of 0.02 seconds gives 10 damage at a
    // damageScale of 1, twice that force gives 40.
    damage.amount = payload->force1.LengthSquared() * damageScale * payload->stepLength * kForceDamage;
    damage.type = kxDamagePayload::kExplosion;
    kxSend(victim, kxDamageMessage, damage);
}

std::int32_t SpawnExplosion(kxCollisionGeom* shooter, const Vec3& position, const Vec3& normal,
                            std::int32_t kind, std::int32_t, std::int32_t targetId)
{
    if (GameEntities == nullptr)
    {
        return 0;
    }
    const kxExplosionKind* record = kxExplosionMaker::FindKind(kind);
    kxExplosion* explosion = TakeLastOrNew(ExplosionFreeList);
    const float offsetZ = RandomFloat(-10.0f, 10.0f);
    const float offsetX = RandomFloat(-10.0f, 10.0f);
    Vec3 offset{offsetX, 0.0f, offsetZ};
    explosion->targetId = 0;
    explosion->targetDistance = 0.0f;
    kxTargetPayload reply;
    if (SendTargetMessage(GameEntities, targetId, reply, 0) != 0)
    {
        explosion->targetDistance = (position - reply.position).Length();
        explosion->targetId = targetId;
        // The target's velocity joins the random scatter in the offset, which moves the sphere but
        // not the centre where the shockwave is drawn.
        offset.x += reply.velocity.x;
        offset.y = reply.velocity.y;
        offset.z += reply.velocity.z;
    }
    explosion->centre = position;
    explosion->offset = offset;
    kxMessageHandler* shooterOwner = shooter != nullptr ? shooter->GetOwner() : nullptr;
    explosion->shooterId = shooterOwner != nullptr ? shooterOwner->id : 0;
    explosion->sphere.SetPosition(
        Vec3{position.x + offset.x, position.y - kxExplosion::kSphereDrop + offset.y, position.z + offset.z});
    // Picks the horizontal axis along which the normal is shorter, since a hint parallel to the
    // normal could not fix the frame. A normal of (1, 0, 0) gets the z axis, (0, 0, 1) the x axis.
    const Vec3 hint =
        std::fabs(normal.x) >= std::fabs(normal.z) ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{1.0f, 0.0f, 0.0f};
    Matrix4 frame = IdentityMatrix;
    OrientToUp(hint, normal, frame);
    Quaternion rotation;
    rotation.SetFromMatrix(frame);
    explosion->sphere.SetRotation(rotation);
    // A recycled sphere may still be near its final size from the last blast; without this, Update
    // could end the new one at once.
    explosion->sphere.SetRadius(kStartRadius);
    explosion->maximumRadius = 200.0f;
    explosion->growth = 40000.0f;
    explosion->damageScale = 1.0f;
    // A missing record costs only the fireball and the sound; smoke, debris and the blast itself
    // go ahead.
    if (record != nullptr)
    {
        AddFireball(*record, position, normal);
    }
    AddSmoke(position, normal);
    GameEntities->Add(explosion);
    ActiveExplosions.push_back(explosion);
    kxRockDebris::Spawn(position, 7.0f, 12, 23, 100.0f, false, u"");
    if (record != nullptr && !record->sounds.empty())
    {
        const std::u16string& sound =
            record->sounds[static_cast<std::size_t>(platform::Rand()) % record->sounds.size()];
        if (gEngine->audio != nullptr)
        {
            gEngine->audio->PlaySound3D(sound, position, kBlastSoundNear, kBlastSoundFar,
                                        WorldSoundGroup.GetEffectiveGain(), nullptr);
        }
    }
    return 0;
}
