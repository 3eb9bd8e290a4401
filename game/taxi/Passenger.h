#pragma once
// kxPassenger: a taxi fare on foot. Built by a create-passenger node from a pedestrian folder, it waves at
// its pickup point under a turning coin, walks round to the door of the nearest free player car that has
// slowed down, rides to its drop-off and pays a fare that falls with the ride time and its unhappiness. On
// the way it may be stolen by another car, give up, run out of time, be knocked over or thrown out; each of
// these fires one of its twelve event records (a caption, a line, a voice, the taxi-event nodes), and the
// drop-off's delivery or failure links when a record names no nodes.
//
// Life: waiting (active, on foot) -> getting in -> riding -> [another car] -> getting out (no longer
// active) -> on foot, finished -> deleted 3 s after it was last seen. A game reset deletes it at once.
//
// Where a network game runs, the decisions (boarding, switching, leaving) are taken only where the mission
// runs and reach every machine as forwarded messages; the host also sends the fallen passenger's place.
//
// The body side (Passenger.cpp: behaviour; PassengerBody.cpp: body, ragdoll, drawing, HUD): the skinned
// figure at scale 1.61 with four animations, a collision box that stands on the ground and is pushed by
// cars, and a ragdoll of one rigid body per bone, hinged by the character description's limits, that takes
// over for 3 s when a car knocks it over.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/taxi/TaxiMessages.h"

class kxAnimation;
class kxCar;
class kxCollisionBox;
class kxHingeJoint;
class kxMeshInstance;
class kxRigidBody;
class kxSkeleton;
class kxTexture;
struct kxBone;
struct kxPassengerDamagePayload;

// The figure is drawn and collided at this scale.
constexpr float kPassengerScale = 1.61f;

class kxPassenger : public kxEntity
{
    KX_DECLARE_TYPE(kxPassenger)
    KX_DECLARE_HANDLERS(kxPassenger, kxEntity, kxOn<kxSceneAdd, &kxPassenger::OnSceneAdd>,
                        kxOn<kxSceneDel, &kxPassenger::OnSceneDel>, kxOn<kxGameReset, &kxEntity::Destroy>,
                        kxOn<kxUpdate, &kxPassenger::OnUpdate>, kxOn<kxPassengerEnter, &kxPassenger::OnEnter>,
                        kxOn<kxPassengerSwitch, &kxPassenger::OnSwitch>,
                        kxOn<kxPassengerLeave, &kxPassenger::OnLeave>,
                        kxOn<kxPassengerDamage, &kxPassenger::OnPassengerDamage>,
                        kxOn<kxKickMessage, &kxPassenger::OnKick>, kxOn<kxDamageMessage, &kxPassenger::OnDamage>,
                        kxOn<kxPassengerData, &kxPassenger::OnPassengerData>,
                        kxOn<kxPassengerAIData, &kxPassenger::OnAIData>,
                        kxOn<kxOrientation, &kxPassenger::OnOrientation>,
                        kxOn<kxVisTest, &kxPassenger::OnVisTest>, kxOn<kxRender, &kxPassenger::OnRender>,
                        kxOn<kxContact, &kxPassenger::OnContact>,
                        kxOn<kxPassengerUpdate, &kxPassenger::OnPassengerUpdate>)

public:
    enum Animation : std::int32_t
    {
        kWave = 0,
        kWalk = 1,
        kGetIn = 2,
        kGetOut = 3,
        kAnimationCount = 4,
    };

    enum Boarding : std::int32_t
    {
        kGettingOut = -1,
        kStill = 0,
        kGettingIn = 1,
    };

    // One rigid body per bone; a bone with a box also has a collision box on its body.
    struct Limb
    {
        Limb();
        ~Limb();
        Limb(Limb&&) noexcept;
        Limb& operator=(Limb&&) noexcept;

        const kxBone* bone = nullptr;
        // Index of the parent bone's limb; -1 for a root.
        std::int32_t parent = -1;
        std::unique_ptr<kxCollisionBox> geometry;
        std::unique_ptr<kxRigidBody> body;
        std::unique_ptr<kxHingeJoint> joint;
        // The bone's rest segment frame (rotation and the point the body sits at), in the figure's space.
        Matrix4 restFrame;
        Vec3 lastPosition;
        Quaternion lastOrientation = IdentityQuaternion;
        bool collide = true;
    };

    // Squared where they are compared squared; speeds in units per second.
    static constexpr float kSlowSpeedSquared = 2500.0f;
    static constexpr float kWalkReachSquared = 22500.0f;
    static constexpr float kWalkSpeed = 30.0f;
    static constexpr float kBoardDistanceSquared = 10.0f;
    static constexpr float kCrawlSpeedSquared = 19290.123f;
    static constexpr float kStopSpeedSquared = 771.60486f;
    static constexpr float kArrivalDistance = 100.0f;
    static constexpr float kSwitchDistanceSquared = 40000.0f;
    static constexpr float kNearCameraSquared = 9000000.0f;
    static constexpr float kFallTime = 3.0f;
    static constexpr float kSyncWindow = 10.0f;
    static constexpr float kSyncInterval = 0.25f;

    // Loads the figure of the folder ("Pedestrians\<type>") in the skin the seed picks, its collision box,
    // ragdoll (with the character description's limits), coin, HUD pictures and fall sounds. Not yet in the
    // scene: the creating node registers it.
    kxPassenger(const std::u16string& folder, std::int32_t skinSeed);
    ~kxPassenger() override;

