/*
 * Runs a pedestrian from loading to death. Load ties it to a shared type and builds its figure,
 * box and limb spheres; it must come before the other handlers, which use the type and skeleton.
 * Entering the scene sets it on its path, and each update then lets it fall, steers it towards a
 * node or target and turns it. Damage goes through blood and the hit reaction to Kill, while the
 * visibility test advances the pose that rendering draws. The blood ray and the sound timer are
 * shared by all pedestrians.
 */
#include "game/vehicles/people/Pedestrian.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/EntityManager.h"
#include "engine/core/WideString.h"
#include "engine/maths/Camera.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/DamageScale.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/common/VolumeGroups.h"
#include "game/effects/Detector.h"
#include "game/effects/Fire.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/vehicles/people/PedPathNode.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/core/Rand.h"

namespace
{

constexpr std::uint32_t kPedestrianBoxCategory = 4100;
// 4610 is 4096 + 512 + 2, so bit 1 is missing; the falling mask below adds it for the length of
// one test.
constexpr std::uint32_t kPedestrianBoxCollides = 4610;
// While falling the box also meets the city.
constexpr std::uint32_t kFallCollides = kPedestrianBoxCollides | 1;
constexpr std::uint32_t kLimbCategory = 16;
constexpr std::uint32_t kLimbCollides = 71172;
constexpr float kBloodRayLength = 100.0f;
constexpr int kBloodDecalsPerHit = 100;
constexpr float kPedestrianSoundNear = 100.0f;
constexpr float kPedestrianSoundFar = 500.0f;

kxDecalType PedShadowType;

// The frame the shared sound timer was last counted down in.
int SoundTimerFrame = -1;

// A null camera, or one of another class, fails the cast and counts as not the main view.
bool IsMainCamera(kxCamera* camera)
{
    const auto* view = dynamic_cast<const kxEntityCamera*>(camera);
    return view != nullptr && view->mainView;
}

} // namespace

Quaternion FacingRotation(const Vec3& direction)
{
    Matrix4 frame = IdentityMatrix;
    OrientToForwardY(direction, frame);
    Quaternion rotation;
    rotation.SetFromMatrix(frame);
    return rotation;
}

// Merges contact points that lie on one plane. The plane is kept as its normal and
// -normal.Dot(position): a floor at y 5 has distance -5, and a second point at y 5.4 differs by
// 0.4, so it only deepens the first entry. Without this, OnUpdate would push the body out once per
// point instead of once per surface. Returns true only for a new plane.
bool RecordFloorContact(std::vector<kxFloorContact>& contacts, const Vec3& position, const Vec3& normal,
                        float depth, float tolerance)
{
    const float distance = -normal.Dot(position);
    for (kxFloorContact& contact : contacts)
    {
        if (std::fabs(contact.normal.x - normal.x) <= tolerance && std::fabs(contact.normal.y - normal.y) <= tolerance &&
            std::fabs(contact.normal.z - normal.z) <= tolerance && std::fabs(contact.distance - distance) < 1.0f)
        {
            contact.depth = std::max(contact.depth, depth);
            return false;
        }
    }
    contacts.push_back(kxFloorContact{normal, distance, depth});
    return true;
}

// Safe to repeat for every figure: the type is registered once per renderer, and again if another
// renderer has become current. Without a renderer nothing happens.
void PrepareShadowType(kxDecalType& type)
{
    kxDecalRenderer* decals = kxDecalRenderer::current;
    if (decals == nullptr || std::find(decals->types.begin(), decals->types.end(), &type) != decals->types.end())
    {
        return;
    }
    type.texture = gVideo != nullptr ? gVideo->GetTexture(u"PedShadow.KXT") : nullptr;
    decals->AddLastingType(type, u"kxDecal_Mod.KXS");
}

