#pragma once
// The drivable car: a scene entity with a rigid body whose chassis is a box and whose wheels are four
// spheres, built from a car type and a paint skin. It owns its meshes, sounds and light halos, its health,
// cash, checkpoints and listeners, its horn device and its boost, draws its shadow and halos when the main
// view sees it, and answers the camera's queries. Drivers steer it; mission nodes and spawners make it.
//
// Life: constructed (meshes, sounds, body; not in the scene) -> Spawn registers it and places it (scene add
// makes the horn device, the boost and the halos and puts the physics objects into the world) -> a game
// reset destroys it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"

class kxAudioChannel;
class kxCarBoost;
class kxCarLight;
class kxCarSpecial;
class kxCarType;
class kxCarWeapon;
class kxCollisionBox;
class kxCollisionSphere;
class kxDriver;
class kxMeshInstance;
class kxMeshNode;
class kxParticle;
class kxParticleGroupImpl;
class kxPlayer;
class kxRigidBody;
class kxSkidMarks;
class kxSpeedTrail;

// The taxi mode's cash messages: kxGetCash answers a float; kxGiveCash carries a float amount first.
extern const kxTypeName kxGetCash;
extern const kxTypeName kxGiveCash;

// A passenger's share of its car's damage: the fraction of the car's health and the damage's source (0 for
// none).
extern const kxTypeName kxPassengerDamage;
struct kxPassengerDamagePayload
{
    // Records the message's name the first time, as every payload's constructor does.
    explicit kxPassengerDamagePayload(float fraction = 0.0f, std::int32_t sourceId = 0)
        : fraction(fraction), sourceId(sourceId)
    {
        KX_RECORD_ID_NAME(kxPassengerDamage);
    }

    float fraction = 0.0f;
    std::int32_t sourceId = 0;
};

// The car's network messages. kxCarInit: int32 handle of the car's horn device. kxCarInput: the record
// below. kxCarData: the 68-byte snapshot the host sends every 0.05 s. kxCarSetWeapon: int32 weapon type
// identifier (-1 for none), int32 weapon handle.
extern const kxTypeName kxCarInit;
extern const kxTypeName kxCarInput;
extern const kxTypeName kxCarData;
extern const kxTypeName kxCarSetWeapon;

// What a driver sends its car, 24 bytes.
struct kxCarInputPayload
{
    // Buttons.
    static constexpr std::uint32_t kSpecial1 = 1;
    static constexpr std::uint32_t kSpecial2 = 2;
    static constexpr std::uint32_t kBoost = 4;
    static constexpr std::uint32_t kToggleLights = 8;
    static constexpr std::uint32_t kDirectSteering = 16;

    float throttle = 0.0f;
    float brake = 0.0f;
    // Positive to the left.
    float steer = 0.0f;
    float handbrake = 0.0f;
    std::int32_t gear = 0;
    std::uint32_t buttons = 0;
};
static_assert(sizeof(kxCarInputPayload) == 24);

constexpr std::int32_t kCarDataSize = 68;

// The repair-and-fuel bill taken off a car's cash.
float ComputePenalty(float damageCounter, float fuelUsed);

