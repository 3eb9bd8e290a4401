/*
 * Runs an armed pedestrian controlled by script messages: it pursues one target, shoots or strikes
 * at it, and reports its death to listeners. A message sets mode, health and target; each update
 * of the living body then asks the target for its position, geometry and health, tests the line of
 * sight, and turns mode and distance into an animation state, a melee attack or firing. Shots are
 * released before the new decision is made, so a decision to fire takes effect in the next update.
 * The target's position reaches the base class's walking through a path node that moves with it.
 */
#include "game/vehicles/people/ScriptPed.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/render/anim/Animation.h"
#include "engine/maths/Camera.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/common/OptionValues.h"
#include "game/common/VolumeGroups.h"
#include "game/effects/EffectSound.h"
#include "game/effects/ViewRay.h"
#include "game/effects/marks/Shell.h"
#include "game/effects/projectiles/Bullet.h"
#include "game/effects/projectiles/Missile.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/core/Rand.h"

const kxTypeName kxPedScript("kxPedScript");

namespace
{

// Fractions of the shooting animation's length before the first shot. With an animation of length
// 2 the pistol fires after 0.345 and the bazooka after 1.0.
constexpr float kPistolFirstShot = 0.1725f;
constexpr float kBazookaFirstShot = 0.5f;
constexpr float kBurstStep = 0.1f;
constexpr float kBurstRefund = 0.05f;
constexpr float kSpread = 0.04f;
constexpr float kPistolDamage = 1.0f;
constexpr float kGunDamage = 0.25f;
constexpr float kSightLength = 10000.0f;
constexpr float kLineOfFireLength = 50000.0f;
// Compared with squared distances: 1000 units for the charge and 100 for point blank.
constexpr float kChargeRangeSquared = 1000000.0f;
constexpr float kPointBlankSquared = 10000.0f;
constexpr float kTargetRadius = 0.5f;
constexpr std::uint32_t kScareCollides = 4096;
const Vec3 kGunOrigin{0.0f, 13.0f, 4.5f};
const Vec3 kEyeRaise{0.0f, 10.0f, 0.0f};

kxDecalType FlashType;

void PrepareFlashType()
{
    kxDecalRenderer* decals = kxDecalRenderer::current;
    // Every constructor comes through here, so the list is searched first and the type is added
    // once per renderer.
    if (decals == nullptr || std::find(decals->types.begin(), decals->types.end(), &FlashType) != decals->types.end())
    {
        return;
    }
    FlashType.texture = gVideo != nullptr ? gVideo->GetTexture(u"PedFire.KXT") : nullptr;
    decals->AddLastingType(FlashType, u"kxDecal_Add.KXS");
}

Vec3 Flat(Vec3 v)
{
    v.y = 0.0f;
    return v;
}

float FlatLengthSquared(const Vec3& v)
{
    return v.x * v.x + v.z * v.z;
}

Vec3 UnitVector(Vec3 v)
{
    v.Normalize();
    return v;
}

kxEntityCamera* MainCamera()
{
    return CarGame != nullptr ? CarGame->MainCamera() : nullptr;
}

} // namespace

// Loads an animation by bare file name from the type's own folder. Empty names and names with a
// separator, a colon or ".." are logged and give null, so callers must check the result.
std::unique_ptr<kxAnimation> LoadPedAnimation(const kxPedType& pedType, const std::u16string& file)
{
    const bool outside = file.empty() || file.find_first_of(u"\\/:") != std::u16string::npos ||
                         file.find(u"..") != std::u16string::npos;
    if (outside)
    {
        LogWarning(gLog, "Pedestrian animation \"%s\" is not a file of the type's folder; ignored",
                   WideToAnsi(file).c_str());
        return nullptr;
    }
    return std::make_unique<kxAnimation>(u"Pedestrians\\" + pedType.name + u"\\" + file, true);
}