// Lays a flat square, 20 units a side, around the centre at the centre's height; it does not
// follow the slope of the ground.
void QueueShadow(kxDecal& shadow, const Vec3& centre)
{
    static const Vec2 kCorners[4] = {{-10.0f, -10.0f}, {-10.0f, 10.0f}, {10.0f, -10.0f}, {10.0f, 10.0f}};
    static const Vec2 kTexCoords[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        shadow.corners[i] = Vec3{centre.x + kCorners[i].x, centre.y, centre.z + kCorners[i].y};
        shadow.texCoords[i] = kTexCoords[i];
    }
    shadow.Queue();
}

// The budget carries fractions from hit to hit. An amount of 2.3 adds 4.6, which gives five
// particles and leaves -0.4 to be made up by the next hit.
void EmitBlood(float& budget, float amount, const Vec3& point)
{
    budget += amount * 2.0f;
    BloodMaker* maker = BloodMaker::current;
    while (budget > 0.0f)
    {
        if (maker != nullptr)
        {
            if (kxParticle* particle = maker->Acquire(kxParticleGroup::kRecycleOldest))
            {
                particle->position = point;
                const float x = RandomFloat(-0.5f, 0.5f);
                // The range leans upwards: after the factor of 30 the vertical speed lies between
                // -15 and 22.5.
                const float y = RandomFloat(-0.5f, 0.75f);
                const float z = RandomFloat(-0.5f, 0.5f);
                particle->velocity = Vec3{x, y, z} * 30.0f;
            }
        }
        // Spent even when there is no maker or no free particle; otherwise the loop would not end.
        budget -= 1.0f;
    }
}

// Callers deal in the pedestrian's own point, and the geometry's centre lies raise above it. This
// and GetPosition must apply the same offset, or each read and write back would shift the body.
void kxSmartPed::Box::SetPosition(const Vec3& position)
{
    kxCollisionBox::SetPosition(Vec3{position.x, position.y + raise, position.z});
}

Vec3 kxSmartPed::Box::GetPosition() const
{
    const Vec3 centre = kxCollisionBox::GetPosition();
    return Vec3{centre.x, centre.y - raise, centre.z};
}

// One ray serves all pedestrians. OnDamage lends it to the one that was hit by setting its owner
// for a single test.
kxCollisionRay* kxSmartPed::BloodRay()
{
    static kxCollisionRay ray(kBloodRayLength);
    return &ray;
}

kxSmartPed::kxSmartPed()
{
    shadow.colour = Colour{1.0f, 1.0f, 1.0f, 1.0f};
}

kxSmartPed::~kxSmartPed()
{
    if (video != nullptr)
    {
        video->DetachQuery(this);
    }
    // The geometries leave their space as they go.
}

