/*
 * Runs the helicopter boss from spawning to its fall. The collision box holds the pose between
 * updates: each update copies it out, moves the copy according to the state and writes it back,
 * and rendering, sound and smoke read it from there. The deciding machine chooses a target before
 * moving, and the attack step counts down pauses and rockets. Damage switches the state to
 * destroyed, which the next update acts on. Messages from the host overwrite the pose and target
 * or launch a rocket through the same function that local fire uses.
 */
#include "game/vehicles/bosses/ChopperBoss.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/VectorHelpers.h"
#include "engine/net/NetNode.h"
#include "engine/render/mesh/Mesh.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/DamageScale.h"
#include "game/common/GameEntities.h"
#include "game/common/VolumeGroups.h"
#include "game/effects/EffectSound.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/effects/projectiles/Missile.h"
#include "game/vehicles/car/CarGame.h"

const kxTypeName kxChopperData("kxChopperData");
const kxTypeName kxChopperRocket("kxChopperRocket");

namespace
{

// The mission nodes' question for their targets (answered with a list of handles); the chopper asks the
// nodes it was given which entities they stand for.
const kxTypeName AskTriggerTargets("kxGetTriggerTarget");

constexpr float kRotorTurn = 10.0f;
constexpr float kTurnInSpeed = 250.0f;
constexpr float kSoundNear = 500.0f;
constexpr float kSoundFar = 2500.0f;
constexpr float kRotorNear = 250.0f;
constexpr float kRotorFar = 2500.0f;
constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr Vec3 kRoll{0.0f, 0.0f, 1.0f};
constexpr Vec3 kPitch{-1.0f, 0.0f, 0.0f};

// The chopper chooses and fires where the mission runs: alone, or as the host.
bool Decides()
{
    // With no game object the chopper counts as playing alone; in a network game only a machine
    // with a server node decides.
    return CarGame == nullptr || !CarGame->IsNetworkGame() || CarGame->ServerNode() != nullptr;
}

// Null when this machine does not host, which callers take as having nobody to send to.
kxServerNode* HostNode()
{
    return CarGame != nullptr ? CarGame->ServerNode() : nullptr;
}

Quaternion ChopperFacingAlong(const Vec3& forward)
{
    Matrix4 frame = IdentityMatrix;
    OrientToForwardY(forward, frame);
    Quaternion rotation = IdentityQuaternion;
    rotation.SetFromMatrix(frame);
    return rotation;
}

bool Finite(const float* values, std::size_t count)
{
    return std::all_of(values, values + count, [](float v) { return std::isfinite(v); });
}

// The record of a frame from the host when the frame holds a whole one whose first `kFloats` numbers are
// finite (they would reach the physics); logged and refused otherwise.
template <std::size_t kFloats, typename Record>
bool ReadHostRecord(const void* payload, std::int32_t size, std::int32_t chopper, const char* what,
                    Record& out)
{
    // The checked floats are copied from the start of the record, so they must come first in it. A
    // pose checks 7 (position and rotation) and a launch 6 (position and direction); the trailing
    // integer is left out because its bits are not a float.
    static_assert(kFloats * sizeof(float) <= sizeof(Record));
    if (payload == nullptr || size < static_cast<std::int32_t>(sizeof out))
    {
        LogWarning(gLog, "kxChopperBoss: chopper %d: a %hs of %d bytes is dropped", chopper, what, size);
        return false;
    }
    // Copied instead of cast, since a network payload need not be aligned for the record. Bytes
    // beyond the record are ignored.
    std::memcpy(&out, payload, sizeof out);
    float numbers[kFloats] = {};
    std::memcpy(numbers, &out, sizeof numbers);
    if (!Finite(numbers, kFloats))
    {
        LogWarning(gLog, "kxChopperBoss: chopper %d: a %hs that is not a number is dropped", chopper, what);
        return false;
    }
    return true;
}

void PlayLaunch(const Vec3& position)
{
    if (gEngine->audio != nullptr)
    {
        gEngine->audio->PlaySound3D(u"Rocket_Start.WAV", position, kSoundNear, kSoundFar,
                                    WorldSoundGroup.GetEffectiveGain(), nullptr);
    }
}

} // namespace

