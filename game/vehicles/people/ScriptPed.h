#pragma once
// kxScriptPed: the pedestrian a mission places and commands (guards, gunmen, brawlers, bazooka men). The
// mission gives it a mode and a target through kxPedScript; each step it looks for its target (a view-ray
// sight test every 0.25 s), walks or runs to it, fires its pistols, machine gun and bazooka from the body's
// gun points, or fights hand to hand. It answers the target queries that cars and other pedestrians aim
// by, and tells its listeners when it dies.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/CollisionGeom.h"
#include "game/vehicles/people/PedPathNode.h"
#include "game/vehicles/people/Pedestrian.h"

class kxAnimation;
class kxAudioChannel;

// Carries an animation pointer: never sent over the network.
extern const kxTypeName kxPedScript;

struct kxPedScriptPayload
{
    std::uint8_t setMode = 0;
    std::int32_t mode = 0;
    std::uint8_t playSpecial = 0;
    // Bound to the pedestrian's skeleton by the sender; may be null.
    kxAnimation* special = nullptr;
    std::uint8_t setHealth = 0;
    float health = 0.0f;
    std::uint8_t setMaxHealth = 0;
    float maxHealth = 0.0f;
    // 0 keeps the current target.
    std::int32_t targetId = 0;
};

// The animation "Pedestrians\<type>\<file>"; null, with a log line, for a name that would reach outside
// the type's folder (a path separator, a drive or "..").
std::unique_ptr<kxAnimation> LoadPedAnimation(const kxPedType& pedType, const std::u16string& file);

// The command the mission nodes give: the health values are always set.
kxPedScriptPayload MissionPedScript(std::uint8_t setMode, std::int32_t mode, std::uint8_t playSpecial,
                                    kxAnimation* special, float health, float maxHealth, std::int32_t targetId);

class kxScriptPed : public kxSmartPed
{
    KX_DECLARE_TYPE(kxScriptPed)
    KX_DECLARE_HANDLERS(kxScriptPed, kxSmartPed, kxOn<kxPedScript, &kxScriptPed::OnPedScript>,
                        kxOn<kxOrientation, &kxScriptPed::OnOrientation>,
                        kxOn<kxGetGeometry, &kxScriptPed::OnGetGeometry>,
                        kxOn<kxTargetMessage, &kxScriptPed::OnTargetMessage>,
                        kxOn<kxCamModeOverride, &kxScriptPed::OnCamMode>,
                        kxOn<kxCamModeMessage, &kxScriptPed::OnCamMode>,
                        kxOn<kxAddEntityListener, &kxScriptPed::OnAddListener>,
                        kxOn<kxDelEntityListener, &kxScriptPed::OnDelListener>,
                        kxOn<kxCollision, &kxScriptPed::OnCollision>)

public:
    enum Mode : std::int32_t
    {
        kModeIdle = 0,
        kModeWalk = 1,
        kModeRun = 2,
        kModeDead = 3,
        kModeStandFire = 4,
        kModeWalkFire = 5,
        kModeRunFire = 6,
        kModePray = 8,
        kModeCharge = 9,
    };

    static constexpr float kSightInterval = 0.25f;
    // A dead body this far from the main camera goes (squared).
    static constexpr float kForgetDistanceSquared = 16000000.0f;
    static constexpr std::uint32_t kScareCategory = 24592;
    static constexpr float kScareRadius = 200.0f;
    static constexpr std::uint32_t kDangerCategory = 8192;

    kxScriptPed(kxPedType* pedType, std::int32_t skin);
    ~kxScriptPed() override;

    // Sets the pose and joins the game's entities under `handle` (a new handle for 0).
    void Place(const Vec3& position, const Quaternion& rotation, std::int32_t handle = 0);
    void StartFiring(const Vec3& aim);

    void OnSceneAdd() override;
    void OnSceneDel() override;
    void OnFloorContact(const Vec3& normal, float distance) override;
    void OnUpdate(const float* dt) override;
    void OnVisTest(kxVisTestPayload* payload) override;
    void OnRender(const kxRenderPayload* payload) override;
    void OnDamage(kxDamagePayload* payload) override;
    virtual void OnPedScript(const kxPedScriptPayload* payload);
    virtual void OnOrientation(kxOrientationPayload* payload);
    virtual void OnGetGeometry(kxGetGeometryPayload* payload);
    virtual void OnTargetMessage(kxTargetPayload* payload);
    virtual void OnCamMode() {}
    virtual void OnAddListener(const kxEntityListenerPayload* payload);
    virtual void OnDelListener(const kxEntityListenerPayload* payload);
    virtual void OnCollision(kxCollisionPayload* payload);

    // The machine gun fires while a burst is on; the sensor scares the street while it does.
    kxCollisionSphere scareSensor{kScareRadius};
    std::uint8_t firstApproach = 1;
    std::uint8_t shoutPlayed = 0;
    float burstAccumulator = 0.0f;
    float burstTimer = 0.0f;
    std::uint8_t burstOn = 0;
    std::uint8_t firing = 0;
    std::uint8_t wasFiring = 0;
    Vec3 aim;
    std::unique_ptr<kxMeshInstance> muzzleFlame;
    std::int32_t alphaFaderId = -1;
    kxAudioChannel* gunSound = nullptr;
    std::int32_t mode = kModeIdle;
    std::uint8_t playSpecial = 0;
    kxAnimation* special = nullptr;
    // Where a praying pedestrian faces: its target's last seen position.
    Vec3 dangerPoint;
    std::uint8_t brawler = 0;
    kxDecal flashLight;
    float targetPriority = 0.1f;
    std::vector<std::int32_t> listeners;
    // The node left behind and the node that follows the target while it pursues.
    kxPedPathNode homeNode;
    kxPedPathNode targetNode;

private:
    void UpdateWeaponTimers(float dt);
    void Shoot(float dt);
    void MoveLimbs(float dt);
    void CheckTarget(float dt);
    void Engage(const kxTargetPayload& target);
    void Charge(const kxTargetPayload& target);
    void StartAttack();
    void UpdateBurst(float dt);
    Matrix4 BodyMatrix();
    // Fires one bullet from the gun point with a little spread and ejects its casing.
    void FireBullet(const Vec3& muzzle, const Vec3& forward, float damage);
};