class kxCar : public kxEntity
{
    KX_DECLARE_TYPE(kxCar)
    KX_DECLARE_HANDLERS(kxCar, kxEntity, kxOn<kxGameReset, &kxEntity::Destroy>,
                        kxOn<kxSceneAdd, &kxCar::OnSceneAdd>, kxOn<kxSceneDel, &kxCar::OnSceneDel>,
                        kxOn<kxCamOrientation, &kxCar::OnCamOrientation>,
                        kxOn<kxOrientation, &kxCar::OnOrientation>, kxOn<kxGetGeometry, &kxCar::OnGetGeometry>,
                        kxOn<kxTargetMessage, &kxCar::OnTarget>, kxOn<kxUpdate, &kxCar::OnUpdate>,
                        kxOn<kxVisTest, &kxCar::OnVisTest>, kxOn<kxRender, &kxCar::OnRender>,
                        kxOn<kxCamModeOverride, &kxCar::OnCamModeOverride>,
                        kxOn<kxCamModeMessage, &kxCar::OnCamMode>,
                        kxOn<kxAddEntityListener, &kxCar::OnAddListener>,
                        kxOn<kxDelEntityListener, &kxCar::OnDelListener>,
                        kxOn<kxGetCheckpoint, &kxCar::OnGetCheckpoint>,
                        kxOn<kxDelCheckpoint, &kxCar::OnDelCheckpoint>,
                        kxOn<kxAddCheckpoint, &kxCar::OnAddCheckpoint>, kxOn<kxGetCash, &kxCar::OnGetCash>,
                        kxOn<kxGiveCash, &kxCar::OnGiveCash>, kxOn<kxDamageMessage, &kxCar::OnDamage>,
                        kxOn<kxExtDamageMessage, &kxCar::OnDamage>, kxOn<kxContact, &kxCar::OnContact>,
                        kxOn<kxCarInit, &kxCar::OnCarInit>, kxOn<kxCarInput, &kxCar::OnCarInput>,
                        kxOn<kxCarData, &kxCar::OnCarData>, kxOn<kxCarSetWeapon, &kxCar::OnSetWeapon>,
                        kxOn<kxMPActionMessage, &kxCar::OnMPAction>)

public:
    // A client takes the car's network messages from the host; the host takes from a peer only the
    // controls of the car that peer's player drives. Everything else from the network is logged and dropped.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    // Node classes of the drawn models.
    enum NodeKind : std::int32_t
    {
        kPlainNode = 0,
        // Wheels 1 to 4.
        kWheelNode = 1,
        kDamageDoor = 5,
        kDamagePanel = 6,
        kPassengerDoor = 7,
    };

    struct Halo
    {
        kxParticle* particle = nullptr;
        kxParticleGroupImpl* group = nullptr;
        // Model space.
        Vec3 position;
    };

    // The skin index is clamped to the type's skins. Unless `silent`, the car makes its sounds.
    kxCar(kxCarType* type, std::int32_t skin, bool silent = false);
    ~kxCar() override;

    // Registers the car in the game's entities under the identifier (a new one for 0) and places it; the
    // velocity is in the car's own frame.
    void Spawn(const Vec3& position, const Quaternion& rotation, const Vec3& velocity, std::int32_t entityId);
    // Teleports the car, its lowest point at the position; the velocity is in the car's own frame.
    void Place(const Vec3& newPosition, const Quaternion& newRotation, const Vec3& velocity);
    // Takes the car out of its entities (scene delete runs); the object stays.
    static void Remove(kxCar* car);
    // Releases the pedals, the wheel and both special buttons and switches the boost off.
    void ResetControls();
    // The driver its player slot names, looked up where the car is registered; null without either.
    kxDriver* GetDriver() const;
    // The old device is detached, the new one attached (told whether it is of the old one's class).
    virtual void SetSpecial(kxCarSpecial* device);
    // The old weapon is disarmed and pooled, the new one armed (told whether it is of the old one's class);
    // the host tells the peers.
    virtual void SetWeapon(kxCarWeapon* newWeapon);

    // Network play (car/CarNetwork.cpp).
    void OnCarInit(void* payload, std::int32_t size, std::int32_t sender);
    void OnCarInput(void* payload, std::int32_t size, std::int32_t sender);
    void OnCarData(void* payload, std::int32_t size, std::int32_t sender);
    void OnSetWeapon(void* payload, std::int32_t size, std::int32_t sender);
    void OnMPAction(void* payload, std::int32_t size, std::int32_t sender);
    // The snapshot of the car as the host sends it; a positive teleport count goes down by one.
    void WriteSnapshot(std::uint8_t (&out)[kCarDataSize]);
    // The host's snapshot to every peer but the one whose player drives the car, unacknowledged.
    void SendSnapshot();
    // The host's snapshot countdown, or a client's smoothing towards the last snapshot.
    void UpdateNetwork(float dt);