bool kxChopperBoss::AcceptsPeerMessage(kxMessageHandler* /*receiver*/, std::int32_t messageId, std::int32_t size,
                                       std::int32_t sender)
{
    // A peer's word would move or fire the host's chopper: only the host speaks for it.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxChopperData, kxPeerFrom::Host, sizeof(kxChopperDataPayload), sizeof(kxChopperDataPayload)},
        {&kxChopperRocket, kxPeerFrom::Host, sizeof(kxChopperRocketPayload), sizeof(kxChopperRocketPayload)},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender);
}

kxChopperBoss::kxChopperBoss()
{
    mesh = std::make_unique<kxMeshInstance>(u"Models\\Chopper.KXM", u"");
    mesh->SetParent(GameParameters);
    // A model that did not load still leaves something to hit.
    const Vec3 half = mesh->box.halfExtents;
    box.SetHalfExtents(Vec3{std::max(half.x, 1.0f), std::max(half.y, 1.0f), std::max(half.z, 1.0f)});
    box.owner = this;
    box.SetCategoryBits(kCategory);
    box.SetCollideBits(kCollides);
    box.flags |= kxCollisionGeom::kProbe;
    rotorSound = CreateEffectChannel(u"Heli.WAV", kRotorNear, kRotorFar);
}

kxChopperBoss::~kxChopperBoss()
{
    DestroyEffectChannel(rotorSound);
    // The box is a member and goes away with the chopper, so it has to leave the collision space
    // first. The flag test covers a chopper that was never put into one.
    if ((box.flags & kxCollisionGeom::kInSpace) != 0 && box.world != nullptr)
    {
        box.RemoveFromSpace(box.world);
    }
}

bool kxChopperBoss::Spawn(const Vec3& position, const Quaternion& rotation,
                          const std::vector<std::int32_t>& sources, std::int32_t entityId)
{
    // Checked before anything is changed, so a refused spawn leaves the chopper as it was
    // constructed.
    if (GameEntities == nullptr || entityId <= 0 || GameEntities->FindEntity(entityId) != nullptr)
    {
        LogWarning(gLog, "kxChopperBoss: handle %d is not free; no chopper is spawned", entityId);
        return false;
    }
    spawnPosition = position;
    box.SetPosition(position);
    box.SetRotation(rotation);
    // Without physics the chopper still spawns and flies, but its box is in no collision space.
    if (GamePhysics != nullptr)
    {
        box.AddToSpace(GamePhysics);
    }
    targetSources = sources;
    time = 0.0f;
    state = kTurnIn;
    GameEntities->AddWithId(this, entityId);
    if (rotorSound != nullptr)
    {
        rotorSound->SetPosition(position);
        rotorSound->Play(true);
    }
    return true;
}

void kxChopperBoss::OnOrientation(kxOrientationPayload* payload)
{
    payload->position = box.GetPosition();
    payload->rotation = box.GetRotation();
}

void kxChopperBoss::OnGetGeometry(kxGetGeometryPayload* payload)
{
    payload->geometry = &box;
}

void kxChopperBoss::OnTarget(kxTargetPayload* payload)
{
    payload->geometry = &box;
    payload->position = box.GetPosition();
    payload->rotation = box.GetRotation();
    payload->health = health;
    payload->maxHealth = maxHealth;
    payload->priority = 1.0f;
}

void kxChopperBoss::OnVisTest(kxVisTestPayload* payload)
{
    // No test against the view is made: the chopper reports itself visible wherever the camera
    // looks.
    payload->visible = true;
    payload->draw = true;
}

void kxChopperBoss::OnRender(const kxRenderPayload* payload)
{
    // Built from the box on each call, so the drawn model cannot drift from what projectiles hit.
    Matrix4 world = IdentityMatrix;
    world.SetRotationTranslation(box.GetRotation(), box.GetPosition());
    mesh->Render(world, payload->passIndex, payload->styleKey);
}

void kxChopperBoss::OnAddListener(const kxEntityListenerPayload* payload)
{
    // A listener is held once however often it asks, so it gets one kill message and a single
    // removal is enough.
    if (std::find(listeners.begin(), listeners.end(), payload->listenerId) == listeners.end())
    {
        listeners.push_back(payload->listenerId);
    }
}

void kxChopperBoss::OnDelListener(const kxEntityListenerPayload* payload)
{
    EraseFirstValue(listeners, payload->listenerId);
}

