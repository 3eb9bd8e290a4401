/*
 * Runs a figure on foot: it loads model, animations and hit sounds from one folder, moves by the
 * root motion of its animations and settles on the ground with its own collision query. OnUpdate()
 * turns the look, advances the skeleton, moves and drops position, then has the box collide;
 * OnContact() collects the contacts, and the update pushes position out by them. position is the
 * box's centre and the master value: the box is set from it, not the other way round. Damage
 * arrives through OnDamage() or OnExtDamage(), and a death is sent to the registered listeners.
 */
#include "game/vehicles/people/Character.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/DamageScale.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/effects/ViewRay.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/cartypes/CamMode.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/core/Rand.h"

namespace
{

constexpr std::uint32_t kGroundCategory = 1028;
constexpr std::uint32_t kGroundCollides = 133;
constexpr std::uint32_t kRestCategory = 132096;
constexpr std::uint32_t kRestCollides = 128;
constexpr float kCharacterRadiansPerDegree = kPi / 180.0f;

kxDecalType CharacterShadowType;

} // namespace

int SendEntityKilled(kxEntityManager* manager, std::int32_t targetId, kxEntityKilledPayload& payload)
{
    return SendToEntity(kxEntityKilled, manager, targetId, payload, 0);
}

kxCharacter::kxCharacter(const std::u16string& characterFolder) : folder(characterFolder)
{
    box.owner = this;
    box.flags |= kxCollisionGeom::kProbe;
    model = LoadFigureModel(folder + u"\\Body.KXM", u"");
    skeleton = std::make_unique<kxSkeleton>();
    skeleton->Load(folder + u"\\Body.KXSK", model.get());

    // The order matters: idleIdle, idle and the hit and death animations are picked below by index
    // (0, 1 and 13 to 16). The attacks, whose number depends on the folder, are added after these
    // 17 so that the indices hold.
    const char16_t* const names[] = {u"Idle_Idle.KXA", u"Idle.KXA",  u"Idle_Fire.KXA", u"RunF.KXA",  u"RunF_Fire.KXA",
                                     u"RunB.KXA",      u"RunB_Fire.KXA", u"RunL.KXA", u"RunR.KXA",   u"JumpF.KXA",
                                     u"JumpB.KXA",     u"JumpL.KXA", u"JumpR.KXA",     u"HitH.KXA",  u"HitL.KXA",
                                     u"DieF.KXA",      u"DieB.KXA"};
    for (const char16_t* name : names)
    {
        animations.push_back(std::make_unique<kxAnimation>(folder + u"\\" + name, true));
    }
    std::vector<std::u16string> attacks;
    kxFileSystem::FindFiles(attacks, folder + u"\\Attack*.KXA", true, true);
    for (const std::u16string& attack : attacks)
    {
        animations.push_back(std::make_unique<kxAnimation>(attack, true));
    }
    for (const auto& animation : animations)
    {
        skeleton->BindAnimation(animation.get());
    }
    idleIdle = animations[0].get();
    idle = animations[1].get();
    hitHigh = animations[13].get();
    hitLow = animations[14].get();
    dieFront = animations[15].get();
    dieBack = animations[16].get();

    box.SetHalfExtents(FigureBox(*model).halfExtents * kPedScale);
    kxFileSystem::FindFiles(hitSounds, folder + u"\\Hit*.WAV", true, true);
    camMode = ReadCamMode(folder + u"\\1.CAM", false);
    PrepareShadowType(CharacterShadowType);
    shadow.type = &CharacterShadowType;
    shadow.colour = Colour{1.0f, 1.0f, 1.0f, 1.0f};
}

kxCharacter::~kxCharacter() = default;

void kxCharacter::Place(const Vec3& newPosition, const Quaternion& newRotation, std::uint8_t)
{
    active = 1;
    // The caller gives the point under the feet, while position is the box's centre: with a half
    // height of 40, a point at y 10 gives a centre at y 50.
    position = newPosition + Vec3{0.0f, box.GetHalfExtents().y, 0.0f};
    box.SetPosition(position);
    box.SetRotation(newRotation);
    lookRotation = newRotation;
    // The camera jumps along; left behind, it would glide over from the old place.
    cameraPoint = position;
    strafeControl = forwardControl = turnControl = pitchControl = 0.0f;
}

