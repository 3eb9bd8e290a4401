/*
 * A sensor and its casings run separate simulations of the same fall. In its update the sensor
 * tests its sphere against the city, and the contacts come back as planes that it bounces on and
 * that the casings read through their pointer. Reference counting ties the two together: a casing
 * takes a reference in Spawn and drops it on coming to rest or on release, and the last one
 * dropped takes the sensor out of the world and pools it. Live casings are also kept in a list by
 * age, which caps their number.
 */
#include "game/effects/marks/Shell.h"

#include <cmath>

#include "engine/audio/AudioChannel.h"
#include "engine/core/VectorHelpers.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/Camera.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/effects/EffectObjects.h"
#include "game/effects/EffectSound.h"
#include "game/effects/projectiles/Projectile.h"

std::vector<kxShell*> ShellPool;
std::vector<kxShell*> LiveShells;
std::vector<kxShellSensor*> ShellSensorPool;
kxMeshInstance* ShellModel = nullptr;
std::array<kxAudioChannel*, kxShell::kChannels> ShellChannels{};
std::int32_t ShellChannelIndex = 0;

namespace
{

constexpr float kSoundNear = 25.0f;
constexpr float kSoundFar = 250.0f;
// Pushed out of the plane a little past it.
constexpr float kPushOut = 1.1f;
constexpr float kPlaneLift = 0.5f;

Vec3 Gravity()
{
    return GamePhysics != nullptr ? GamePhysics->GetGravity() : Vec3{};
}

} // namespace

// The normal must be of unit length. A velocity of (4, -10, 0) on a floor with normal (0, 1, 0)
// has a dot product of -10, is mirrored to (4, 10, 0) and leaves as (2, 5, 0).
Vec3 BounceVelocity(const Vec3& velocity, const Vec3& normal)
{
    return (velocity - normal * (2.0f * velocity.Dot(normal))) * 0.5f;
}

// ---- sensor ----

kxShellSensor::kxShellSensor() : kxCollisionSphere(kRadius)
{
    // Both base classes have an owner, so each use names the one it means; this one leads from the
    // collision shape back to the sensor.
    kxCollisionGeom::owner = this;
    // Only its own pair tests with the city find contacts: the world's pass leaves it alone.
    Disable();
}

kxShellSensor::~kxShellSensor()
{
    LeaveSpace(*this);
    // The pool holds plain pointers, so a destroyed sensor must not stay listed.
    EraseFirstValue(ShellSensorPool, this);
}

kxShellSensor* kxShellSensor::Spawn(const Vec3& position, const Vec3& velocity)
{
    kxShellSensor* sensor = TakeForLaunch(ShellSensorPool);
    if (sensor == nullptr)
    {
        return nullptr;
    }
    sensor->SetPosition(position);
    sensor->velocity = velocity;
    sensor->references = 1;
    // A reused sensor would otherwise lend its new casings planes from its last flight.
    sensor->planes.clear();
    if (GamePhysics != nullptr)
    {
        sensor->AddToSpace(GamePhysics);
    }
    GameEntities->Add(sensor);
    return sensor;
}

void kxShellSensor::Release()
{
    if (references <= 0)
    {
        return; // already given back by a reset
    }
    // With a maker and three casings the count is 4, and the first three releases end here.
    if (--references > 0)
    {
        return;
    }
    LeaveSpace(*this);
    if (kxEntity::owner != nullptr)
    {
        kxEntity::owner->Remove(this);
    }
    GiveBack(ShellSensorPool, this);
}

void kxShellSensor::OnGameReset()
{
    // One reference is left so that the Release below goes all the way, whatever the count was.
    // Casings reset afterwards find 0 and return early.
    references = 1;
    Release();
}

void kxShellSensor::Update(const float* dt)
{
    // Contacts are gathered anew at the position before the move. With a radius of 10 the sphere
    // touches the ground well before its centre gets there, so the planes are known ahead of the
    // bounce.
    planes.clear();
    if (GameWorldGeometry != nullptr)
    {
        Collide(GameWorldGeometry);
    }
    velocity = velocity + Gravity() * *dt;
    Vec3 next = GetPosition() + velocity * *dt;
    for (const Plane& plane : planes)
    {
        // The depth behind the plane, positive once it is crossed. With plane.d at 0.5 and an
        // upward normal, a height of -1.5 gives 2, and the push of 2.2 ends at 0.7. The next plane
        // is tested against the pushed position.
        const float d = plane.d - plane.normal.Dot(next);
        if (d > 0.0f)
        {
            velocity = BounceVelocity(velocity, plane.normal);
            next = next + plane.normal * (d * kPushOut);
        }
    }
    SetPosition(next);
}

void kxShellSensor::OnContact(kxContactPayload* payload)
{
    payload->use = 0;
    // The plane lies half a unit off the surface: a contact at height 3 on level ground gives a
    // plane at 3.5, so the casing's centre turns back before it reaches the ground.
    planes.push_back(Plane::FromPointNormal(payload->position + payload->normal * kPlaneLift, payload->normal));
}

// ---- casing ----

kxShell::~kxShell()
{
    // Both lists hold plain pointers and must forget the casing before it is gone.
    EraseFirstValue(ShellPool, this);
    EraseFirstValue(LiveShells, this);
}