void kxSmartPed::Load(kxPedType* pedType, std::int32_t skin)
{
    const std::u16string folder = u"Pedestrians\\" + pedType->name + u"\\";
    const std::vector<std::u16string> skins = FigureSkins(folder);
    // FigureSkins gives at least one entry, so the upper limit is never below 0. With three skins,
    // 7 becomes 2 and -1 becomes 0.
    skin = std::clamp(skin, 0, static_cast<std::int32_t>(skins.size()) - 1);

    type = pedType;
    box.owner = this;
    BloodRay()->SetLength(kBloodRayLength);
    BloodRay()->SetParams(false, true);
    maxHealth = 25.0f;
    lateralOffset = 0.0f;
    reachFactor = 1.0f;
    falling = 0;
    attacking = 0;
    attackTimer = 0.0f;

    // Attached once, even if Load runs again; the destructor detaches, so the device is not left
    // with a dangling pointer.
    if (gVideo != nullptr && video == nullptr)
    {
        gVideo->AttachQuery(this);
    }

    model = LoadFigureModel(folder + u"Body.KXM", skins[static_cast<std::size_t>(skin)]);
    skeleton = std::make_unique<kxSkeleton>();
    skeleton->Load(type->skeletonPath, model.get());
    for (kxAnimation* animation : {&type->walk, &type->jump, &type->run, &type->idle, &type->hit, &type->dieFront,
                                   &type->dieBack})
    {
        skeleton->BindAnimation(animation);
    }
    for (const auto& attack : type->allAttacks)
    {
        skeleton->BindAnimation(attack.get());
    }

    // A marker node: the barrel runs from its first point to its second.
    gunPoints.clear();
    const struct
    {
        const char16_t* prefix;
        std::size_t skip;
    } kinds[] = {{u"GUNPOS", 7}, {u"PISTOLPOS", 10}, {u"BAZOOKAPOS", 11}};
    for (const auto& node : model->nodes)
    {
        const std::u16string upper = ToUpperCopy(node->name);
        for (std::int32_t kind = 0; kind < 3; ++kind)
        {
            if (!upper.starts_with(kinds[kind].prefix))
            {
                continue;
            }
            GunPoint point;
            point.kind = kind;
            point.position = node->position;
            point.direction = node->thirdVector - node->position;
            point.direction.Normalize();
            // The skip counts the prefix and one separator: "GUNPOS_Arm2_Hand" looks up
            // "Arm2_Hand". A name with nothing after the prefix gets no bone.
            point.bone = node->name.size() > kinds[kind].skip ? skeleton->FindBone(node->name.substr(kinds[kind].skip))
                                                              : nullptr;
            gunPoints.push_back(point);
            break;
        }
    }

    // A limb sphere spans its bone from head to tail.
    limbs.clear();
    for (const char16_t* name : {u"Leg2_Down", u"Arm2_Hand"})
    {
        kxBone* bone = skeleton->FindBone(name);
        if (bone == nullptr)
        {
            // A figure without this bone just has one limb fewer.
            continue;
        }
        LimbSphere limb;
        limb.bone = bone;
        limb.offset = (bone->head + bone->tail) * 0.5f;
        // The factor is a little over half, so the sphere reaches past both ends: a bone 10 long
        // gives a radius of 5.5.
        limb.sphere = std::make_unique<kxCollisionSphere>(0.55f * (bone->tail - bone->head).Length());
        limb.sphere->SetCategoryBits(kLimbCategory);
        limb.sphere->SetCollideBits(kLimbCollides);
        limb.sphere->owner = this;
        if (GamePhysics != nullptr)
        {
            limb.sphere->AddToSpace(GamePhysics);
        }
        // Disabled from the start, so the space's pass skips the limb and merely walking into
        // someone deals no blow.
        limb.sphere->Disable();
        limbs.push_back(std::move(limb));
    }

    // boxSize is the full size, hence the half: a side of 10 gives a half extent of 8.05.
    box.SetHalfExtents(type->boxSize * (kPedScale * 0.5f));
    box.raise = (type->boxCentre.y + 10.0f) * kPedScale;
    box.flags |= kxCollisionGeom::kProbe;
    box.SetCategoryBits(kPedestrianBoxCategory);
    box.SetCollideBits(kPedestrianBoxCollides);

    // Differs from kIdle, so the SetAnimState(kIdle) on entering the scene is not dropped as a
    // repeat.
    state = kLoaded;
    PrepareShadowType(PedShadowType);
    shadow.type = &PedShadowType;
    shadow.colour = Colour{1.0f, 1.0f, 1.0f, 1.0f};
    previousNode = nullptr;
    nextNode = nullptr;
    // The timer is shared, so loading one pedestrian restarts it for all; a sound needs it below
    // zero, so at least one countdown has to pass first.
    SoundTimer = 0.0f;
    engaged = 0;
    bloodBudget = 0.0f;
    fire = nullptr;
}

void kxSmartPed::OnGameReset()
{
    Delete();
}

void kxSmartPed::OnSceneAdd()
{
    if (GamePhysics != nullptr && (box.flags & kxCollisionGeom::kInSpace) == 0)
    {
        box.AddToSpace(GamePhysics);
    }
    box.Enable();
    // Load clears both nodes, so a pedestrian meant to start on a path needs them set between Load
    // and this point; otherwise it stays where its box is.
    if (previousNode != nullptr && nextNode != nullptr)
    {
        const Quaternion facing = FacingRotation(nextNode->position - previousNode->position);
        box.SetRotation(facing);
        // Starts at the node it leaves, shifted sideways by lateralOffset, so walkers on the same
        // edge can keep separate lanes.
        box.SetPosition(previousNode->position + facing.ToMatrix().Row(0) * lateralOffset);
    }
    // Health is filled here and not in Load, so a change to maxHealth made in between counts.
    health = maxHealth;
    falling = 0;
    SetAnimState(kIdle);
}