    // Puts the bottom of the collision box at the point.
    void SetPosition(const Vec3& point);
    void SetOrientation(const Quaternion& rotation);

    void OnSceneAdd();
    void OnSceneDel();
    void OnUpdate(const float* dt);
    void OnEnter(void* payload, std::int32_t size, std::int32_t sender);
    void OnSwitch(void* payload, std::int32_t size, std::int32_t sender);
    void OnLeave(void* payload, std::int32_t size, std::int32_t sender);
    void OnPassengerDamage(const kxPassengerDamagePayload* payload);
    void OnKick();
    void OnDamage(const kxDamagePayload* payload);
    void OnPassengerData(kxPassengerDataPayload* payload);
    void OnAIData(kxPassengerAIDataPayload* payload);
    void OnOrientation(kxOrientationPayload* payload);
    void OnVisTest(kxVisTestPayload* payload);
    void OnRender(const kxRenderPayload* payload);
    // Whether the body is drawn: on foot, and on its way into or out of a car; not while it sits in one.
    bool BodyShown() const;
    void OnContact(kxContactPayload* payload);
    void OnPassengerUpdate(void* payload, std::int32_t size, std::int32_t sender);

    // Forwarded messages come from the host alone, at their size; a client never decides for the host.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    // The fare's rules, from the ride time, the limits and the happiness.
    float TimeFactor() const;
    float Satisfaction() const;
    // What the HUD shows while riding.
    float FareEstimate() const;
    float FarePaid() const;
    // 0 good, 1 average, 2 bad.
    std::int32_t DeliveryGrade() const;

    // The behaviour of one update after the body's steps; split out for the tests.
    void UpdateBehaviour(float dt);
    // The decision when the ride goes wrong: leave out of time, move to a free car close by, give up, or
    // (a computer taxi in single player) carry on a little happier.
    void DecideLeaveOrSwitch();
    // The car the passenger would walk to: the nearest candidate of the player list, a slow one before a
    // fast one; 0 for none. `needFuel`: only cars with fuel left count.
    std::int32_t BestCar(bool needFuel, float& bestDistanceSquared) const;
    // The caption, line, voice and nodes of the record; whether it named any nodes.
    bool FireEventRecord(const PassengerEventRecord& record, bool skipVoice, bool showCaption);
    // Record `kind`, falling back to the failure record's nodes.
    void Fire(std::int32_t kind);
    void LeaveCar();

    kxCar* Car() const;
    kxCar* LocalCar() const;
    std::int32_t LocalCarId() const;

    // Behaviour.
    bool active = true;
    bool inView = false;
    Vec3 velocity;
    // The figure's origin: the collision box's frame.
    Vec3 position;
    Quaternion orientation = IdentityQuaternion;
    float boardingProgress = 0.0f;
    std::int32_t boardingState = kStill;
    float slowTimer = 0.0f;
    float unseenTimer = 0.0f;
    float fallTimeLeft = 0.0f;
    bool kicked = false;
    std::int32_t destination = 0;
    float startingHappiness = 2.0f;
    float happinessScale = 1.0f;
    float minTime = 60.0f;
    float maxTime = 90.0f;
    float minFare = 100.0f;
    float maxFare = 150.0f;
    std::array<PassengerEventRecord, kPassengerEventCount> records;
    PassengerEventRecord deliveryRecord;
    PassengerEventRecord failureRecord;
    float rideTime = 0.0f;
    float happiness = 2.0f;
    std::int32_t car = 0;

    // Body.
    std::u16string folderPath;
    std::int32_t skinIndex = 0;
    bool nearCamera = false;
    // "hud1.KXT", "hud2.KXT", "Passenger.KXT", "Passenger2.KXT".
    kxTexture* hudTextures[4] = {};
    std::vector<std::u16string> fallSounds;
    kxDecal shadow;
    std::vector<Limb> limbs;
    float syncTimeLeft = 0.0f;
    float syncAccumulator = 0.0f;
    std::unique_ptr<kxMeshInstance> moneyModel;
    Quaternion moneyOrientation = IdentityQuaternion;
    std::unique_ptr<kxMeshInstance> body;
    std::unique_ptr<kxSkeleton> skeleton;
    std::unique_ptr<kxCollisionBox> box;
    // The figure's box in its own space (unscaled): the collision box is placed and sized by it.
    Vec3 boxCentre;
    Vec3 boxHalfExtents;
    // Where the collision box's frame is; the box's centre sits at its offset from there.
    Vec3 boxFrame;
    Quaternion boxRotation = IdentityQuaternion;
    std::array<std::unique_ptr<kxAnimation>, kAnimationCount> animations;

private:
    void BuildRagdoll();
    void PlaceBox();
    void PlayAnimation(Animation which, bool looping);
    float AnimationLength(Animation which) const;
    void UpdateBody(float dt);
    void SyncLimbs(float dt);
    // A placement of the figure at its position and orientation, scaled.
    Matrix4 FigureMatrix() const;
    void KnockDown();
    void PlayFallSound();
    void WalkToCar(kxCar& target, float dt);
    void Ride(kxCar& carrying, float dt);
    void Board(std::int32_t newCar);
    void PlayerDelivery();
    void EnemyDelivery();
    void SetCaption(const std::u16string& text, bool deliveryFont);
    void DrawHud(const kxRenderPayload& payload);
};

// The shadow decal type the passengers share ("kxDecal_Mod.KXS" with "PedShadow.KXT").
kxDecalType& PassengerShadowType();