// Fills a message that sets both health and maximum health, whatever the mode. A targetId of 0
// leaves the receiver's present target in place.
kxPedScriptPayload MissionPedScript(std::uint8_t setMode, std::int32_t mode, std::uint8_t playSpecial,
                                    kxAnimation* special, float health, float maxHealth, std::int32_t targetId)
{
    kxPedScriptPayload script;
    script.setMode = setMode;
    script.mode = mode;
    script.playSpecial = playSpecial;
    script.special = special;
    script.setHealth = 1;
    script.health = health;
    script.setMaxHealth = 1;
    script.maxHealth = maxHealth;
    script.targetId = targetId;
    return script;
}

kxScriptPed::kxScriptPed(kxPedType* pedType, std::int32_t skin)
{
    scareSensor.owner = this;
    // Load comes first because the animations bound below are reached through type and skeleton,
    // which it fills.
    Load(pedType, skin);
    kxBullet::LoadResources();
    kxShell::LoadResources();
    kxRocket::LoadResources();
    for (kxAnimation* animation : {&type->standShoot, &type->walkForwardShoot, &type->runForwardShoot,
                                   &type->walkLeftShoot, &type->walkRightShoot, &type->launch, &type->pray})
    {
        skeleton->BindAnimation(animation);
    }
    maxHealth = 50.0f;
    alwaysAnimate = 1;
    // Leaves kLoaded at once. That state shares its number with kPray, and setting the state
    // already held does nothing, so a first order to pray would otherwise be ignored.
    kxSmartPed::SetAnimState(kIdle);
    muzzleFlame = std::make_unique<kxMeshInstance>(u"Models\\PlayerFlame.KXM", u"");
    muzzleFlame->SetParent(GameParameters);
    alphaFaderId = muzzleFlame->AddParameter(u"AlphaFader", 0, false);
    // Drawn once per body: about half of them close in for melee attacks, and Engage uses this for
    // its distances.
    brawler = platform::Rand() % 2 == 1 ? 1 : 0;
    scareSensor.SetCategoryBits(kScareCategory);
    scareSensor.SetCollideBits(kScareCollides);
    scareSensor.flags |= kxCollisionGeom::kProbe;
    if (GamePhysics != nullptr)
    {
        scareSensor.AddToSpace(GamePhysics);
    }
    // The sensor stays off until UpdateBurst switches it on with a burst of fire.
    scareSensor.Disable();
    reachFactor = 5.0f;
    PrepareFlashType();
    flashLight.type = &FlashType;
}

kxScriptPed::~kxScriptPed()
{
    DestroyEffectChannel(gunSound);
}

// Puts the box in place before the entity is registered. A handle of 0 lets the manager choose the
// id, any other value is used as the id; without a manager the body is placed but not registered.
void kxScriptPed::Place(const Vec3& position, const Quaternion& rotation, std::int32_t handle)
{
    box.SetPosition(position);
    box.SetRotation(rotation);
    if (GameEntities == nullptr)
    {
        return;
    }
    if (handle != 0)
    {
        GameEntities->AddWithId(this, handle);
    }
    else
    {
        GameEntities->Add(this);
    }
}

void kxScriptPed::OnSceneAdd()
{
    // The flag is tested so that a box already in the physics space is not added a second time.
    if (GamePhysics != nullptr && (box.flags & kxCollisionGeom::kInSpace) == 0)
    {
        box.AddToSpace(GamePhysics);
    }
    box.Enable();
    // Health starts full here, so a health value sent before the scene add is replaced, while a
    // maximum sent before it counts.
    health = maxHealth;
    falling = 0;
    if (type != nullptr && !type->gunSounds.empty() && gunSound == nullptr)
    {
        gunSound = CreateEffectChannel(
            type->gunSounds[static_cast<std::size_t>(platform::Rand()) % type->gunSounds.size()], 100.0f, 2000.0f);
    }
}

void kxScriptPed::OnSceneDel()
{
    kxSmartPed::OnSceneDel();
    DestroyEffectChannel(gunSound);
}

