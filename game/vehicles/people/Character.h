#pragma once
// kxCharacter: a participant's body on foot, a skinned figure from a folder below "Player". A mission
// places it and binds it to a player slot; it stands on the ground under gravity, fidgets when idle, is the
// camera's and the enemies' target while its player has no car, reacts to hits with animations, sounds and
// blood, and dies telling its listeners. Back in a car the character is inactive: still an entity, but
// neither updated nor shown. Its box is its geometry; P is the box centre.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/vehicles/people/Pedestrian.h"

class kxAnimation;
class kxDriver;
class kxEntityCamera;
class kxMeshInstance;
class kxPlayer;
class kxSkeleton;

class kxCharacter : public kxEntity
{
    KX_DECLARE_TYPE(kxCharacter)
    KX_DECLARE_HANDLERS(kxCharacter, kxEntity, kxOn<kxSceneAdd, &kxCharacter::OnSceneAdd>,
                        kxOn<kxSceneDel, &kxCharacter::OnSceneDel>, kxOn<kxUpdate, &kxCharacter::OnUpdate>,
                        kxOn<kxVisTest, &kxCharacter::OnVisTest>, kxOn<kxRender, &kxCharacter::OnRender>,
                        kxOn<kxContact, &kxCharacter::OnContact>, kxOn<kxGameReset, &kxEntity::Destroy>,
                        kxOn<kxOrientation, &kxCharacter::OnOrientation>,
                        kxOn<kxGetGeometry, &kxCharacter::OnGetGeometry>,
                        kxOn<kxTargetMessage, &kxCharacter::OnTargetMessage>,
                        kxOn<kxDamageMessage, &kxCharacter::OnDamage>,
                        kxOn<kxExtDamageMessage, &kxCharacter::OnExtDamage>,
                        kxOn<kxCamOrientation, &kxCharacter::OnCamOrientation>,
                        kxOn<kxCamModeOverride, &kxCharacter::OnCamModeOverride>,
                        kxOn<kxCamModeMessage, &kxCharacter::OnCamMode>,
                        kxOn<kxAddEntityListener, &kxCharacter::OnAddListener>,
                        kxOn<kxDelEntityListener, &kxCharacter::OnDelListener>)

public:
    static constexpr float kHealth = 150.0f;
    // Idle this long and the character fidgets.
    static constexpr float kFidgetDelay = 3.0f;

    // Loads the figure of the folder ("Player\<name>"): body, skeleton, animations, hit sounds, "1.CAM".
    explicit kxCharacter(const std::u16string& characterFolder);
    ~kxCharacter() override;

    // Puts the character into the world, facing the rotation, and makes it active; the flag has no effect.
    void Place(const Vec3& newPosition, const Quaternion& newRotation, std::uint8_t flag);
    void Deactivate() { active = 0; }
    // All zero stops the character (unless it is dead or reeling from a hit).
    void SetMoveInput(float strafe, float forward, float unused, std::uint8_t jump);

    void OnSceneAdd();
    void OnSceneDel();
    void OnUpdate(const float* dt);
    void OnVisTest(kxVisTestPayload* payload);
    void OnRender(const kxRenderPayload* payload);
    void OnContact(kxContactPayload* payload);
    void OnOrientation(kxOrientationPayload* payload);
    void OnGetGeometry(kxGetGeometryPayload* payload);
    void OnTargetMessage(kxTargetPayload* payload);
    // The int32 after the damage type is the hit side: 2 low or from behind.
    void OnDamage(kxDamagePayload* payload);
    void OnExtDamage(kxExtDamagePayload* payload);
    void OnCamOrientation(kxCamOrientationPayload* payload);
    void OnCamModeOverride(std::int32_t* mode);
    void OnCamMode(kxCamMode* payload);
    void OnAddListener(const kxEntityListenerPayload* payload);
    void OnDelListener(const kxEntityListenerPayload* payload);

    kxCollisionBox box{Vec3{1.0f, 1.0f, 1.0f}};
    std::vector<std::int32_t> listeners;
    kxDecal shadow;
    // P, the centre of the box.
    Vec3 position;
    Quaternion lookRotation = IdentityQuaternion;
    // P smoothed for the camera.
    Vec3 cameraPoint;
    std::u16string folder;
    kxCamMode camMode;
    // Set when a driver binds the slot.
    kxPlayer* player = nullptr;
    kxDriver* driver = nullptr;
    kxEntityCamera* camera = nullptr;
    float health = kHealth;
    float maxHealth = kHealth;
    std::unique_ptr<kxMeshInstance> model;
    std::unique_ptr<kxSkeleton> skeleton;
    float hitSoundTimer = 0.0f;
    std::vector<std::u16string> hitSounds;
    // Idle_Idle, Idle, HitH, HitL, DieF, DieB and the rest the figure carries, in loading order.
    std::vector<std::unique_ptr<kxAnimation>> animations;
    kxAnimation* idleIdle = nullptr;
    kxAnimation* idle = nullptr;
    kxAnimation* hitHigh = nullptr;
    kxAnimation* hitLow = nullptr;
    kxAnimation* dieFront = nullptr;
    kxAnimation* dieBack = nullptr;
    std::uint8_t hitReaction = 0;
    float hitReactionTimer = 0.0f;
    float idleTime = 0.0f;
    float strafeControl = 0.0f;
    float forwardControl = 0.0f;
    // Radians per world step.
    float turnControl = 0.0f;
    float pitchControl = 0.0f;
    float fallSpeed = 0.0f;
    std::vector<kxFloorContact> groundContacts;
    std::uint8_t aiming = 0;
    std::uint8_t active = 0;
    float bloodBudget = 0.0f;
};

// Sends kxEntityKilled to the entity; 0 when there is none, else what its handler returned.
int SendEntityKilled(kxEntityManager* manager, std::int32_t targetId, kxEntityKilledPayload& payload);