std::int32_t kxChopperBoss::ChooseTarget() const
{
    // The comparison is strict, so the earlier candidate wins a tie: priorities 1, 2, 2 choose the
    // second. A priority of 0 rules a candidate out.
    std::int32_t best = 0;
    float bestPriority = 0.0f;
    for (const std::int32_t source : targetSources)
    {
        std::vector<std::int32_t> candidates;
        // A source that is not registered, or does not answer the question, stands as its own
        // candidate. This lets the list mix mission nodes with direct entity handles.
        if (GameEntities->FindEntity(source) == nullptr ||
            GameEntities->HandleById(source, AskTriggerTargets, candidates) == 0)
        {
            candidates.assign(1, source);
        }
        for (const std::int32_t candidate : candidates)
        {
            kxTargetPayload reply;
            if (SendTargetMessage(GameEntities, candidate, reply, 0) != 0 && reply.priority != 0.0f &&
                (best == 0 || reply.priority > bestPriority))
            {
                best = candidate;
                bestPriority = reply.priority;
            }
        }
    }
    return best;
}

void kxChopperBoss::OnUpdate(const float* dt)
{
    const float step = *dt;
    // Done ahead of the early returns below, so the blades keep turning while there is no target.
    for (const std::unique_ptr<kxMeshNode>& node : mesh->nodes)
    {
        if (node->name == u"Heli blades [main]")
        {
            node->rotation.PreRotate(kUp, kRotorTurn);
        }
        else if (node->name == u"Heli blades [back]")
        {
            node->rotation.PreRotate(Vec3{1.0f, 0.0f, 0.0f}, kRotorTurn);
        }
    }
    time += step;
    if (GameEntities == nullptr)
    {
        return;
    }
    if (Decides())
    {
        const std::int32_t chosen = ChooseTarget();
        // Without a target the rest of the update is skipped: no movement, no pose sent and no
        // smoke. The previous targetId is kept.
        if (chosen == 0)
        {
            return;
        }
        targetId = chosen;
    }
    Vec3 position = box.GetPosition();
    Quaternion rotation = box.GetRotation();
    kxTargetPayload target;
    // The entity may have gone, above all on a peer, whose handle came from the host. The reply is
    // then put back to its defaults, so nothing half-filled is used.
    if (SendTargetMessage(GameEntities, targetId, target, 0) == 0)
    {
        target = kxTargetPayload();
    }
    if (kxServerNode* host = HostNode())
    {
        syncTimer -= step;
        // The timer starts at 0, so the first update with a positive step sends at once, and later
        // ones about a second apart. The pose sent is the one before this update's movement.
        if (syncTimer < 0.0f)
        {
            kxChopperDataPayload data;
            std::memcpy(data.position, &position, sizeof data.position);
            data.rotation[0] = rotation.x;
            data.rotation[1] = rotation.y;
            data.rotation[2] = rotation.z;
            data.rotation[3] = rotation.w;
            data.targetId = targetId;
            KX_RECORD_ID_NAME(kxChopperData);
            host->Send(id, kxChopperData.Id(), &data, static_cast<std::int32_t>(sizeof data), 0);
            syncTimer = kSyncInterval;
        }
    }
    switch (state)
    {
    case kTurnIn:
    {
        const Vec3 away = (position - target.position).Normalize();
        // A horizontal vector at right angles to the line from the target: away (1, 0, 0) gives
        // (0, 0, -1). A step of 0.02 moves the chopper 5 units along it.
        const Vec3 tangent{away.z, 0.0f, -away.x};
        position += tangent * (step * kTurnInSpeed);
        // The step serves as the blend fraction, so 0.02 covers 2 percent of the remaining turn.
        rotation = rotation.Slerp(ChopperFacingAlong(tangent.Negate()), step);
        rotation.Rotate(kUp, RandomFloat(-1.0f, 1.0f) * step * 0.1f);
        rotation.Rotate(kRoll, RandomFloat(-1.0f, 1.0f) * step * 0.1f);
        rotation.Rotate(kPitch, RandomFloat(-1.0f, 1.0f) * step * 0.1f);
        // Turning in lasts this one update. The first salvo waits 3.5 seconds, and the zero
        // fireTimer lets its first rocket go without a further wait.
        state = kAttack;
        salvoPause = kFirstSalvoPause;
        fireTimer = 0.0f;
        salvoCount = 0;
        break;
    }
    case kAttack:
        Attack(step, position, rotation, target.position, target.velocity);
        break;
    default:
        position.y -= step * 100.0f;
        rotation.Rotate(kUp, step * 10.0f);
        rotation.Rotate(kRoll, RandomFloat(-1.0f, 1.0f) * step * 5.0f);
        rotation.Rotate(kPitch, RandomFloat(-1.0f, 1.0f) * step * 5.1f);
        break;
    }
    // The cases worked on local copies; the box must receive them before Smoke, which reads its
    // position.
    box.SetPosition(position);
    box.SetRotation(rotation);
    if (rotorSound != nullptr)
    {
        rotorSound->SetPosition(position);
    }
    Smoke(step);
}