void kxSmartPed::OnSceneDel()
{
    if ((box.flags & kxCollisionGeom::kInSpace) != 0)
    {
        // Leaves the space the box was actually added to, which need not be the current
        // GamePhysics.
        box.RemoveFromSpace(box.world);
    }
}

// One timer limits the whole crowd: after a sound, everyone stays silent for 0.1 to longest
// seconds. An empty list returns before the timer is touched, so a type without such sounds does
// not silence the others.
void kxSmartPed::PlayPedSound(const std::vector<std::u16string>& sounds, float longest)
{
    if (SoundTimer >= 0.0f || sounds.empty())
    {
        return;
    }
    SoundTimer = RandomFloat(0.1f, longest);
    const std::u16string& sound = sounds[static_cast<std::size_t>(platform::Rand()) % sounds.size()];
    if (gEngine->audio != nullptr)
    {
        gEngine->audio->PlaySound3D(sound, GetPosition(), kPedestrianSoundNear, kPedestrianSoundFar, WorldSoundGroup.GetEffectiveGain(),
                                    nullptr);
    }
}

// Changes the animation only on a real change of state, so calling it every step does not restart
// the clip. A state without a case leaves everything as it was. kDead only plays the clip here;
// Kill does the rest of dying.
void kxSmartPed::SetAnimState(std::int32_t newState)
{
    if (newState == state || type == nullptr)
    {
        return;
    }
    kxAnimation* animation = nullptr;
    float start = 0.0f;
    std::int32_t loops = -1;
    switch (newState)
    {
    case kIdle:
        DisableGravity();
        animation = &type->idle;
        break;
    case kWalk:
        animation = &type->walk;
        break;
    case kRun:
        PlayPedSound(type->screamSounds);
        animation = &type->run;
        break;
    case kStandShoot:
        animation = &type->standShoot;
        break;
    case kWalkShoot:
        animation = &type->walkForwardShoot;
        break;
    case kRunShoot:
        EnableGravity();
        animation = &type->runForwardShoot;
        break;
    case kStrafeShoot:
        animation = &type->walkLeftShoot;
        // Starts at the time the last clip had reached, so the stride carries on instead of
        // jumping back to its start.
        start = skeleton->GetLastAnimationTime();
        break;
    case kDead:
        animation = &type->dieBack;
        loops = 0;
        break;
    case kPray:
        PlayPedSound(type->praySounds);
        animation = &type->pray;
        break;
    default:
        return;
    }
    state = newState;
    skeleton->PlayAnimation(animation, start, loops, 0.25f, 1.0f);
}

float kxSmartPed::GetSpeed() const
{
    if (state == kRun || state == kRunShoot)
    {
        return type->runSpeed;
    }
    return state == kStrafeShoot ? type->strafeSpeed : type->walkSpeed;
}

// Aims at the target entity if it answers, else at the next node, else one unit ahead, so there is
// a direction even with neither. The two results differ only when strafing.
void kxSmartPed::GetTargets(float, Vec3& moveTarget, Vec3& lookTarget)
{
    const Vec3 position = GetPosition();
    const Matrix4 frame = GetRotation().ToMatrix();
    Vec3 aim;
    kxOrientationPayload target;
    target.position = Vec3{};
    if (targetId != 0 && SendOrientation(owner, targetId, target, 0) != 0)
    {
        aim = target.position;
    }
    else if (nextNode != nullptr)
    {
        aim = nextNode->position;
    }
    else
    {
        aim = position + frame.Row(2);
    }
    // Levelled to the body's own height, so a target above or below does not tilt the figure.
    aim.y = position.y;
    switch (state)
    {
    case kStandShoot:
    case kWalkShoot:
    case kRunShoot:
        moveTarget = lookTarget = aim;
        break;
    case kStrafeShoot:
        // Strafing walks along the path while facing the target.
        moveTarget = nextNode != nullptr ? nextNode->position : aim;
        lookTarget = aim;
        break;
    default:
        moveTarget = lookTarget = aim + frame.Row(0) * lateralOffset;
        break;
    }
}

