/*
 * Flies, bounces and explodes pooled grenades and mines, each a collision sphere tied to a rigid
 * body that exists only while the projectile is registered. Throw and Drop take an object from a
 * free list, fill in its state and call Launch, whose registration builds the body. Update then
 * runs the collision pass, which can come back into the contact or cull handler and explode the
 * projectile before the pass returns. Explode spawns the blast and calls Finish, which hands the
 * object back to its list. A null owner tells Update and the handlers that this has happened.
 */
#include "game/effects/projectiles/Grenade.h"

#include "engine/audio/AudioChannel.h"
#include "engine/core/VectorHelpers.h"
#include "engine/files/FileSystem.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/effects/EffectSound.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/effects/projectiles/Explosion.h"
#include "game/effects/projectiles/Projectile.h"
#include "platform/core/Rand.h"

// Finished grenades waiting for the next Throw. The destructor takes a grenade off the list, so no
// entry outlives its object.
std::vector<kxGrenade*> GrenadeFreeList;
std::vector<kxMine*> MineFreeList;
kxMeshInstance* GrenadeModel = nullptr;
kxMeshInstance* MineModel = nullptr;

namespace
{

constexpr float kClinkPause = 0.25f;
constexpr float kSmokePeriod = 0.025f;
constexpr float kHitNear = 100.0f;
constexpr float kHitFar = 250.0f;

// The files matching the pattern, listed once per pattern's caller; the fallback when none matches.
std::vector<std::u16string> ListSounds(const std::u16string& pattern, const std::u16string& fallback)
{
    std::vector<std::u16string> names;
    kxFileSystem::FindFiles(names, pattern, true, true);
    if (names.empty())
    {
        // Keeps the list from being empty, which the kxBodyProjectile constructor relies on when
        // it divides by the size.
        names.push_back(fallback);
    }
    return names;
}

const std::vector<std::u16string>& GrenadeSounds()
{
    // A function static, so the folder is searched on the first call only and later grenades share
    // the result.
    static const std::vector<std::u16string> names = ListSounds(u"Audio\\GrenadeHit*.WAV", u"GrenadeHit.WAV");
    return names;
}

const std::vector<std::u16string>& MineSounds()
{
    static const std::vector<std::u16string> names = ListSounds(u"Audio\\MineHit*.WAV", u"MineHit.WAV");
    return names;
}

} // namespace

kxBodyProjectile::kxBodyProjectile(float radius, std::uint32_t collides, bool gravity,
                                   const std::vector<std::u16string>& sounds)
    : sphere(radius), bodyGravity(gravity)
{
    sphere.owner = this;
    sphere.SetCategoryBits(kCategory);
    sphere.SetCollideBits(collides);
    // The remainder keeps the index in range: with 3 names a draw of 7 gives 7 % 3 = 1, the second
    // name. The choice then holds for the object's whole life, through every reuse.
    const auto which = static_cast<std::size_t>(platform::Rand()) % sounds.size();
    hitSound = CreateEffectChannel(sounds[which], kHitNear, kHitFar);
}

kxBodyProjectile::~kxBodyProjectile()
{
    LeaveSpace(sphere);
    body.reset();
    DestroyEffectChannel(hitSound);
}

void kxBodyProjectile::OnSceneAdd()
{
    // Without a physics world no body is made: Launch then places the bare sphere and Render draws
    // nothing.
    if (GamePhysics == nullptr)
    {
        return;
    }
    sphere.AddToSpace(GamePhysics);
    body = std::make_unique<kxRigidBody>(GamePhysics);
    body->Enable();
    body->SetGeometry(&sphere);
    sphere.SetBody(body.get());
    body->SetMass(kMass);
    body->SetSphereInertia(1.0f);
    if (!bodyGravity)
    {
        body->DisableGravity();
    }
    // Above kClinkPause, so the first contact of a new flight is heard however the last one ended.
    timeSinceBounce = 1.0f;
}

void kxBodyProjectile::OnSceneDel()
{
    LeaveSpace(sphere);
    // The sphere lets go of the body before the body is destroyed, so it is not left pointing at
    // it.
    sphere.SetBody(nullptr);
    body.reset();
}