    Vec3 GetPosition() const;
    Quaternion GetRotation() const;
    Vec3 GetLinearVelocity() const;
    // A car-local point in the world.
    Vec3 LocalToWorld(const Vec3& point) const;
    kxCollisionBox* GetChassis() const { return chassis.get(); }
    // The chassis box's world-aligned bounds.
    Box GetBoundingBox() const;
    // The body's transform (the drawn frame: no lean without the simulation).
    Matrix4 Transform() const;
    // The model drawn for the current health: the second chassis at 75 % and below, the wreck when dead.
    kxMeshInstance* ChooseModel() const;
    // The shadow's ground corners in wheel order: below each wheel at the chassis box's corner, a little
    // outside it, dropped onto the ground for a wheel in the air, raised by 1.
    void ShadowCorners(Vec3 corners[4]) const;

    // The simulation (car/CarSimulation.cpp). Steering is positive to the left: the wheels turn about the
    // up axis, which takes the car's forward (-z) towards -x.
    // Three of the four wheels touched something within 0.15 s; never for a dead car.
    bool IsGrounded() const;
    // The engine speed the rolling wheels impose in the gear, at least 1000 in gears 1 and -1.
    float RpmForGear(std::int32_t gearIndex) const;
    // The torque curve, interpolated between its samples 500 rpm apart.
    float EngineTorque(float engineRpm) const;
    // The automatic gearbox: the gear of most drive, the current one favoured by the hysteresis.
    std::int32_t ChooseGear(float hysteresis) const;
    // How much of the wheel angle turns the car at this speed: 1 when slow, down to 0.1.
    float SteerFactor(const Vec3& velocity) const;
    // The turn towards a target, from the unit direction from the target to the car: the angle for a
    // target ahead, full lock for one behind.
    float HeadingAngle(const Vec3& fromTarget) const;
    // AI steering; returns the part of the turn full lock cannot give.
    float SteerToward(const Vec3& fromTarget, bool respectBlock);
    // Up again, keeping the heading.
    void PutUpright();
    // The chassis's frame; with lean, tilted by the visual pitch and roll.
    Matrix4 GetTransform(bool lean) const;
    // A wheel's frame: rolled by its spin, the front ones turned by the wheel angle, at its rest place on its
    // suspension; then the parent's frame, or, drawn (`visual`) under the leaned chassis, turned back against
    // the lean with the front wheels turned as far as they steer the car.
    Matrix4 WheelTransform(int wheel, const Matrix4& parent, bool visual) const;
    // The handbrake axis, or 0 once it has been held above half for a second.
    float EffectiveHandbrake() const { return handbrakeHold >= 1.0f ? 0.0f : handbrake; }
    // The gear's ratio; a gear outside the type's ratios reads the nearest one.
    float GearRatio(std::int32_t gearIndex) const;

    // Damage, death and contacts (car/CarDamage.cpp).
    void OnDamage(kxDamagePayload* payload);
    void Killed(const kxDamagePayload& payload);
    void OnContact(kxContactPayload* payload);
    // Some tracked entity is within 2000 of the point, or there are none to ask.
    static bool NearActivity(const Vec3& point);

    void OnSceneAdd();
    void OnSceneDel();
    void OnOrientation(kxOrientationPayload* payload);
    void OnGetGeometry(kxGetGeometryPayload* payload);
    void OnTarget(kxTargetPayload* payload);
    void OnUpdate(const float* dt);
    void OnVisTest(kxVisTestPayload* payload);
    void OnRender(const kxRenderPayload* payload);
    void OnCamOrientation(kxCamOrientationPayload* payload);
    void OnCamModeOverride(std::int32_t* mode);
    void OnCamMode(kxCamMode* payload);
    void OnAddListener(const kxEntityListenerPayload* payload);
    void OnDelListener(const kxEntityListenerPayload* payload);
    void OnGetCheckpoint(kxGetCheckpointPayload* payload);
    void OnDelCheckpoint(const kxEntityIdPayload* payload);
    void OnAddCheckpoint(const kxAddCheckpointPayload* payload);
    void OnGetCash(float* answer);
    void OnGiveCash(void* payload, std::int32_t size, std::int32_t sender);

    // Identity and links.
    kxCarType* carType = nullptr;
    // The slot of whoever drives the car; none for a parked car.
    kxPlayer* playerSlot = nullptr;
    // Drawn at the type's driver seat; owned.
    std::unique_ptr<kxMeshInstance> driverModel;
    // Drawn above other players' cars in a network game.
    std::u16string racerName;
    // The network peer whose player drives the car; 0 when it is driven on this machine.
    std::int32_t ownerPeer = 0;
    // The rush player parameter the car was built for; 0 for none.
    std::int32_t rushParameter = 0;
    std::int32_t skinIndex = 0;