void kxScriptPed::OnFloorContact(const Vec3& normal, float /*distance*/)
{
    // Walked into a wall: try another part of the graph instead of the target's straight line.
    if (std::abs(normal.y) >= 0.1f || PickPedNodeAround == nullptr)
    {
        return;
    }
    kxPedPathNode* node = PickPedNodeAround(GetPosition(), 1000000.0f, 10000.0f);
    // The node just left is refused, so the body does not turn straight back. Changing nextNode
    // gives up the direct line to targetNode until a script message restores it.
    if (node != nullptr && node != previousNode)
    {
        nextNode = node;
    }
}

void kxScriptPed::OnPedScript(const kxPedScriptPayload* payload)
{
    if (payload->setMode != 0)
    {
        mode = payload->mode;
        if (mode == kModeDead)
        {
            if (health > 0.0f)
            {
                Kill(false);
            }
            // Called even if the body was dead before the message, so gravity is off in either
            // case.
            DisableGravity();
        }
        else
        {
            // Starts again from idle; the next CheckTarget picks the state that suits the new
            // mode.
            kxSmartPed::SetAnimState(kIdle);
        }
    }
    // Both fields are taken over from every message, so one without a special animation ends the
    // earlier one. The pointer is kept and played again by Engage, so the animation must outlive
    // its use here.
    playSpecial = payload->playSpecial;
    special = payload->special;
    if (mode == kModeIdle && playSpecial != 0 && special != nullptr)
    {
        skeleton->PlayAnimation(special, 0.0f, -1, 1.0f, 1.0f);
    }
    if (payload->setHealth != 0)
    {
        health = payload->health;
    }
    if (payload->setMaxHealth != 0)
    {
        maxHealth = payload->maxHealth;
    }
    if (payload->targetId != 0)
    {
        targetId = payload->targetId;
    }
    if (targetId != 0)
    {
        // Makes a two-node path whose end is targetNode, which Engage moves along with the target.
        // The search keeps a repeated message from adding the neighbour twice, and resetting
        // nextNode brings back a body that a wall had diverted.
        previousNode = &homeNode;
        if (std::find(homeNode.neighbours.begin(), homeNode.neighbours.end(), &targetNode) ==
            homeNode.neighbours.end())
        {
            homeNode.neighbours.push_back(&targetNode);
        }
        nextNode = &targetNode;
    }
}

// Marks this update as firing. When the last update was not firing, the pistol and bazooka timers
// are set from the animation played last, so callers set the animation state first. Points of kind
// 0 are skipped because bursts pace them.
void kxScriptPed::StartFiring(const Vec3& direction)
{
    firing = 1;
    if (wasFiring == 0)
    {
        const float length = skeleton->GetLastAnimation() != nullptr ? skeleton->GetLastAnimation()->GetLength(false)
                                                                      : 0.0f;
        for (GunPoint& point : gunPoints)
        {
            if (point.kind == 0)
            {
                continue;
            }
            point.fire = 0;
            point.timer = length * (point.kind == 1 ? kPistolFirstShot : kBazookaFirstShot);
        }
    }
    aim = direction;
}

Matrix4 kxScriptPed::BodyMatrix()
{
    Matrix4 placed = GetRotation().ToMatrix();
    placed.SetTranslation(GetDrawOrigin());
    // Scaling comes first, then rotation and translation, so the draw origin itself is not scaled.
    // Directions taken through this matrix carry the scale and have to be normalized again.
    return Matrix4::Scaling(Vec3{kPedScale, kPedScale, kPedScale}).Multiply(placed);
}

// Sets the fire flags that Shoot reads right afterwards. For kind 0 the flag only flickers at
// random for the flame, as the bullets are counted elsewhere; for the other kinds it is the
// trigger for one shot. Without firing, or during a melee attack, all flags are cleared.
void kxScriptPed::UpdateWeaponTimers(float dt)
{
    if (firing == 0 || attacking != 0)
    {
        for (GunPoint& point : gunPoints)
        {
            point.fire = 0;
        }
        return;
    }
    for (GunPoint& point : gunPoints)
    {
        if (point.kind == 0)
        {
            if (burstOn == 0)
            {
                point.fire = 0;
                continue;
            }
            point.timer -= dt;
            if (point.timer <= 0.0f)
            {
                point.fire = point.fire != 0 ? 0 : 1;
                point.timer = RandomFloat(0.025f, 0.075f);
            }
            continue;
        }
        point.timer -= dt;
        if (point.timer <= 0.0f)
        {
            point.fire = 1;
        }
    }
}