void kxSmartPed::OnUpdate(const float* step)
{
    const float dt = *step;
    if (falling != 0)
    {
        Vec3 position = GetPosition();
        // fallSpeed is positive downwards. It grows before it is applied, so the first step of a
        // fall already moves the body.
        fallSpeed += kGravity * dt;
        position.y -= fallSpeed * dt;
        box.SetCollideBits(kFallCollides);
        // Emptied right before the test because OnContact fills it during CollideWithSpace; old
        // planes would push the body again.
        floorContacts.clear();
        // The ground is met where the body stood; a disabled box (a body) still meets it here: only the
        // space's own pass skips it.
        box.CollideWithSpace();
        box.SetCollideBits(kPedestrianBoxCollides);
        for (const kxFloorContact& contact : floorContacts)
        {
            // Adds one push per distinct plane, so in a corner the floor and the wall both act.
            position += contact.normal * contact.depth;
        }
        box.SetPosition(position);
    }

    const bool walking = state == kWalk || state == kRun || state == kWalkShoot || state == kRunShoot ||
                         state == kStrafeShoot;
    // Shooting states move and turn only while engaged; plain walking and running need no
    // opponent.
    if (engaged != 0 || state == kWalk || state == kRun)
    {
        Vec3 moveTarget;
        Vec3 lookTarget;
        const Vec3 position = GetPosition();
        if (state == kIdle || state == kStandShoot)
        {
            GetTargets(dt, moveTarget, lookTarget);
            // Covers a share of the remaining angle each step: a dt of 0.02 turns by a tenth of
            // it, so the turn slows as it nears its end.
            box.SetRotation(GetRotation().Slerp(FacingRotation(lookTarget - position), 5.0f * dt));
        }
        else if (walking && nextNode != nullptr)
        {
            const float speed = GetSpeed();
            GetTargets(dt, moveTarget, lookTarget);
            Vec3 d = moveTarget - position;
            d.y = 0.0f;
            // Compared squared and without height: a reachFactor of 1 means within 2 units, and 4
            // means within 4.
            if (d.x * d.x + d.z * d.z < 4.0f * reachFactor)
            {
                if (nextNode->neighbours.empty())
                {
                    SetAnimState(kIdle);
                }
                else
                {
                    // The node before the one just reached is kept aside, because previousNode is
                    // overwritten first. Passing the new previousNode instead would let the walker
                    // turn straight back.
                    kxPedPathNode* left = previousNode;
                    previousNode = nextNode;
                    nextNode = nextNode->PickNextNode(left);
                }
            }
            d.Normalize();
            // Speed and direction ease towards the wanted ones, at a dt of 0.05 by a tenth of the
            // gap, so corners are rounded. In the step that reaches a node, d still points at the
            // old one.
            velocity = LerpVec3(velocity, d * speed, 2.0f * dt);
            velocity.y = 0.0f;
            box.SetPosition(position + velocity * dt);
            const Quaternion turned = GetRotation().Slerp(FacingRotation(lookTarget - position), 3.0f * dt);
            box.SetRotation(turned);
            if (state == kStrafeShoot)
            {
                // The sign of the movement along the body's row 0 axis picks the side. The clip is
                // played only when it differs from the running one, or it would restart every
                // step.
                kxAnimation* wanted =
                    turned.ToMatrix().Row(0).Dot(d) < 0.0f ? &type->walkLeftShoot : &type->walkRightShoot;
                if (skeleton->GetLastAnimation() != wanted)
                {
                    skeleton->PlayAnimation(wanted, 0.0f, -1, 0.25f, 1.0f);
                }
            }
        }
    }

    // The first pedestrian to update in a frame counts the timer down and the rest skip it.
    // Without this, a crowd of fifty would run it fifty times too fast.
    if (gEngine->frameNumber != SoundTimerFrame)
    {
        SoundTimerFrame = gEngine->frameNumber;
        SoundTimer -= dt;
    }
}

