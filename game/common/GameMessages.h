#pragma once
// The game-level messages that cars, drivers, effects, pedestrians and mission nodes share, with their
// payloads. A notification's payload is input only; a query's payload starts at the defaults its constructor
// sets, the answering entity overwrites what it knows, and a send that returns 0 found nobody to answer.
//
// Payloads are plain records sent with their own size. Those that travel to network peers (kxMPActionMessage)
// or mirror a stored record hold no pointers and keep their sizes on every platform; the others hold
// receiver, geometry or camera pointers and never leave the process.
#include <cstdint>
#include <string>

#include "engine/core/EntityManager.h"
#include "engine/core/TypeName.h"
#include "engine/maths/Maths.h"

class kxCamera;
class kxCollisionGeom;
class kxMessageHandler;

// Broadcast when a game is reset: one byte, 1 when a new mission starts in this session, 0 when the session
// ends. Only the session reads it; the entities that end with a game never do.
extern const kxTypeName kxGameReset;
extern const kxTypeName kxOrientation;
extern const kxTypeName kxGetGeometry;
extern const kxTypeName kxGetCamera;
extern const kxTypeName kxAddEntityListener;
extern const kxTypeName kxDelEntityListener;
extern const kxTypeName kxEntityKilled;
extern const kxTypeName kxVolumeEnter;
extern const kxTypeName kxVolumeLeave;
// Has an identifier but no recorded name.
extern const kxTypeName kxVolumeNear;
extern const kxTypeName kxKickMessage;
extern const kxTypeName kxMPActionMessage;
extern const kxTypeName kxGetName;
extern const kxTypeName kxAddCheckpoint;
extern const kxTypeName kxDelCheckpoint;
extern const kxTypeName kxGetCheckpoint;
extern const kxTypeName kxAddTarget;
extern const kxTypeName kxDelTarget;
extern const kxTypeName kxDamageMessage;
extern const kxTypeName kxExtDamageMessage;
extern const kxTypeName kxTargetMessage;
extern const kxTypeName kxVisTest;
extern const kxTypeName kxCamOrientation;
// The message "kxCamMode"; its payload is the camera-mode record kxCamMode.
extern const kxTypeName kxCamModeMessage;
// Query: an int32 camera mode, on entry the one the camera asks for; the target answers the mode to use.
extern const kxTypeName kxCamModeOverride;

// Query: the answering entity's world position and rotation.
struct kxOrientationPayload
{
    kxOrientationPayload();

    Vec3 position;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// Query: the answering entity's main collision geometry; stays null when nobody answers.
struct kxGetGeometryPayload
{
    kxGetGeometryPayload();

    kxCollisionGeom* geometry = nullptr;
};

// Query that no class answers: a sender finding it still null carries on without a camera.
struct kxGetCameraPayload
{
    kxGetCameraPayload();

    kxCamera* camera = nullptr;
};

// kxAddEntityListener, kxDelEntityListener: the listener's entity id. A list that answers whether it removed
// the listener (handlers return no value of their own) sets `removed` to 1.
struct kxEntityListenerPayload
{
    std::int32_t listenerId = 0;
    std::int32_t removed = 0;
};

// When no entity caused the death, the killed entity names itself as the killer.
struct kxEntityKilledPayload
{
    std::int32_t killerId = 0;
    std::int32_t killedId = 0;
};

// kxVolumeEnter, kxVolumeLeave, kxVolumeNear.
struct kxVolumePayload
{
    // The entity the volume follows; 0 for a volume fixed in the world.
    std::int32_t volumeOwnerId = 0;
    std::int32_t entityId = 0;
};

// Also sent to the network peers, so it keeps its size.
struct kxMPActionPayload
{
    // The car handles 0 (add to its cash), 1 (subtract) and 4 (ask entityId for its name).
    std::int32_t action = 0;
    std::int32_t amount = 0;
    std::int32_t entityId = 0;
};

// Query: the display name, assigned in place; empty when nobody answers.
struct kxGetNamePayload
{
    kxGetNamePayload();

    std::u16string name;
};

struct kxAddCheckpointPayload
{
    std::int32_t checkpointId = 0;
    // Seconds added to the car's checkpoint time.
    float timeBonus = 0.0f;
};

// kxDelCheckpoint, kxAddTarget, kxDelTarget.
struct kxEntityIdPayload
{
    std::int32_t entityId = 0;
};

// Query answered by a car.
struct kxGetCheckpointPayload
{
    kxGetCheckpointPayload();

    std::int32_t passed = 0;
    float time = 0.0f;
};

// A hit or push. The constructor leaves everything but amount and type, which the sender always sets,
// at zero.
struct kxDamagePayload
{
    // Damage types.
    static constexpr std::int32_t kFire = 0;
    static constexpr std::int32_t kExplosion = 1;
    static constexpr std::int32_t kBullet = 2;
    static constexpr std::int32_t kMelee = 3;
    static constexpr std::int32_t kInstantKill = 4;

    kxDamagePayload();