void kxCharacter::SetMoveInput(float strafe, float forward, float, std::uint8_t jump)
{
    if (strafe != 0.0f || forward != 0.0f || jump != 0 || health <= 0.0f || hitReaction != 0)
    {
        return;
    }
    strafeControl = forwardControl = 0.0f;
    // An idle that is already playing isn't restarted, and once the fidget delay has passed the
    // longer idle is left to run.
    if (idleTime < kFidgetDelay && skeleton->GetLastAnimation() != idle)
    {
        skeleton->PlayAnimation(idle, 0.0f, -1, 0.1f, 1.0f);
    }
}

void kxCharacter::OnSceneAdd()
{
    if (GamePhysics != nullptr && (box.flags & kxCollisionGeom::kInSpace) == 0)
    {
        box.AddToSpace(GamePhysics);
    }
    skeleton->PlayAnimation(idle, 0.0f, -1, 0.0f, 1.0f);
}

void kxCharacter::OnSceneDel()
{
    if ((box.flags & kxCollisionGeom::kInSpace) != 0)
    {
        box.RemoveFromSpace(box.world);
    }
}

void kxCharacter::OnUpdate(const float* step)
{
    if (active == 0)
    {
        return;
    }
    const float dt = *step;
    hitSoundTimer -= dt;

    kxAnimation* last = skeleton->GetLastAnimation();
    if (last == idle || last == idleIdle)
    {
        idleTime += dt;
        // idleTime counts through both idle animations and any other one zeroes it. The random
        // start keeps characters from fidgeting in step.
        if (idleTime > kFidgetDelay && last != idleIdle)
        {
            skeleton->PlayAnimation(idleIdle, RandomFloat(0.0f, idleIdle->GetLength(false)), -1, 0.25f, 1.0f);
        }
    }
    else
    {
        idleTime = 0.0f;
    }

    if (!CamEditMode && aiming == 0 && camera != nullptr && player != nullptr && camera->targetId == player->id &&
        camera->mode == 0)
    {
        camera->SetFov(camMode.fovLow * kCharacterRadiansPerDegree);
    }

    // Turning and looking up or down, never past straight up or down.
    lookRotation.Rotate(Vec3{0.0f, 1.0f, 0.0f}, turnControl);
    // A value of 0.9 is about 64 degrees up or down. Beyond it only pitch that leads further out
    // is dropped: at 0.95 a positive pitch is lost, a negative one still brings the look back.
    const float lookY = Vec3{0.0f, 0.0f, 1.0f}.TransformNormal(lookRotation.ToMatrix()).y;
    float pitch = pitchControl;
    if ((lookY > 0.9f && pitch > 0.0f) || (lookY < -0.9f && pitch < 0.0f))
    {
        pitch = 0.0f;
    }
    lookRotation.Rotate(Vec3{-1.0f, 0.0f, 0.0f}, pitch);
    // Renormalised: Slerp always answers a unit rotation.
    lookRotation = lookRotation.Slerp(lookRotation, 1.0f);
    Vec3 forward = lookRotation.ToMatrix().Row(2);
    forward.y = 0.0f;
    forward.Normalize();
    Matrix4 yaw = IdentityMatrix;
    OrientToForwardY(forward, yaw);
    box.SetRotationMatrix(yaw);

    skeleton->Update(dt);
    // Update() has to come first, as it advances the animation whose root motion is taken here.
    // The motion is scaled like the drawn figure, so that stride and travel match.
    Vec3 travel = skeleton->TakeRootMotion() * kPedScale;
    Vec3 ahead = Vec3{0.0f, 0.0f, -1.0f}.TransformNormal(lookRotation.ToMatrix());
    ahead.y = 0.0f;
    ahead.Normalize();
    // This frame follows the look's -z axis, while the box above follows +z, so the two are half a
    // turn apart. OnRender() makes the same half turn for a living figure.
    Matrix4 moveFrame = IdentityMatrix;
    OrientToForwardY(ahead, moveFrame);
    position += travel.TransformNormal(moveFrame);

    hitReactionTimer -= dt;
    if (hitReactionTimer <= 0.0f)
    {
        hitReaction = 0;
    }

    fallSpeed += kxSmartPed::kGravity * dt;
    position.y -= fallSpeed * dt;
    box.SetPosition(position);
    // The camera follows softly: a step of 0.02 s closes 10% of the gap.
    cameraPoint = LerpVec3(cameraPoint, position, 5.0f * dt);

    // The box takes on these bits only for the ground query below and gets its resting bits back
    // afterwards. The old contacts must go first, or they would push the character again.
    box.SetCategoryBits(kGroundCategory);
    box.SetCollideBits(kGroundCollides);
    groundContacts.clear();
    const Quaternion upright = box.GetRotation();
    if (health <= 0.0f)
    {
        // The body lies flat.
        box.SetRotation(Quaternion::FromAxisAngle(Vec3{-1.0f, 0.0f, 0.0f}, -kPi / 2.0f).Multiply(upright));
    }
    box.CollideWithSpace();
    box.SetRotation(upright);
    box.SetCategoryBits(kRestCategory);
    box.SetCollideBits(kRestCollides);
    for (const kxFloorContact& contact : groundContacts)
    {
        position += contact.normal * contact.depth;
    }
    box.SetPosition(position);
}