// Moves and turns the caller's pose, then handles firing. Peers run the first half only, so their
// copy flies alike between the host's messages.
void kxChopperBoss::Attack(float dt, Vec3& position, Quaternion& rotation, const Vec3& target,
                           const Vec3& velocity)
{
    const Vec3 away = (position - target).Normalize();
    Vec3 flat{target.x - position.x, 0.0f, target.z - position.z};
    // Taken before the Normalize below, which changes flat itself. At distance 1030 with dt 0.1
    // the move is min(50, 30) = 30, ending at 1000; height is not changed.
    const float distance = flat.Length();
    if (distance > kHoverRange)
    {
        // Never past the hover range in one step.
        position += flat.Normalize() * std::min(kApproachSpeed * dt, distance - kHoverRange);
    }
    rotation = rotation.Slerp(ChopperFacingAlong(away), 2.0f * dt);
    if (!Decides())
    {
        return;
    }
    // A non-zero count means a salvo is under way. The return at the end of this branch keeps
    // salvoPause from running until the last rocket has gone.
    if (salvoCount != 0)
    {
        // Leads the target by three times its velocity: at 20 along x the aim point lies 60
        // further on.
        Vec3 aim = (target + velocity * 3.0f - position).Normalize();
        fireTimer -= dt;
        if (fireTimer < 0.0f)
        {
            // Scatters the unit aim by up to 0.02 on each axis, roughly a degree, so it needs
            // normalizing again.
            aim += Vec3{RandomFloat(-1.0f, 1.0f) * 0.02f, RandomFloat(-1.0f, 1.0f) * 0.02f,
                        RandomFloat(-1.0f, 1.0f) * 0.02f};
            aim.Normalize();
            Launch(position, aim);
            salvoCount -= 1;
            // This also runs after a salvo's last rocket. The timer only counts during a salvo, so
            // the next one opens with that wait.
            fireTimer = RandomFloat(0.25f, 1.0f);
            if (kxServerNode* host = HostNode())
            {
                // Carries the aim after scattering, so the peers' rockets start along the same
                // line as the host's.
                kxChopperRocketPayload rocket;
                std::memcpy(rocket.position, &position, sizeof rocket.position);
                std::memcpy(rocket.direction, &aim, sizeof rocket.direction);
                KX_RECORD_ID_NAME(kxChopperRocket);
                host->Send(id, kxChopperRocket.Id(), &rocket, static_cast<std::int32_t>(sizeof rocket), 0);
            }
        }
        return;
    }
    salvoPause -= dt;
    if (salvoPause < 0.0f)
    {
        // The cast drops the fraction, so 2.9 gives 2 rockets and 6.9 gives 6. The new pause is
        // set now but starts counting when the salvo is spent.
        salvoCount = static_cast<std::int32_t>(RandomFloat(2.0f, 7.0f));
        salvoPause = RandomFloat(5.0f, 10.0f);
    }
}

// Shared by local fire and the host's launch message, so both give the same sound and rocket.
void kxChopperBoss::Launch(const Vec3& position, const Vec3& direction)
{
    PlayLaunch(position);
    kxRocket::FireAt(&box, position, direction, 0.0f, 0);
}