    // The doors and panels of the drawn chassis, in node order; rebuilt when the drawn chassis changes.
    class DamageObject;
    std::vector<std::unique_ptr<DamageObject>> parts;
    // Builds the part records of the model's door and panel nodes.
    void MakeParts(kxMeshInstance& model);

    // Models.
    std::vector<std::unique_ptr<kxMeshInstance>> chassisModels;
    std::vector<std::unique_ptr<kxMeshInstance>> lodModels;
    std::vector<std::unique_ptr<kxMeshInstance>> damageModels;
    std::unique_ptr<kxMeshInstance> wreckModel;
    kxMeshInstance* drawnChassis = nullptr;

    // Inputs.
    float throttle = 0.0f;
    float brake = 0.0f;
    float steer = 0.0f;
    float handbrake = 0.0f;
    std::int32_t gear = 0;
    float handbrakeHold = 0.0f;
    std::uint8_t teleportCount = 0;
    std::uint8_t automaticGears = 1;
    std::uint8_t directSteering = 1;
    std::uint8_t bumpFlag = 1;
    std::uint8_t allowSpot = 0;
    // The headlight projector made at scene add when allowSpot is set; 0 for none.
    std::int32_t spotLightId = 0;
    std::uint8_t plainContacts = 1;
    std::uint8_t inputEnabled = 1;
    std::uint8_t lightsOn = 1;
    // Set for the cars that stand at the city's parking places.
    std::uint8_t parked = 0;
    // While positive, car contacts hold back the drift.
    float driftBlock = 0.0f;
    std::uint8_t aiHold = 0;

    // Engine and steering.
    float rpm = 1000.0f;
    float targetRpm = 0.0f;
    float demand = 0.0f;
    float wheelAngle = 0.0f;
    float driftAngle = 0.0f;
    float steerFactor = 1.0f;
    Vec3 prevLocalVelocity;
    float pitchLean = 0.0f;
    float rollLean = 0.0f;