void kxCharacter::OnContact(kxContactPayload* payload)
{
    // The contact is never used as a physics contact; OnUpdate() does the pushing itself.
    payload->use = 0;
    if (payload->depth <= 0.0f)
    {
        return;
    }
    // Without category bit 1 on the other geometry only half the depth is pushed out, 2 units of
    // 4.
    const float depth = (payload->other->GetCategoryBits() & 1) == 0 ? payload->depth * 0.5f : payload->depth;
    if (RecordFloorContact(groundContacts, payload->position, payload->normal, depth, 0.1f) &&
        payload->normal.y > 0.707f)
    {
        // A floor less than about 45 degrees steep (cosine 0.707) ends the fall. Resetting to 10
        // and not to 0 keeps the character pressed on the ground, by about 0.13 units in a step of
        // 1/75 s, so contact isn't lost.
        fallSpeed = 10.0f;
    }
}

void kxCharacter::OnDamage(kxDamagePayload* payload)
{
    if (health <= 0.0f)
    {
        return;
    }
    const float damage = ScaleDamage(payload->amount, payload->type, 1);
    health -= damage;
    // On foot the player sees the hit as the driving view's red flash.
    if (driver != nullptr && driver->player != nullptr && driver->player->inCar == 0 && maxHealth != 0.0f)
    {
        // The flash grows with the share of health lost: 5 damage out of 100 gives 0.5.
        driver->Flash(damage / maxHealth * 10.0f);
    }
    if (hitSoundTimer < 0.0f)
    {
        if (hitSounds.empty())
        {
            LogMessage(gLog, "No hitsounds for character");
        }
        else if (gEngine->audio != nullptr)
        {
            const std::u16string& sound = hitSounds[static_cast<std::size_t>(platform::Rand()) % hitSounds.size()];
            gEngine->audio->PlaySound(sound, SoundVolumeOption.value, nullptr);
        }
        // The gap of one to two seconds keeps rapid fire from piling up sounds; it also holds back
        // the log line when there are none.
        hitSoundTimer = RandomFloat(1.0f, 2.0f);
    }
    if (health > 0.0f)
    {
        return;
    }
    SetMoveInput(0.0f, 0.0f, 0.0f, 0);
    health = 0.0f;
    skeleton->PlayAnimation(payload->hitSide == 2 ? dieBack : dieFront, 0.0f, 1, 0.25f, 1.5f);
    // A death without a source names the character itself as the killer.
    kxEntityKilledPayload killed{payload->source != nullptr ? payload->source->id : id, id};
    // Loops over a copy, because a listener may add or remove itself while it handles the message
    // and so upset the original list.
    for (const std::int32_t listener : std::vector<std::int32_t>(listeners))
    {
        SendEntityKilled(owner, listener, killed);
    }
}