// Fires one bullet and throws out a shell. The spread is added to a unit vector before
// normalizing, which bends the shot by at most about 4 degrees. The shell's kick is made in body
// space, to the side and up, at a constant speed of 100, then turned with the body.
void kxScriptPed::FireBullet(const Vec3& muzzle, const Vec3& forward, float damage)
{
    Vec3 direction = forward + Vec3{RandomFloat(-kSpread, kSpread), RandomFloat(-kSpread, kSpread),
                                    RandomFloat(-kSpread, kSpread)};
    direction.Normalize();
    kxBullet::FireSimple(&box, muzzle, direction, true, damage);
    const Vec3 kick = UnitVector(Vec3{RandomFloat(-0.25f, 0.25f) - 0.5f, RandomFloat(-0.25f, 0.25f) + 1.0f,
                                RandomFloat(-0.25f, 0.25f)}) *
                      100.0f;
    const Vec3 spin{RandomFloat(-10.0f, 10.0f), RandomFloat(-10.0f, 10.0f), RandomFloat(-10.0f, 10.0f)};
    kxShell::Spawn(GetPosition(), IdentityQuaternion, kick.TransformNormal(GetRotation().ToMatrix()), spin, nullptr);
}

void kxScriptPed::Shoot(float dt)
{
    const Matrix4 body = BodyMatrix();
    const Vec3 forward = UnitVector(body.Row(2));
    const float length =
        skeleton->GetLastAnimation() != nullptr ? skeleton->GetLastAnimation()->GetLength(false) : 0.0f;
    for (GunPoint& point : gunPoints)
    {
        Vec3 muzzle = point.position;
        Vec3 barrel = point.direction;
        skeleton->TransformByBone(point.bone, muzzle, barrel);
        muzzle = muzzle.TransformCoord(body);
        if (point.kind == 1 && point.fire != 0)
        {
            FireBullet(muzzle, forward, kPistolDamage);
            point.fire = 0;
            // Adding the length instead of assigning it keeps the overshoot: a timer at -0.01 with
            // length 1 becomes 0.99, so the rate does not drift with the frame time.
            point.timer += length;
        }
        else if (point.kind == 2 && point.fire != 0)
        {
            kxRocket::FireAt(&box, muzzle, forward, 0.0f, targetId);
            point.fire = 0;
            point.timer += length;
        }
        else if (point.kind == 0 && burstOn != 0)
        {
            burstAccumulator += dt;
            // The first shot needs more than 0.1 s, each later one only 0.05 s. From 0.09 with a
            // step of 0.12 the sum is 0.21, which gives three shots and leaves 0.06. The sum is
            // shared by all points of kind 0, and each of them adds its own step.
            while (burstAccumulator > kBurstStep)
            {
                FireBullet(muzzle, forward, kGunDamage);
                burstAccumulator -= kBurstRefund;
            }
        }
    }
}

// Counts the attack down and carries the limb spheres along with their bones, from bone to model
// to world space. The spheres are tested against the space here by hand, including once more in
// the update that ends the attack.
void kxScriptPed::MoveLimbs(float dt)
{
    attackTimer -= dt;
    if (attackTimer <= 0.0f)
    {
        attacking = 0;
    }
    const Matrix4 body = BodyMatrix();
    for (LimbSphere& limb : limbs)
    {
        Vec3 centre = limb.offset;
        skeleton->TransformPointByBone(limb.bone, centre);
        limb.sphere->SetPosition(centre.TransformCoord(body));
        limb.sphere->CollideWithSpace();
    }
}