void kxBodyProjectile::Launch(kxCollisionGeom* shooterGeometry, std::int32_t word, const Vec3& position,
                              const Vec3& velocity)
{
    shooter = shooterGeometry;
    keptWord = word;
    // Registration comes before placement because OnSceneAdd creates the body that takes the
    // position and velocity.
    GameEntities->Add(this);
    if (body != nullptr)
    {
        body->SetPosition(position);
        body->SetLinearVelocity(velocity);
    }
    else
    {
        sphere.SetPosition(position);
    }
}

// The timer restarts on each contact, heard or not. A projectile that rolls and touches in every
// update therefore clinks once and stays silent until it has been free of contact for more than
// 0.25 s.
void kxBodyProjectile::Clink(const Vec3& at)
{
    if (timeSinceBounce > kClinkPause && hitSound != nullptr)
    {
        hitSound->SetPosition(at);
        hitSound->Play(false);
    }
    timeSinceBounce = 0.0f;
}

void kxBodyProjectile::Explode(std::int32_t targetId)
{
    // Copied out first, because Finish unregisters the projectile and the body goes with it.
    const Vec3 at = body != nullptr ? body->GetPosition() : sphere.GetPosition();
    SpawnExplosion(shooter.Get(), at, UpAxis, 2, 0, targetId);
    Finish();
}

// ---- grenade ----

kxGrenade::kxGrenade() : kxBodyProjectile(5.0f, kCollides, false, GrenadeSounds())
{
    LoadResources();
}

kxGrenade::~kxGrenade()
{
    EraseFirstValue(GrenadeFreeList, this);
}

void kxGrenade::LoadResources()
{
    LoadSharedModel(GrenadeModel, u"Models\\Grenade.KXM", GameParameters);
}

kxGrenade* kxGrenade::Throw(kxCollisionGeom* shooter, const Vec3& position, const Vec3& velocity, float fuse,
                            std::int32_t word)
{
    kxGrenade* grenade = TakeForLaunch(GrenadeFreeList);
    if (grenade != nullptr)
    {
        // A pooled grenade still holds its last flight's values, so the fuse and the touch count
        // are set anew before it is registered.
        grenade->fuse = fuse;
        grenade->bounces = 0;
        grenade->touched = false;
        grenade->Launch(shooter, word, position, velocity);
    }
    return grenade;
}

void kxGrenade::Finish()
{
    FinishPooled(this, GrenadeFreeList);
}

void kxGrenade::Update(const float* dt)
{
    // Remembering the last update's touch lets a long contact count once. Touches in updates 1, 2
    // and 3, none in 4 and one in 5 make two bounces, and the grenade explodes in update 5.
    const bool touchedBefore = touched;
    touched = false;
    timeSinceBounce += *dt;
    sphere.CollideWithSpace();
    if (owner == nullptr)
    {
        return; // set off by a contact
    }
    smokeTime += *dt;
    SmokeMaker* smoke = SmokeMaker::current;
    // Pays out one puff per 0.025 s whatever the frame rate. From -0.01 a step of 0.05 gives 0.04,
    // then 0.015, then -0.01: two puffs. The period is taken off before the puff is asked for, so
    // the loop ends even when no particle is to be had.
    while (smokeTime >= 0.0f)
    {
        smokeTime -= kSmokePeriod;
        kxParticle* puff = smoke != nullptr ? smoke->Acquire(kxParticleGroup::kAlways) : nullptr;
        if (puff == nullptr)
        {
            continue;
        }
        const float x = RandomFloat(-0.5f, 0.5f);
        const float y = RandomFloat(0.0f, 1.0f);
        const float z = RandomFloat(-0.5f, 0.5f);
        puff->position = sphere.GetPosition() + Vec3{x, y, z};
        puff->blend = kxParticle::kModulate;
        const float vx = RandomFloat(-12.5f, 12.5f);
        const float vy = RandomFloat(0.0f, 1.0f) * 25.0f;
        const float vz = RandomFloat(-12.5f, 12.5f);
        puff->velocity = Vec3{vx, vy, vz};
        puff->colour.a = 1.0f;
    }
    if (body == nullptr)
    {
        return;
    }
    // Half gravity on the mass: the body's own gravity is off.
    body->AddForce(GamePhysics->GetGravity() * (0.5f * kMass));
    if (touched && !touchedBefore)
    {
        ++bounces;
    }
    if (bounces >= 2)
    {
        Explode(0);
        // Leaving here keeps a fuse that runs out in the same update from causing a second
        // explosion and a second Finish.
        return;
    }
    fuse -= *dt;
    if (fuse < 0.0f)
    {
        Explode(0);
    }
}