    // The receiver of the entity that caused the damage; null when none.
    kxMessageHandler* source = nullptr;
    // Unit direction of the hit or push; zero when the sender has none.
    Vec3 direction;
    // The geometry that was hit; null for the entity as a whole.
    kxCollisionGeom* hitGeometry = nullptr;
    // Before the receiver's scaling.
    float amount = 0.0f;
    std::int32_t type = 0;
    // 0 from most senders; a limb strike's tag (1 high or front, 2 low or back).
    std::int32_t hitSide = 0;
    // Set by the hurt-entity node and by deadly water and zones.
    std::uint8_t forced = 0;
};

// A hit at a known point. A sender that gets 0 back sends the same record again as kxDamageMessage.
struct kxExtDamagePayload : kxDamagePayload
{
    kxExtDamagePayload();

    Vec3 hitPosition;
    // Unit vector from the shot's start (or the striker) to the hit.
    Vec3 hitDirection;
    std::int32_t reserved = 0;
};

// Query. An entity answering health 0 is not a target; priority 0 is never chosen.
struct kxTargetPayload
{
    kxTargetPayload();

    kxCollisionGeom* geometry = nullptr;
    Vec3 position;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 velocity;
    float health = 0.0f;
    float maxHealth = 0.0f;
    float radius = 0.0f;
    float priority = 0.0f;
};

// Query sent by the visibility step to every scene entity of a view.
struct kxVisTestPayload
{
    kxVisTestPayload();

    // The view being culled, with its frustum.
    kxCamera* camera = nullptr;
    // Chosen by the caller; the world's cull pass gives 1 and 31.
    std::int32_t first = 0;
    std::int32_t second = 0;
    // Set by an entity in view.
    bool visible = false;
    // The second list; cleared by an entity that is drawn by other means than kxRender.
    bool draw = true;
    std::int32_t reserved = 0;
};

// Query a following camera asks the entity it views.
struct kxCamOrientationPayload
{
    kxCamOrientationPayload();

    // The asking camera's mode override.
    std::int32_t mode = 0;
    Vec3 position;
    // The target's body rotation.
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    // The frame a following camera turns with (a car's faces along its motion).
    Quaternion viewRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 velocity;
    Vec3 offset;
    float scale = 1.0f;
};

// Where a camera sits relative to its target and how it turns: the record of the ".CAM" files, the camera
// modes of car types and characters, and the payload of kxCamModeMessage, which the answering entity
// overwrites whole. Offsets are in the target's frame (x right, y up, z back); fields of view in degrees.
struct kxCamMode
{
    kxCamMode();

    // The asking camera, in a request.
    kxCamera* camera = nullptr;
    // The mode index: asked for in a request, and the slot of a stored record (0 to 7 on a car type).
    std::int32_t mode = 0;
    Vec3 eyeOffset;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 lookAtOffset;
    // Blended by speed between speed1 and speed2 by a car.
    float fovLow = 75.0f;
    float fovHigh = 75.0f;
    float speed1 = 0.0f;
    float speed2 = 0.0f;
    // 0 for a view from inside, which hides the target.
    std::uint8_t targetVisible = 1;
    // 1: the camera sits at the eye and turns with the target's body.
    std::uint8_t rigid = 0;
};

// Sends the message to the entity registered under the id and returns what its receiver's Handle returns:
// 0, with nothing called, for id 0, a missing manager or an unknown id.
template <typename Payload>
int SendToEntity(const kxTypeName& message, kxEntityManager* manager, std::int32_t entityId, Payload& payload,
                 std::int32_t flags)
{
    return manager != nullptr ? manager->HandleById(entityId, message, payload, flags) : 0;
}

// SendToEntity fixed to one message and its payload: the named senders below.
template <const kxTypeName& Message, typename Payload>
int SendMessageTo(kxEntityManager* manager, std::int32_t entityId, Payload& payload, std::int32_t flags)
{
    return SendToEntity(Message, manager, entityId, payload, flags);
}

inline constexpr auto SendOrientation = SendMessageTo<kxOrientation, kxOrientationPayload>;
inline constexpr auto SendTargetMessage = SendMessageTo<kxTargetMessage, kxTargetPayload>;
inline constexpr auto SendGetGeometry = SendMessageTo<kxGetGeometry, kxGetGeometryPayload>;
inline constexpr auto SendVolumeEnter = SendMessageTo<kxVolumeEnter, kxVolumePayload>;
inline constexpr auto SendVolumeLeave = SendMessageTo<kxVolumeLeave, kxVolumePayload>;
inline constexpr auto SendDamageMessage = SendMessageTo<kxDamageMessage, kxDamagePayload>;
inline constexpr auto SendKickMessage = SendMessageTo<kxKickMessage, std::uint8_t>;
inline constexpr auto SendGetName = SendMessageTo<kxGetName, kxGetNamePayload>;
inline constexpr auto SendCamOrientation = SendMessageTo<kxCamOrientation, kxCamOrientationPayload>;
inline constexpr auto SendCamMode = SendMessageTo<kxCamModeMessage, kxCamMode>;
inline constexpr auto SendDelCheckpoint = SendMessageTo<kxDelCheckpoint, kxEntityIdPayload>;
inline constexpr auto SendAddTarget = SendMessageTo<kxAddTarget, kxEntityIdPayload>;
inline constexpr auto SendDelTarget = SendMessageTo<kxDelTarget, kxEntityIdPayload>;