// Starts a random attack; a type without attacks does nothing. The list of struck entities is
// emptied for the new attack, strikeTag becomes 1 for a high attack and 2 for another, and the
// timer that MoveLimbs counts down is set to the animation's length.
void kxScriptPed::StartAttack()
{
    if (type->allAttacks.empty())
    {
        return;
    }
    attacking = 1;
    struckEntities.clear();
    const std::size_t chosen = static_cast<std::size_t>(platform::Rand()) % type->allAttacks.size();
    kxAnimation* attack = type->allAttacks[chosen].get();
    strikeTag = std::find(type->highAttacks.begin(), type->highAttacks.end(), attack) != type->highAttacks.end() ? 1
                                                                                                                : 2;
    skeleton->PlayAnimation(attack, 0.0f, 1, 0.25f, 1.0f);
    // Each attack has its own sound, named after its animation.
    if (chosen < type->attackSounds.size() && gEngine->audio != nullptr)
    {
        gEngine->audio->PlaySound3D(type->attackSounds[chosen], GetPosition(), 100.0f, 500.0f,
                                    WorldSoundGroup.GetEffectiveGain(), nullptr);
    }
    attackTimer = attack->GetLength(false);
}

void kxScriptPed::Engage(const kxTargetPayload& target)
{
    targetNode.position = target.position;
    dangerPoint = target.position;
    const Vec3 position = GetPosition();
    const float d = FlatLengthSquared(target.position - position);
    const float radius = target.radius;
    bool close = brawler != 0;
    float nearDistance = brawler != 0 && (mode == kModeWalkFire || mode == kModeRunFire) ? 1.0f : 5.0f;
    const bool fighter = mode == kModeStandFire || mode == kModeWalkFire || mode == kModeRunFire;
    if (fighter && d < (radius + 1.0f) * (radius + 1.0f))
    {
        close = true;
        nearDistance = 1.0f;
    }
    // A running attack goes to the near branches whatever the distance, so a target stepping back
    // does not send the body into pursuit in the middle of a strike.
    if (attacking == 0 && d > (nearDistance + radius) * (nearDistance + radius))
    {
        static const std::int32_t kPursuit[][2] = {{kModeWalk, kWalk},           {kModeRun, kRun},
                                                   {kModePray, kPray},           {kModeStandFire, kStandShoot},
                                                   {kModeWalkFire, kWalkShoot}, {kModeRunFire, kRunShoot}};
        // Modes without a row, such as kModeCharge, keep their present state here.
        for (const auto& row : kPursuit)
        {
            if (row[0] == mode)
            {
                SetAnimState(row[1]);
            }
        }
        if (playSpecial != 0 && special != nullptr)
        {
            skeleton->PlayAnimation(special, 0.0f, -1, 1.0f, 1.0f);
        }
    }
    else if (mode == kModeWalk || mode == kModeRun)
    {
        SetAnimState(kIdle);
    }
    else
    {
        SetAnimState(kStandShoot);
        if (close && attacking == 0)
        {
            StartAttack();
        }
    }
    // Fighters aim at both near and far range. During a melee attack UpdateWeaponTimers holds the
    // shots back. The aim is flattened, so it stays level even if the target is higher.
    if (fighter)
    {
        const Vec3 origin = position + kGunOrigin.TransformNormal(GetRotation().ToMatrix());
        StartFiring(UnitVector(Flat(target.position - origin)));
    }
    else if (mode == kModeCharge)
    {
        Charge(target);
    }
}