void kxShell::LoadResources()
{
    if (ShellModel != nullptr)
    {
        return;
    }
    LoadSharedModel(ShellModel, u"Models\\Shell.KXM", GameWorldParameters);
    std::vector<std::u16string> sounds;
    kxFileSystem::FindFiles(sounds, u"Audio\\Shell*.WAV", true, true);
    // Nothing matches only when "Shell.WAV" is missing too: the fallback channel is silent however it is
    // set up, so it joins the effects group at the clinks' distances like the others.
    if (sounds.empty())
    {
        sounds.emplace_back(u"Audio\\Shell.WAV");
    }
    for (std::size_t i = 0; i < ShellChannels.size(); ++i)
    {
        DestroyEffectChannel(ShellChannels[i]);
        // Files are dealt out in turn: three sounds fill the eight channels as 0, 1, 2, 0, 1, 2,
        // 0, 1. The fallback name above keeps the divisor from being zero.
        ShellChannels[i] = CreateEffectChannel(sounds[i % sounds.size()], kSoundNear, kSoundFar);
    }
}

kxShell* kxShell::Spawn(const Vec3& position, const Quaternion& rotation, const Vec3& velocity, const Vec3& spin,
                        kxShellSensor* sensor)
{
    if (GameEntities == nullptr)
    {
        return nullptr;
    }
    // The loop ends because Release takes the casing out of this list, which brings the next
    // oldest to the front.
    while (LiveShells.size() >= kMaxLive)
    {
        LiveShells.front()->Release();
    }
    kxShell* shell = TakeForLaunch(ShellPool);
    GameEntities->Add(shell);
    // Appending keeps the list in order of age, which the recycling above relies on.
    LiveShells.push_back(shell);
    shell->position = position;
    shell->rotation = rotation;
    shell->velocity = velocity;
    shell->spin = spin;
    shell->sensor = sensor;
    shell->soundPending = true;
    shell->life = kLife;
    if (sensor != nullptr)
    {
        sensor->AddReference();
    }
    return shell;
}

void kxShell::DropSensor()
{
    if (sensor != nullptr)
    {
        sensor->Release();
        // Forgetting the pointer keeps the casing from giving the same reference back twice.
        sensor = nullptr;
    }
}

void kxShell::Release()
{
    EraseFirstValue(LiveShells, this);
    DropSensor();
    if (owner != nullptr)
    {
        owner->Remove(this);
    }
    GiveBack(ShellPool, this);
}

void kxShell::Update(const float* dt)
{
    const float step = *dt;
    velocity = velocity + Gravity() * step;
    position = position + velocity * step;
    // All four components must be computed from the old rotation, hence the copy. From the
    // identity, a spin of (0, 2, 0) over 0.1 seconds adds 0.1 to y.
    const Quaternion q = rotation;
    const Vec3 w = spin;
    rotation.x += step * 0.5f * (w.x * q.w + w.y * q.z - w.z * q.y);
    rotation.y += step * 0.5f * (w.y * q.w - w.x * q.z + w.z * q.x);
    rotation.z += step * 0.5f * (w.z * q.w + w.x * q.y - w.y * q.x);
    rotation.w += step * 0.5f * -(w.x * q.x + w.y * q.y + w.z * q.z);
    // Each such step lengthens the quaternion slightly, so it is brought back to unit length.
    const float length = std::sqrt(rotation.Dot(rotation));
    if (length > 0.0f)
    {
        rotation = Quaternion{rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length};
    }
    if (sensor != nullptr)
    {
        for (const Plane& plane : sensor->planes)
        {
            const float d = plane.d - plane.normal.Dot(position);
            if (d <= 0.0f)
            {
                continue;
            }
            if (soundPending)
            {
                // A casing clinks at its first bounce alone.
                soundPending = false;
                if (kxAudioChannel* channel = ShellChannels[static_cast<std::size_t>(ShellChannelIndex)])
                {
                    channel->Stop();
                    channel->SetPosition(position);
                    channel->Play(false);
                }
                // Taking channels in turn lets up to eight clinks overlap; after 7 comes 0, and
                // the clink that started longest ago is cut off.
                ShellChannelIndex = (ShellChannelIndex + 1) % kChannels;
            }
            velocity = BounceVelocity(velocity, plane.normal);
            position = position + plane.normal * (d * kPushOut);
            if (velocity.LengthSquared() < kRestSpeedSquared)
            {
                DropSensor();
                // The loop walks the sensor's own planes, and the sensor pointer is null after the
                // drop and its object perhaps pooled, so the walk must stop here.
                break;
            }
        }
    }
    life -= step;
    if (life < 0.0f)
    {
        // Must stay last, as the casing is back in the pool afterwards.
        Release();
    }
}

void kxShell::Render(const kxRenderPayload* payload)
{
    if (ShellModel == nullptr || (ShellModel->passMask & payload->passMask) == 0 || payload->camera == nullptr)
    {
        return;
    }
    if (!payload->camera->frustum.IntersectsSphere(position, 0.0f))
    {
        // Life counts down from 30, so below 25 means more than five seconds have passed.
        if (life < kVisibleLife)
        {
            Release();
        }
        return;
    }
    Matrix4 world = IdentityMatrix;
    world.SetRotationTranslation(rotation, position);
    ShellModel->Render(world, payload->passIndex, 0);
}