void kxCharacter::OnExtDamage(kxExtDamagePayload* payload)
{
    if (health <= 0.0f)
    {
        return;
    }
    EmitBlood(bloodBudget, payload->amount, payload->hitPosition);
    if (payload->hitSide == 1 || payload->hitSide == 2)
    {
        kxAnimation* reaction = payload->hitSide == 1 ? hitHigh : hitLow;
        // A repeated hit doesn't restart the reaction but does renew its timer below; until that
        // runs out SetMoveInput() is ignored.
        if (skeleton->GetLastAnimation() != reaction)
        {
            skeleton->PlayAnimation(reaction, 0.0f, 1, 0.1f, 1.0f);
        }
        hitReaction = 1;
        const kxAnimation* playing = skeleton->GetLastAnimation();
        hitReactionTimer = playing != nullptr ? playing->GetLength(false) : 0.0f;
    }
    // This comes after the reaction so that on a fatal hit the death animation is started last and
    // takes over.
    OnDamage(payload);
}

void kxCharacter::OnVisTest(kxVisTestPayload* payload)
{
    if (active == 0)
    {
        return;
    }
    payload->visible = true;
    // Starts from the character's own position, so the shadow has a place even without a
    // GameViewRay.
    Vec3 ground = position;
    if (GameViewRay != nullptr)
    {
        GameViewRay->Set(position, Vec3{0.0f, -1.0f, 0.0f});
        GameViewRay->Cast(1000.0f, ground);
    }
    QueueShadow(shadow, Vec3{ground.x, ground.y + 1.0f, ground.z});
}

void kxCharacter::OnRender(const kxRenderPayload* payload)
{
    if (payload->passIndex < 21)
    {
        return;
    }
    Matrix4 draw = Matrix4::Scaling(Vec3{kPedScale, kPedScale, kPedScale});
    Matrix4 rotation = box.GetRotation().ToMatrix();
    draw = draw.Multiply(rotation);
    if (health > 0.0f)
    {
        // A living figure is lowered by its model's centre, as position is the middle of the box,
        // and turned half round to face its way. A dead one is drawn without either.
        draw = draw.Multiply(Matrix4::Translation(Vec3{0.0f, -FigureBox(*model).centre.y * kPedScale, 0.0f}))
                   .Multiply(Matrix4::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, kPi, Vec3{}));
    }
    draw = draw.Multiply(Matrix4::Translation(position));
    // Passes from 21 on are numbered from 1 for the skeleton.
    skeleton->Render(draw, payload->passIndex - 20, payload->styleKey);
}

void kxCharacter::OnOrientation(kxOrientationPayload* payload)
{
    payload->position = position;
    payload->rotation = lookRotation;
}

void kxCharacter::OnGetGeometry(kxGetGeometryPayload* payload)
{
    payload->geometry = &box;
}

void kxCharacter::OnTargetMessage(kxTargetPayload* payload)
{
    payload->geometry = &box;
    payload->position = position;
    payload->rotation = lookRotation;
    payload->velocity = Vec3{};
    payload->health = health;
    payload->maxHealth = maxHealth;
    payload->radius = 10.0f;
    payload->priority = 0.5f;
}

void kxCharacter::OnCamOrientation(kxCamOrientationPayload* payload)
{
    payload->position = cameraPoint;
    payload->rotation = lookRotation;
}

void kxCharacter::OnCamModeOverride(std::int32_t* mode)
{
    *mode = 0;
}

void kxCharacter::OnCamMode(kxCamMode* payload)
{
    // Only these two values are handed over; the field of view is set in OnUpdate().
    payload->rotation = camMode.rotation;
    payload->lookAtOffset = camMode.lookAtOffset;
}

void kxCharacter::OnAddListener(const kxEntityListenerPayload* payload)
{
    // Each id is kept once, so a listener hears of a death once and OnDelListener() needs to erase
    // just one entry.
    if (std::find(listeners.begin(), listeners.end(), payload->listenerId) == listeners.end())
    {
        listeners.push_back(payload->listenerId);
    }
}

void kxCharacter::OnDelListener(const kxEntityListenerPayload* payload)
{
    const auto found = std::find(listeners.begin(), listeners.end(), payload->listenerId);
    if (found != listeners.end())
    {
        listeners.erase(found);
    }
}