// With alreadyDead the body is laid down as a corpse: no fright detector, no cry, and the clip
// starts 0.1 before its end, so a clip of 2.0 begins at 1.9.
void kxSmartPed::Kill(bool alreadyDead)
{
    health = 0.0f;
    const Vec3 position = GetPosition();
    if (!alreadyDead)
    {
        kxDetector::Create(position, 50.0f, kFrightCategory, 4096, 10.0f);
    }
    // Gravity stays on although the box is disabled, so a body killed in the air still comes down;
    // OnUpdate tests the box itself.
    EnableGravity();
    box.Disable();
    kxAnimation* die = &type->dieBack;
    skeleton->PlayAnimation(die, alreadyDead ? die->GetLength(false) - 0.1f : 0.0f, 1, 0.25f, 1.0f);
    // Set directly, since SetAnimState(kDead) would start the clip again from the beginning.
    state = kDead;
    if (!alreadyDead)
    {
        PlayPedSound(type->dieSounds);
    }
}

// Does nothing while already falling. OnContact calls this in the middle of OnUpdate's test, where
// a reset would wipe the planes just collected and the speed gained.
void kxSmartPed::EnableGravity()
{
    if (falling == 0)
    {
        fallSpeed = 0.0f;
        floorContacts.clear();
        falling = 1;
    }
}

void kxSmartPed::DisableGravity()
{
    if (falling != 0)
    {
        floorContacts.clear();
        falling = 0;
    }
}

// The model's origin lies 16.1 above the pedestrian's point. The same 10 is part of box.raise,
// which keeps the box around the drawn figure.
Vec3 kxSmartPed::GetDrawOrigin()
{
    return GetPosition() + Vec3{0.0f, 10.0f * kPedScale, 0.0f};
}

// Bodies ignore further hits, so Kill runs once per life. The hit clip starts first, and a fatal
// blow then plays the death clip after it.
void kxSmartPed::OnDamage(kxDamagePayload* payload)
{
    if (health <= 0.0f || type == nullptr)
    {
        return;
    }
    skeleton->PlayAnimationOnce(&type->hit, 0.1f, 0.1f, 1.0f);
    health -= ScaleDamage(payload->amount, payload->type, 1);
    if (health <= 0.0f)
    {
        Kill(false);
    }
    if (GamePhysics != nullptr && GameWorldGeometry != nullptr)
    {
        kxCollisionRay* ray = BloodRay();
        // Starts 10 up and 25 ahead of the body and looks straight down, tested against the city
        // alone. Contacts reach OnContact through the owner, which is cleared afterwards because
        // the ray is shared.
        const Vec3 origin =
            GetPosition() + Vec3{0.0f, 10.0f, 0.0f} + Vec3{0.0f, 0.0f, 25.0f}.TransformNormal(GetRotation().ToMatrix());
        ray->Set(origin, Vec3{0.0f, -1.0f, 0.0f});
        ray->owner = this;
        GamePhysics->CollidePair(ray, GameWorldGeometry);
        ray->owner = nullptr;
    }
}

// Adds fire and blood to the plain damage. Blood comes before OnDamage, so a fatal hit bleeds too,
// while a body that was dead on entry gets neither.
void kxSmartPed::OnExtDamage(kxExtDamagePayload* payload)
{
    if (health <= 0.0f)
    {
        return;
    }
    if (payload->type == kxDamagePayload::kFire)
    {
        // The pointer may name a fire that burnt out and now burns on someone else.
        if (fire != nullptr && fire->owner != nullptr && fire->burningId == id)
        {
            kxFire::Release(fire);
        }
        fire = kxFire::Spawn(payload->source != nullptr ? payload->source->id : 0, id, payload->hitPosition, 5.0f,
                             1.0f);
    }
    EmitBlood(bloodBudget, payload->amount, payload->hitPosition);
    OnDamage(payload);
    // Health was above zero on entry, so this is the blow that killed. The cross product gives a
    // level direction at right angles to it, (1, 0, 0) giving (0, 0, -1), and a coin toss picks
    // the side.
    if (health <= 0.0f && payload->type == kxDamagePayload::kMelee)
    {
        Vec3 forward = Vec3{0.0f, 1.0f, 0.0f}.Cross(Vec3{payload->hitDirection.x, 0.0f, payload->hitDirection.z});
        forward.Normalize();
        if (platform::Rand() % 2 == 0)
        {
            forward = forward * -1.0f;
        }
        box.SetRotation(FacingRotation(forward));
    }
}