// Advances on the target while there is a clear line to it. Beyond 1000 units, or with the line
// blocked, it stands idle; within 100 units a body already in kRunShoot or kStandShoot stops and
// fires without a ray test.
void kxScriptPed::Charge(const kxTargetPayload& target)
{
    const Vec3 position = GetPosition();
    const float distance = (target.position - position).LengthSquared();
    if (distance >= kChargeRangeSquared)
    {
        SetAnimState(kIdle);
        return;
    }
    const Vec3 origin = position + kGunOrigin.TransformNormal(GetRotation().ToMatrix());
    const Vec3 direction = UnitVector(Flat(target.position - origin));
    if ((state == kRunShoot || state == kStandShoot) && distance < kPointBlankSquared)
    {
        SetAnimState(kStandShoot);
        StartFiring(direction);
        return;
    }
    kxViewRay* ray = kxViewRay::current;
    bool hit = false;
    if (ray != nullptr)
    {
        ray->Set(origin, direction);
        ray->ignoreGeometry = &box;
        ray->targetGeometry = target.geometry;
        hit = ray->Collide(state == kRunShoot || state == kStandShoot, kLineOfFireLength);
        // The ray is shared, so the target's geometry is taken out again and no later user meets a
        // stale pointer.
        ray->targetGeometry = nullptr;
    }
    if (!hit)
    {
        SetAnimState(kIdle);
        return;
    }
    const Vec3 fromTarget = UnitVector(position - targetNode.position);
    // The two directions are nearly opposite on level ground, so the product's size is close to 1.
    // It drops below 0.95 past about 18 degrees: a target 100 units away and 50 higher gives
    // roughly 0.89 and a strafe. The first run clears firstApproach, and this test then chooses
    // running.
    if (firstApproach != 0 && std::abs(fromTarget.Dot(direction)) < 0.95f)
    {
        SetAnimState(kStrafeShoot);
    }
    else
    {
        SetAnimState(kRunShoot);
        firstApproach = 0;
    }
    StartFiring(direction);
}

// Queries the target and decides whether to engage it. A target with geometry and health must be
// alive and seen; one without either is always engaged. Sight is tested only every kSightInterval,
// and the last answer holds in between.
void kxScriptPed::CheckTarget(float dt)
{
    if (owner == nullptr || targetId == 0)
    {
        return;
    }
    kxTargetPayload target;
    if (SendTargetMessage(owner, targetId, target, 0) == 0)
    {
        return;
    }
    if (target.geometry != nullptr && target.maxHealth != 0.0f)
    {
        if (target.health == 0.0f)
        {
            engaged = 0;
        }
        else
        {
            sightTimer -= dt;
            if (sightTimer < 0.0f)
            {
                engaged = 0;
                if (kxViewRay* ray = kxViewRay::current)
                {
                    // Aimed at the middle of the target's body: a car's position lies at its underside, level
                    // with the road, which would hide it from every eye.
                    const Vec3 eye = GetPosition() + kEyeRaise;
                    ray->Set(eye, UnitVector(target.geometry->GetBoundingBox().centre - eye));
                    ray->ignoreGeometry = &box;
                    ray->targetGeometry = target.geometry;
                    engaged = ray->Collide(false, kSightLength) ? 1 : 0;
                    ray->targetGeometry = nullptr;
                }
                sightTimer = kSightInterval;
            }
        }
    }
    else
    {
        engaged = 1;
    }
    // Saved before firing is cleared, since StartFiring compares the two to recognise the first
    // update of firing.
    wasFiring = firing;
    firing = 0;
    if (engaged != 0)
    {
        Engage(target);
    }
    else
    {
        SetAnimState(kIdle);
    }
}

// Switches bursts on and off at random intervals of 0.5 to 1.5 s while firing, and moves the gun
// sound and the scare sensor with the body. It follows CheckTarget in the update because it needs
// the fresh firing flag.
void kxScriptPed::UpdateBurst(float dt)
{
    if (firing == 0)
    {
        if (gunSound != nullptr)
        {
            gunSound->Stop();
        }
        return;
    }
    // The shout belongs to the first firing only; the flag is set even when there is no sound to
    // play.
    if (shoutPlayed == 0)
    {
        shoutPlayed = 1;
        if (!type->shoutSounds.empty() && gEngine->audio != nullptr)
        {
            const std::u16string& shout =
                type->shoutSounds[static_cast<std::size_t>(platform::Rand()) % type->shoutSounds.size()];
            gEngine->audio->PlaySound3D(shout, GetPosition(), 250.0f, 1000.0f, SoundVolumeOption.value, nullptr);
        }
    }
    burstTimer -= dt;
    if (burstTimer <= 0.0f)
    {
        burstTimer = RandomFloat(0.5f, 1.5f);
        burstOn = burstOn != 0 ? 0 : 1;
    }
    if (burstOn != 0)
    {
        scareSensor.SetPosition(GetPosition());
        scareSensor.Enable();
        if (gunSound != nullptr)
        {
            gunSound->SetPosition(GetPosition());
            if (!gunSound->IsPlaying())
            {
                gunSound->Play(true);
            }
        }
    }
    else
    {
        scareSensor.Disable();
        if (gunSound != nullptr)
        {
            gunSound->Stop();
        }
    }
}