void kxChopperBoss::Smoke(float dt)
{
    SmokeMaker* maker = SmokeMaker::current;
    // A maxHealth of 0 counts as no health left, which avoids the division. With 4000 at full
    // health, smoke starts below 1600, changes its blend below 1000 and turns black below 200.
    const float fraction = maxHealth > 0.0f ? health / maxHealth : 0.0f;
    if (maker == nullptr || fraction >= 0.4f)
    {
        return;
    }
    const std::int16_t blend = fraction < 0.25f ? kxParticle::kModulate : kxParticle::kAdditive;
    const float shade = fraction < 0.05f ? 0.0f : 1.0f;
    const Vec3 at = box.GetPosition();
    std::int32_t emitted = 0;
    // Emits at least one puff per update, however short. A dt of 0.02 gives a limit of 1.28, so
    // two puffs come out; the loop also ends when the maker has none to give.
    do
    {
        kxParticle* puff = maker->Acquire(kxParticleGroup::kAlways);
        if (puff == nullptr)
        {
            break;
        }
        puff->position =
            at + Vec3{RandomFloat(-0.5f, 0.5f), RandomFloat(0.0f, 1.0f), RandomFloat(-0.5f, 0.5f)};
        puff->velocity = Vec3{RandomFloat(0.0f, 1.0f) * 50.0f, 20.0f + RandomFloat(0.0f, 1.0f) * 30.0f,
                              RandomFloat(-5.0f, 5.0f)};
        puff->blend = blend;
        puff->colour = Colour{shade, shade, shade, 1.0f};
        emitted += 1;
    } while (static_cast<float>(emitted) < dt * 64.0f);
}

void kxChopperBoss::OnDamage(kxDamagePayload* payload)
{
    // Hits after the fall are ignored, so the kill is announced once.
    if (health <= 0.0f)
    {
        return;
    }
    float amount = ScaleDamage(payload->amount, payload->type, 2);
    // Bullets count for a tenth: a scaled amount of 50 takes off 5.
    if (payload->type == kxDamagePayload::kBullet)
    {
        amount *= 0.1f;
    }
    health -= amount;
    if (health > 0.0f)
    {
        return;
    }
    health = 0.0f;
    state = kDestroyed;
    kxEntityKilledPayload killed;
    // Damage without a source names the chopper as its own killer.
    killed.killerId = payload->source != nullptr ? payload->source->id : id;
    killed.killedId = id;
    LogMessage(gLog, "kxChopperBoss: chopper %d is down", id);
    // Loops over a copy because a listener may add or remove itself while handling the message,
    // which would upset iteration over the member.
    for (const std::int32_t listener : std::vector<std::int32_t>(listeners))
    {
        if (owner != nullptr)
        {
            owner->HandleById(listener, kxEntityKilled, killed);
        }
    }
}

void kxChopperBoss::OnChopperData(void* payload, std::int32_t size, std::int32_t /*sender*/)
{
    kxChopperDataPayload data;
    if (!ReadHostRecord<7>(payload, size, id, "pose", data))
    {
        return;
    }
    box.SetPosition(Vec3{data.position[0], data.position[1], data.position[2]});
    Quaternion rotation{data.rotation[0], data.rotation[1], data.rotation[2], data.rotation[3]};
    // The check on the record only proves the numbers finite, so the length is corrected here: (0,
    // 0, 0, 2) becomes (0, 0, 0, 1). An all-zero rotation cannot be scaled and becomes the
    // identity.
    const float length = std::sqrt(rotation.Dot(rotation));
    rotation = length > 0.0f ? Quaternion{rotation.x / length, rotation.y / length, rotation.z / length,
                                          rotation.w / length}
                             : IdentityQuaternion;
    box.SetRotation(rotation);
    // Peers do not choose for themselves, so OnUpdate steers by this handle until the next pose
    // arrives.
    targetId = data.targetId;
}

void kxChopperBoss::OnChopperRocket(void* payload, std::int32_t size, std::int32_t /*sender*/)
{
    kxChopperRocketPayload rocket;
    if (!ReadHostRecord<6>(payload, size, id, "launch", rocket))
    {
        return;
    }
    // The rocket starts from the host's launch position, not from where this machine's copy
    // happens to be.
    const Vec3 position{rocket.position[0], rocket.position[1], rocket.position[2]};
    const Vec3 direction{rocket.direction[0], rocket.direction[1], rocket.direction[2]};
    Launch(position, direction);
}