// True means the contact belonged to a limb, even if nobody was hurt, so OnContact goes no further
// with it.
bool kxSmartPed::HandleLimbContact(kxContactPayload* payload)
{
    const auto limb = std::find_if(limbs.begin(), limbs.end(),
                                   [payload](const LimbSphere& l) { return l.sphere.get() == payload->self; });
    if (limb == limbs.end())
    {
        return false;
    }
    if (payload->other == &box)
    {
        return true;
    }
    kxMessageHandler* struck = payload->otherOwner;
    // A sphere can touch the same entity over many steps; the list of ids lets each one take the
    // 100 damage only once until the list is emptied.
    if (struck == nullptr ||
        std::find(struckEntities.begin(), struckEntities.end(), struck->id) != struckEntities.end())
    {
        return true;
    }
    struckEntities.push_back(struck->id);
    kxExtDamagePayload damage;
    damage.source = this;
    damage.hitGeometry = payload->other;
    damage.amount = 100.0f;
    damage.type = kxDamagePayload::kMelee;
    damage.hitSide = strikeTag;
    damage.hitPosition = payload->position;
    damage.hitDirection = GetPosition() - payload->position;
    damage.hitDirection.Normalize();
    // Entities that don't handle the extended message return 0 and get the plain one instead, so a
    // blow is not counted twice.
    if (kxSend(struck, kxExtDamageMessage, damage) == 0)
    {
        kxDamagePayload& plain = damage;
        kxSend(struck, kxDamageMessage, plain);
    }
    return true;
}

void kxSmartPed::OnContact(kxContactPayload* payload)
{
    // The contact is only noted here; OnUpdate does the pushing out itself from the recorded
    // planes.
    payload->use = 0;
    if (HandleLimbContact(payload))
    {
        return;
    }
    const std::uint32_t category = payload->other->GetCategoryBits();
    // 16 is kLimbCategory. A limb is no floor, and its blow is dealt from the striking side, in
    // HandleLimbContact.
    if ((category & 16) != 0)
    {
        payload->goOn = 0;
        return;
    }
    if ((category & (1 | 2 | 512)) != 0 && payload->depth > 0.0f)
    {
        EnableGravity();
        if (RecordFloorContact(floorContacts, payload->position, payload->normal, payload->depth, 0.0001f))
        {
            if ((category & 1) != 0)
            {
                // back() is the plane just added, because RecordFloorContact returned true.
                OnFloorContact(payload->normal, floorContacts.back().distance);
            }
            if (payload->normal.y > 0.707f)
            {
                // Surfaces less than about 45 degrees steep count as ground. The gathered speed is
                // cut to 10, so a standing body does not grow ever faster, yet keeps pressing down
                // and meets the floor again next step.
                fallSpeed = 10.0f;
            }
        }
    }
    if (payload->self == BloodRay())
    {
        PlaceBloodDecals(*payload);
    }
}