    // Physics.
    std::unique_ptr<kxCollisionBox> chassis;
    std::unique_ptr<kxCollisionSphere> wheels[4];
    // Car-local wheel centres: the type's rest positions until the suspension moves them.
    Vec3 wheelCentres[4];
    // Seconds since each wheel last touched something.
    float wheelAirTime[4] = {};
    // Up from rest, -1.75 to 0.25.
    float suspension[4] = {};
    float spinAngle[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    float spinSpeed[4] = {};
    Vec3 lastWheelCentre[4];
    std::unique_ptr<kxRigidBody> body;

    // Timers and effects.
    std::uint8_t inWater = 0;
    float waterTime = 0.0f;
    float chassisContactTime = 0.0f;
    // Damage collected in the crash window the cooldown times.
    float frameDamage = 0.0f;
    float crashCooldown = 0.0f;
    std::int32_t sparkBudget = 0;
    float smokeTimer = 0.0f;
    float flipTime = 0.0f;
    float deadTime = 0.0f;
    // Hits push its x; it decays.
    Vec3 jolt;
    Vec3 lastPosition;
    float topSpeed = 0.0f;
    // The level of the last crash sound, 0 to 5; -1 before the first.
    std::int32_t lastCrashLevel = -1;
    float hearMin = 10.0f;
    float hearMax = 250.0f;
    float skidVolume = 0.0f;
    std::vector<kxSpeedTrail*> trails;
    kxSkidMarks* skidMarks[4] = {};
    Vec3 skidPoint[4];
    float skidTimer[4] = {};
    std::uint8_t hidden = 0;
    // Seen by the main camera in its last visibility test.
    std::uint8_t visible = 0;
    float doorCycle = 1.0f;
    float doorCycleTime = 1.0f;
    Vec3 smoothedVelocity;

    // Light halos, one per light record of the type.
    std::vector<Halo> headHalos;
    std::vector<Halo> brakeHalos;
    std::vector<Halo> rearHalos;
    float brakeGlow = 0.0f;

    // Game values.
    float health = 2000.0f;
    float maxHealth = 2000.0f;
    std::uint8_t invulnerable = 0;
    float targetPriority = 0.0f;
    std::int32_t checkpointsPassed = 0;
    // Entity identifiers of the checkpoints still to pass, in order.
    std::vector<std::int32_t> checkpoints;
    float checkpointTime = 0.0f;
    std::int32_t cash = 0;
    float fuel = 60.0f;
    float fuelCapacity = 60.0f;
    float fuelUsed = 0.0f;
    float damageCounter = 0.0f;
    std::vector<std::int32_t> listeners;
    // The passenger slot, which the passenger writes: who rides (0 for none); boarding opens the door and
    // swings it shut over the boarding time (doorCycle from 0, doorCycleTime).
    std::int32_t passengerId = 0;
    // Set when the car dies; the respawns clear it. maxHealth stays as it was.
    std::uint8_t wrecked = 0;
    // Off: a passenger in the car is not drawn.
    std::uint8_t showPassenger = 1;
    void SetPassengerSlot(std::int32_t passenger, float boardingTime)
    {
        passengerId = passenger;
        doorCycle = 0.0f;
        doorCycleTime = boardingTime;
    }

    // Attachments: the horn device is an entity of its own, registered beside the car.
    kxCarSpecial* special = nullptr;
    std::unique_ptr<kxCarBoost> boost;
    kxCarWeapon* weapon = nullptr;

    // Network: the host's countdown to the next snapshot; on a client, what the last snapshot left to
    // smooth away.
    float snapshotTimer = 0.0f;
    Vec3 positionError;
    Quaternion rotationError = IdentityQuaternion;

    // Sounds; engine, second engine, skid, gear.
    kxAudioChannel* sounds[4] = {};
    std::vector<kxAudioChannel*> crashSounds[6];
    std::uint8_t silent = 0;
    // Made when the car first sinks.
    kxAudioChannel* splashSound = nullptr;

private:
    void Simulate(float dt, float handbrakeNow, bool grounded, Vec3& v, const Matrix4& heading);
    // WheelTransform with the wheel's rest place given (each drawn model keeps its own).
    Matrix4 WheelFrame(int wheel, const Vec3& rest, bool visual) const;
    void UpdateWheels(float dt, bool grounded);
    void PlaceParts();
    void UpdateTrails(float speed);
    void UpdateSounds(float dt, float handbrakeNow, bool grounded);
    void PlayCrash();
    void Smoke(float dt, bool smoking);
    // The skid rule: the steering angle sharp for the speed, brakes or handbrake at speed, a throttled drift
    // or a wheelspin.
    bool Skidding(float handbrakeValue, float steerAngle) const;
    void ThrowSparks(const kxContactPayload& contact);
    void MarkSkid(int wheel, const kxContactPayload& contact);
    void EndSkid(int wheel);
    void MakeModels();
    void MakeBody();
    void MakeSounds();
    void MakeHalos(std::vector<Halo>& halos, const std::vector<Vec3>& points, std::int32_t group);
    void ReleaseHalos(std::vector<Halo>& halos);
    void UpdateHalos(float dt);
    void PlaceHalos(const Matrix4& transform);
    // Moves the projector to the headlights and switches it with the lights and the intact chassis.
    void PlaceSpotLight();
    void AddShadow();
    void ClassifyNodes(kxMeshInstance& model);
    void DrawNameTag(const kxRenderPayload& payload);
    void TellDriver(const kxTypeName& message, std::int32_t checkpointId);
    // The main camera sits inside this car (its in-car view follows the car or its slot).
    bool SeenFromInside() const;

    // Where a car without a body was placed.
    Vec3 placedPosition;
    Quaternion placedRotation = IdentityQuaternion;
    Vec3 placedVelocity;
    // The models whose nodes have been classified, with each node's kind.
    struct NodeClasses
    {
        const kxMeshInstance* model = nullptr;
        std::vector<std::int32_t> kinds;
        // Wheel nodes: the wheel's index (0 to 3) and the node's place as loaded; -1 for other nodes.
        std::vector<std::int32_t> wheel;
        std::vector<Vec3> rest;
    };
    std::vector<NodeClasses> nodeKinds;
};