void kxScriptPed::OnUpdate(const float* step)
{
    const float dt = *step;
    if (state == kDead)
    {
        kxEntityCamera* camera = MainCamera();
        if (camera != nullptr && (GetPosition() - camera->Position()).LengthSquared() > kForgetDistanceSquared)
        {
            // Far from the main camera the dead body is given up. The return must follow directly,
            // as nothing may use the entity after Delete.
            Delete();
            return;
        }
    }
    // Runs for the dead too: once firing is cleared below, the next call puts out any flame left
    // burning.
    UpdateWeaponTimers(dt);
    if (state == kDead)
    {
        if (gunSound != nullptr)
        {
            gunSound->Stop();
        }
        scareSensor.Disable();
        firing = 0;
        kxSmartPed::OnUpdate(step);
        return;
    }
    if (firing != 0 && attacking == 0)
    {
        Shoot(dt);
    }
    if (attacking != 0)
    {
        MoveLimbs(dt);
    }
    CheckTarget(dt);
    if (state == kPray)
    {
        const Vec3 toward = Flat(dangerPoint - GetPosition());
        // With the danger exactly overhead or underfoot there is no direction to face. Otherwise
        // each update turns part of the way, for example 6 percent at a step of 0.02 s.
        if (FlatLengthSquared(toward) > 0.0f)
        {
            box.SetRotation(GetRotation().Slerp(FacingRotation(toward), 3.0f * dt));
        }
    }
    UpdateBurst(dt);
    kxSmartPed::OnUpdate(step);
}

void kxScriptPed::OnVisTest(kxVisTestPayload* payload)
{
    // Hidden with every other pedestrian when the device cannot skin them or the detail setting is lowest.
    if (!HardwareVertexProcessing() || ShaderDetailOption.value == 0 || type == nullptr)
    {
        return;
    }
    const bool dead = health <= 0.0f;
    const Vec3 origin = GetDrawOrigin();
    // The global Box is meant; the plain name would find the nested class inherited from
    // kxSmartPed.
    const ::Box bounds = box.GetBoundingBox();
    const ::Box test = dead ? ::Box{origin, Vec3{50.0f, 50.0f, 50.0f}}
                            : ::Box{bounds.centre, bounds.halfExtents * 4.0f};
    // Frozen with the game under the pause screen.
    const bool paused = CarGame != nullptr && CarGame->Paused();
    const auto* view = dynamic_cast<const kxEntityCamera*>(payload->camera);
    // Several cameras may test the same body in one frame, so only the main view advances the
    // skeleton. This comes before the frustum test, which keeps the animation running off screen.
    if (view != nullptr && view->mainView && !paused)
    {
        skeleton->Update(gEngine->frameTime);
    }
    if (payload->camera == nullptr || !payload->camera->frustum.IntersectsBox(test))
    {
        return;
    }
    payload->visible = true;
    if (dead || occluded)
    {
        return;
    }
    const bool flashing =
        std::any_of(gunPoints.begin(), gunPoints.end(), [](const GunPoint& point) { return point.fire != 0; });
    // The draw origin lies 10 scaled units above the logical position, so this point is 1 scaled
    // unit above it.
    const Vec3 ground{origin.x, origin.y - 9.0f * kPedScale, origin.z};
    if (!flashing)
    {
        QueueShadow(shadow, ground);
        return;
    }
    static const Vec2 kCorners[4] = {{-20.0f, -20.0f}, {-20.0f, 20.0f}, {20.0f, -20.0f}, {20.0f, 20.0f}};
    static const Vec2 kTexCoords[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        flashLight.corners[i] = Vec3{ground.x + kCorners[i].x, ground.y, ground.z + kCorners[i].y};
        flashLight.texCoords[i] = kTexCoords[i];
    }
    // The flash takes the place of the shadow in this frame, on a square of 40 units against the
    // shadow's 20.
    flashLight.Queue();
}