void kxSmartPed::PlaceBloodDecals(const kxContactPayload& payload)
{
    BloodMaker* maker = BloodMaker::current;
    if (maker == nullptr)
    {
        return;
    }
    static const float kSigns[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
    static const Vec2 kTexCoords[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    if (!BloodEnabled)
    {
        return;
    }
    const Vec3 n = payload.normal;
    Vec3 p;
    Vec3 q;
    BuildPlaneSpace(n, p, q);
    // The rows are p, n and q, so a corner with y 0 lands flat in the struck surface, whatever its
    // slope.
    Matrix4 plane = IdentityMatrix;
    for (int c = 0; c < 3; ++c)
    {
        plane.m[0][c] = (&p.x)[c];
        plane.m[1][c] = (&n.x)[c];
        plane.m[2][c] = (&q.x)[c];
    }
    // The city keeps and shows the decals that lie on it.
    std::vector<std::int32_t>* owned = payload.other == GameWorldGeometry ? GameWorldDecals : nullptr;
    for (int i = 0; i < kBloodDecalsPerHit; ++i)
    {
        if (owned != nullptr)
        {
            owned->push_back(DecalCounter);
        }
        kxDecal* decal = AllocDecal(&maker->splat);
        decal->colour = Colour{0.25f + RandomFloat(-0.1f, 0.1f), 0.0f, 0.0f, RandomFloat(0.5f, 1.0f)};
        const Matrix4 frame = plane.Multiply(Matrix4::FromAxisAngle(n, RandomFloat(0.0f, 1.0f) * 5.0f, Vec3{}));
        // Lifted by one normal length off the surface and moved up to 10 along p, so the splats
        // trail away from the hit point.
        const Vec3 centre = payload.position + n + p * (10.0f * RandomFloat(0.0f, 1.0f));
        // Half a side is 2.5 to 5, and each corner then shifts by up to 2 along both axes, which
        // makes the splats irregular.
        const float h = (RandomFloat(0.0f, 1.0f) + 1.0f) * 2.5f;
        for (int c = 0; c < 4; ++c)
        {
            const Vec3 corner{kSigns[c][0] * h + RandomFloat(-2.0f, 2.0f), 0.0f,
                              kSigns[c][1] * h + RandomFloat(-2.0f, 2.0f)};
            decal->corners[c] = centre + corner.TransformNormal(frame);
            decal->texCoords[c] = kTexCoords[c];
        }
    }
}

void kxSmartPed::OnVisTest(kxVisTestPayload* payload)
{
    if (!HardwareVertexProcessing() || ShaderDetailOption.value == 0 || type == nullptr)
    {
        return;
    }
    const bool dead = health <= 0.0f;
    const Vec3 origin = GetDrawOrigin();
    // A lying body no longer fits its upright box, so a wide cube around the draw origin is tested
    // instead. The global Box is meant, not the nested class.
    const ::Box test = dead ? ::Box{origin, Vec3{50.0f, 50.0f, 50.0f}} : box.GetBoundingBox();
    const bool mainView = IsMainCamera(payload->camera);
    // Only the main view advances the pose, or each further camera would speed it up. Bodies and
    // alwaysAnimate figures advance even out of sight, so a death goes on while nobody looks.
    if ((alwaysAnimate != 0 || dead) && mainView)
    {
        skeleton->Update(gEngine->frameTime);
    }
    if (payload->camera == nullptr || !payload->camera->frustum.IntersectsBox(test))
    {
        return;
    }
    // Set before the occlusion check: an occluded figure still counts as visible and only saves
    // its animation and shadow.
    payload->visible = true;
    if (occluded)
    {
        return;
    }
    // The exact opposite of the earlier condition, so the pose advances at most once per test.
    if (alwaysAnimate == 0 && !dead && mainView)
    {
        skeleton->Update(gEngine->frameTime);
    }
    if (!dead)
    {
        // The origin is 16.1 up and 14.49 comes off, which leaves the shadow 1.61 above the
        // pedestrian's point.
        QueueShadow(shadow, Vec3{origin.x, origin.y - 9.0f * kPedScale, origin.z});
    }
}

void kxSmartPed::OnRender(const kxRenderPayload* payload)
{
    if (skeleton == nullptr)
    {
        return;
    }
    Matrix4 placed = GetRotation().ToMatrix();
    placed.SetTranslation(GetDrawOrigin());
    // The scale applies to the model before rotation and placement, so the world position itself
    // is not scaled.
    const Matrix4 draw = Matrix4::Scaling(Vec3{kPedScale, kPedScale, kPedScale}).Multiply(placed);
    skeleton->Render(draw, payload->passIndex, payload->styleKey);
}