void kxGrenade::Render(const kxRenderPayload* payload)
{
    if (GrenadeModel == nullptr || body == nullptr || (GrenadeModel->passMask & payload->passMask) == 0)
    {
        return;
    }
    // The model points along its flight, not along the body's spin.
    const Matrix4 world = ForwardPlacement(body->GetLinearVelocity().Normalize(), body->GetPosition());
    GrenadeModel->Render(world, payload->passIndex, payload->styleKey);
}

void kxGrenade::OnCollisionCull(kxCollisionCullPayload* payload)
{
    CullShooter(payload, shooter);
}

void kxGrenade::OnContact(kxContactPayload* payload)
{
    // Further contacts of the same collision pass can arrive after the grenade has exploded; they
    // are turned down here.
    if (body == nullptr || owner == nullptr)
    {
        payload->use = 0;
        return;
    }
    Clink(payload->position);
    touched = true;
    kxMessageHandler* victim = payload->other->GetOwner();
    // A detonator without an owner does not set the grenade off but counts as an ordinary touch.
    // With an owner, the contact is dropped and the explosion is told whom it struck.
    if ((payload->other->GetCategoryBits() & kDetonators) != 0 && victim != nullptr)
    {
        payload->use = 0;
        Explode(victim->id);
    }
}

// ---- mine ----

kxMine::kxMine() : kxBodyProjectile(1.0f, kCollides, true, MineSounds())
{
    LoadResources();
}

kxMine::~kxMine()
{
    EraseFirstValue(MineFreeList, this);
}

void kxMine::LoadResources()
{
    LoadSharedModel(MineModel, u"Models\\Mine.KXM", GameParameters);
}

kxMine* kxMine::Drop(kxCollisionGeom* shooter, const Vec3& position, const Vec3& velocity, float lifetime,
                     std::int32_t word)
{
    kxMine* mine = TakeForLaunch(MineFreeList);
    if (mine != nullptr)
    {
        mine->lifetime = lifetime;
        mine->Launch(shooter, word, position, velocity);
    }
    return mine;
}

void kxMine::Finish()
{
    FinishPooled(this, MineFreeList);
}

void kxMine::Update(const float* dt)
{
    timeSinceBounce += *dt;
    sphere.CollideWithSpace();
    if (owner == nullptr)
    {
        return; // set off by a car
    }
    if (body != nullptr)
    {
        // Drags the speed down by the fraction dt in each step: at 0.02 s a speed of 100 becomes
        // 98, and about 36 percent is left after a second.
        body->SetLinearVelocity(LerpVec3(body->GetLinearVelocity(), Vec3{}, *dt));
    }
    lifetime -= *dt;
    if (lifetime < 0.0f)
    {
        Explode(0);
    }
}

void kxMine::Render(const kxRenderPayload* payload)
{
    if (MineModel == nullptr || body == nullptr || (MineModel->passMask & payload->passMask) == 0)
    {
        return;
    }
    Matrix4 world = IdentityMatrix;
    world.SetRotationTranslation(body->GetRotation(), body->GetPosition());
    MineModel->Render(world, payload->passIndex, payload->styleKey);
}

// The mine goes off here, before a contact is made, so the car that triggers it is not bounced by
// it. The shooter is tested first, which lets the layer pass over its own mine, and the owner test
// refuses any pair that follows the explosion.
void kxMine::OnCollisionCull(kxCollisionCullPayload* payload)
{
    if (shooter.Is(payload->other) || body == nullptr || owner == nullptr)
    {
        payload->collide = 0;
        return;
    }
    kxMessageHandler* victim = payload->other->GetOwner();
    if ((payload->other->GetCategoryBits() & kDetonators) != 0 && victim != nullptr)
    {
        payload->collide = 0;
        Explode(victim->id);
        return;
    }
    payload->collide = 1;
}

void kxMine::OnContact(kxContactPayload* payload)
{
    Clink(payload->position);
}
