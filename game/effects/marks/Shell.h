#pragma once
// Empty shell casings thrown out by guns: small spinning models that fall, bounce with a clink and vanish
// when their time is up, when they are out of sight after their first 5 seconds, or when they are the
// oldest of too many. Casings do not collide
// themselves: a burst shares one shell sensor, a sphere that flies the burst's path, collects the ground
// planes it touches and lends them to its casings. A sensor is registered and in the collision space while
// somebody holds a reference to it (its maker until it makes the next, each casing until it rests).
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"

class kxAudioChannel;
class kxMeshInstance;

class kxShellSensor : public kxCollisionSphere, public kxEntity
{
    KX_DECLARE_TYPE(kxShellSensor)
    KX_DECLARE_HANDLERS(kxShellSensor, kxEntity, kxOn<kxGameReset, &kxShellSensor::OnGameReset>,
                        kxOn<kxUpdate, &kxShellSensor::Update>, kxOn<kxContact, &kxShellSensor::OnContact>)

public:
    static constexpr float kRadius = 10.0f;

    kxShellSensor();
    ~kxShellSensor() override;

    // One reference for the caller; registered, its sphere in the space at the position. Null without a
    // game.
    static kxShellSensor* Spawn(const Vec3& position, const Vec3& velocity);
    void AddReference() { ++references; }
    // The last reference unregisters the sensor and pools it.
    void Release();

    // Every reference goes: the casings that held one are being reset too.
    void OnGameReset();
    void Update(const float* dt);
    void OnContact(kxContactPayload* payload);

    std::int32_t references = 0;
    Vec3 velocity;
    std::vector<Plane> planes;
};

class kxShell : public kxEntity
{
    KX_DECLARE_TYPE(kxShell)
    KX_DECLARE_HANDLERS(kxShell, kxEntity, kxOn<kxGameReset, &kxShell::Release>, kxOn<kxUpdate, &kxShell::Update>,
                        kxOn<kxRender, &kxShell::Render>)

public:
    static constexpr std::int32_t kChannels = 8;
    static constexpr float kLife = 30.0f;
    // Out of view, a casing older than this many seconds of its life goes.
    static constexpr float kVisibleLife = 25.0f;
    static constexpr float kRestSpeedSquared = 0.5f;
    // Casings alive at once; a new one beyond them recycles the oldest, so a long fight costs no more
    // than a short one.
    static constexpr std::size_t kMaxLive = 256;

    ~kxShell() override;

    // The model and the eight clink channels, once.
    static void LoadResources();
    // A casing that takes a reference on the sensor (which may be null: it then never bounces or clinks).
    static kxShell* Spawn(const Vec3& position, const Quaternion& rotation, const Vec3& velocity, const Vec3& spin,
                          kxShellSensor* sensor);

    // Unregistered and pooled; the sensor reference goes with it.
    void Release();
    void Update(const float* dt);
    void Render(const kxRenderPayload* payload);

    kxShellSensor* sensor = nullptr;
    Vec3 position;
    Quaternion rotation;
    Vec3 velocity;
    Vec3 spin;
    float life = kLife;
    bool soundPending = false;

private:
    void DropSensor();
};

// Reflected on the plane and halved.
Vec3 BounceVelocity(const Vec3& velocity, const Vec3& normal);

extern std::vector<kxShell*> ShellPool;
// The casings alive, oldest first.
extern std::vector<kxShell*> LiveShells;
extern std::vector<kxShellSensor*> ShellSensorPool;
// Null until kxShell::LoadResources.
extern kxMeshInstance* ShellModel;
extern std::array<kxAudioChannel*, kxShell::kChannels> ShellChannels;
// The channel the next clink plays on.
extern std::int32_t ShellChannelIndex;
