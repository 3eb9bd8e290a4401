#pragma once
// The bosses a mission can send: the chopper, a helicopter that circles in toward its prey, hovers over it
// firing salvos of rockets, smokes as it is hurt and spins down when destroyed; and the tank, an entity that
// does nothing yet.
//
// The chopper has no rigid body: it moves its collision box itself, so cars and projectiles meet it where it
// is. Where the mission runs (single player or the host) it picks its target and fires; the host sends the
// peers its pose and target once a second (kxChopperData) and every launch (kxChopperRocket), and the peers
// fly their copy by the same rules without choosing or firing.
//
// Life: constructed -> Spawn registers and places it, turning in (one update) -> attacking -> destroyed at
// health 0, sinking and spinning until the game resets.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/CollisionGeom.h"
#include "game/common/GameMessages.h"

class kxAudioChannel;
class kxCarType;
class kxMeshInstance;

// Host to peers, addressed to the chopper: 32 bytes, position (3 floats), rotation (x, y, z, w), int32
// target handle.
extern const kxTypeName kxChopperData;
// Host to peers, addressed to the chopper: 28 bytes, launch position (3 floats), direction (3 floats), 4
// bytes not read.
extern const kxTypeName kxChopperRocket;

struct kxChopperDataPayload
{
    float position[3] = {};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::int32_t targetId = 0;
};
static_assert(sizeof(kxChopperDataPayload) == 32);

struct kxChopperRocketPayload
{
    float position[3] = {};
    float direction[3] = {};
    std::int32_t reserved = 0;
};
static_assert(sizeof(kxChopperRocketPayload) == 28);

class kxChopperBoss : public kxEntity
{
    KX_DECLARE_TYPE(kxChopperBoss)
    KX_DECLARE_HANDLERS(kxChopperBoss, kxEntity, kxOn<kxGameReset, &kxEntity::Destroy>,
                        kxOn<kxOrientation, &kxChopperBoss::OnOrientation>,
                        kxOn<kxGetGeometry, &kxChopperBoss::OnGetGeometry>,
                        kxOn<kxTargetMessage, &kxChopperBoss::OnTarget>,
                        kxOn<kxUpdate, &kxChopperBoss::OnUpdate>, kxOn<kxVisTest, &kxChopperBoss::OnVisTest>,
                        kxOn<kxRender, &kxChopperBoss::OnRender>,
                        kxOn<kxDamageMessage, &kxChopperBoss::OnDamage>,
                        kxOn<kxAddEntityListener, &kxChopperBoss::OnAddListener>,
                        kxOn<kxDelEntityListener, &kxChopperBoss::OnDelListener>,
                        kxOn<kxChopperData, &kxChopperBoss::OnChopperData>,
                        kxOn<kxChopperRocket, &kxChopperBoss::OnChopperRocket>)

public:
    enum State : std::int32_t
    {
        kTurnIn = 1,
        kAttack = 2,
        kDestroyed = 3,
    };

    static constexpr float kMaxHealth = 4000.0f;
    static constexpr float kFirstSalvoPause = 3.5f;
    // Horizontal distance within which it stops closing in, and how fast it closes in.
    static constexpr float kHoverRange = 1000.0f;
    static constexpr float kApproachSpeed = 500.0f;
    static constexpr float kSyncInterval = 1.0f;
    static constexpr std::uint32_t kCategory = 0x8004;
    static constexpr std::uint32_t kCollides = 4;

    // Only the host's two messages come from other machines.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    kxChopperBoss();
    ~kxChopperBoss() override;
    kxChopperBoss(const kxChopperBoss&) = delete;
    kxChopperBoss& operator=(const kxChopperBoss&) = delete;

    // Places the box, registers the chopper in the game's entities under the handle and starts its rotor.
    // False, with a log line and nothing registered, when there are no entities or the handle is taken.
    bool Spawn(const Vec3& position, const Quaternion& rotation, const std::vector<std::int32_t>& sources,
               std::int32_t entityId);

    void OnOrientation(kxOrientationPayload* payload);
    void OnGetGeometry(kxGetGeometryPayload* payload);
    void OnTarget(kxTargetPayload* payload);
    void OnUpdate(const float* dt);
    void OnVisTest(kxVisTestPayload* payload);
    void OnRender(const kxRenderPayload* payload);
    void OnDamage(kxDamagePayload* payload);
    void OnAddListener(const kxEntityListenerPayload* payload);
    void OnDelListener(const kxEntityListenerPayload* payload);
    void OnChopperData(void* payload, std::int32_t size, std::int32_t sender);
    void OnChopperRocket(void* payload, std::int32_t size, std::int32_t sender);

    std::unique_ptr<kxMeshInstance> mesh;
    float health = kMaxHealth;
    float maxHealth = kMaxHealth;
    std::vector<std::int32_t> listeners;
    Vec3 spawnPosition;
    kxCollisionBox box{Vec3{1.0f, 1.0f, 1.0f}};
    std::vector<std::int32_t> targetSources;
    std::int32_t targetId = 0;
    std::int32_t state = kTurnIn;
    float time = 0.0f;
    float salvoPause = 0.0f;
    float fireTimer = 0.0f;
    std::int32_t salvoCount = 0;
    float syncTimer = 0.0f;
    kxAudioChannel* rotorSound = nullptr;

private:
    // The candidate with the highest non-zero priority among the sources' targets; 0 for none.
    std::int32_t ChooseTarget() const;
    void Attack(float dt, Vec3& position, Quaternion& rotation, const Vec3& target, const Vec3& velocity);
    void Launch(const Vec3& position, const Vec3& direction);
    void Smoke(float dt);
};

// The other boss: it takes a car type and does nothing.
class kxTank : public kxEntity
{
    KX_DECLARE_TYPE(kxTank)
    KX_DECLARE_HANDLERS(kxTank, kxEntity, kxOn<kxSceneAdd, &kxTank::Ignore>,
                        kxOn<kxSceneDel, &kxTank::Ignore>, kxOn<kxUpdate, &kxTank::Ignore>,
                        kxOn<kxVisTest, &kxTank::Ignore>, kxOn<kxRender, &kxTank::Ignore>)

public:
    explicit kxTank(kxCarType* /*type*/) {}
    void Ignore(void* /*payload*/) {}
};