void kxScriptPed::OnRender(const kxRenderPayload* payload)
{
    kxSmartPed::OnRender(payload);
    if (payload->passIndex == 0 || muzzleFlame == nullptr || skeleton == nullptr)
    {
        return;
    }
    const Matrix4 body = BodyMatrix();
    for (const GunPoint& point : gunPoints)
    {
        Vec3 muzzle = point.position;
        Vec3 barrel = point.direction;
        skeleton->TransformByBone(point.bone, muzzle, barrel);
        muzzle = muzzle.TransformCoord(body);
        barrel = UnitVector(barrel.TransformNormal(body));
        // One mesh serves all the points, so its fade value has to be set again before each draw.
        // A point that is not firing is still drawn, with the value 0.
        muzzleFlame->SetFloat(alphaFaderId, point.fire != 0 ? 1.0f : 0.0f);
        Matrix4 placed = IdentityMatrix;
        OrientToForwardY(barrel, placed);
        placed.SetTranslation(muzzle);
        muzzleFlame->Render(placed, payload->passIndex, payload->styleKey);
    }
}

void kxScriptPed::OnDamage(kxDamagePayload* payload)
{
    // Hits on a dead body end here, so the listeners below are not told of the same death again.
    if (health <= 0.0f)
    {
        return;
    }
    if (payload->type == kxDamagePayload::kInstantKill)
    {
        // Whatever the amount: the mission wants it dead.
        Kill(false);
    }
    else
    {
        kxSmartPed::OnDamage(payload);
    }
    if (state == kIdle || state == kWalk || state == kRun || state == kPray || state == kShow)
    {
        PlayPedSound(type->hitSounds, 0.2f);
    }
    if (health > 0.0f)
    {
        return;
    }
    kxEntityKilledPayload killed;
    // Without a source the body is named as its own killer.
    killed.killerId = payload->source != nullptr ? payload->source->id : id;
    killed.killedId = id;
    // Loops over a copy, since a listener may remove itself through OnDelListener while it handles
    // the message, which would invalidate the iteration.
    for (const std::int32_t listener : std::vector<std::int32_t>(listeners))
    {
        if (owner != nullptr)
        {
            owner->HandleById(listener, kxEntityKilled, killed);
        }
    }
}

void kxScriptPed::OnOrientation(kxOrientationPayload* payload)
{
    payload->position = GetPosition();
    payload->rotation = GetRotation();
}

void kxScriptPed::OnGetGeometry(kxGetGeometryPayload* payload)
{
    payload->geometry = &box;
}

void kxScriptPed::OnTargetMessage(kxTargetPayload* payload)
{
    payload->geometry = &box;
    // Raised by 10 units so that others aim at the body and not at its feet.
    payload->position = GetPosition() + kEyeRaise;
    payload->rotation = GetRotation();
    payload->health = health;
    payload->maxHealth = maxHealth;
    payload->radius = kTargetRadius;
    payload->priority = targetPriority;
}

void kxScriptPed::OnAddListener(const kxEntityListenerPayload* payload)
{
    // An id is stored once, so a listener that registers twice still gets a single message.
    if (std::find(listeners.begin(), listeners.end(), payload->listenerId) == listeners.end())
    {
        listeners.push_back(payload->listenerId);
    }
}

void kxScriptPed::OnDelListener(const kxEntityListenerPayload* payload)
{
    const auto found = std::find(listeners.begin(), listeners.end(), payload->listenerId);
    if (found != listeners.end())
    {
        listeners.erase(found);
    }
}

void kxScriptPed::OnCollision(kxCollisionPayload* payload)
{
    // The scare sensor and danger are sensed, never bumped into; the ground still carries the body.
    if (payload->self == &scareSensor ||
        (payload->other != nullptr && (payload->other->GetCategoryBits() & kDangerCategory) != 0))
    {
        payload->proceed = 0;
    }
}
