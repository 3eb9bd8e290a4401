#pragma once
// kxSmartPed, the base of every pedestrian: a scene entity with a collision box, a skinned body driven by a
// skeleton, a shadow, health, a small animation state machine, walking along the city's pedestrian graph,
// gravity while it runs free or dies, reactions to damage (hit animation, blood, fire) and an occlusion
// query that lets hidden pedestrians skip their posing. Derived classes add behaviour through the virtual
// operations and further messages.
//
// Positions come in three heights: the logical position P (what the box's position operations take and
// give), the box centre B = P + (0, (cy + 10) s, 0) and the draw origin D = P + (0, 10 s, 0), with cy the
// type's box centre height and s the pedestrian scale.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Video.h"
#include "game/common/GameMessages.h"
#include "game/effects/marks/DecalRenderer.h"

struct kxBone;
class kxFire;
class kxMeshInstance;
class kxPedType;
class kxSkeleton;
struct kxPedPathNode;

// A record of a ground contact: the contact's plane and how deep the body sank into it.
struct kxFloorContact
{
    Vec3 normal;
    float distance = 0.0f;
    float depth = 0.0f;
};

// The rotation of a pedestrian facing along the direction, upright.
Quaternion FacingRotation(const Vec3& direction);
// Adds the contact to the list unless one with a matching normal (each component within `tolerance`) and a
// plane distance within 1 is there, which then keeps the larger depth. True for a new record.
bool RecordFloorContact(std::vector<kxFloorContact>& contacts, const Vec3& position, const Vec3& normal,
                        float depth, float tolerance);
// The shadow decal type of the pedestrians or the character ("kxDecal_Mod.KXS", "PedShadow.KXT"),
// registered with the decal renderer once.
void PrepareShadowType(kxDecalType& type);
// A 20 by 20 square at `centre` queued with its type.
void QueueShadow(kxDecal& shadow, const Vec3& centre);
// Blood particles at the point from the budget (amount x 2, one per whole unit).
void EmitBlood(float& budget, float amount, const Vec3& point);

class kxSmartPed : public kxEntity, public kxOcclusionQuery
{
    KX_DECLARE_TYPE(kxSmartPed)
    KX_DECLARE_HANDLERS(kxSmartPed, kxEntity, kxOn<kxGameReset, &kxSmartPed::OnGameReset>,
                        kxOn<kxSceneAdd, &kxSmartPed::OnSceneAdd>, kxOn<kxSceneDel, &kxSmartPed::OnSceneDel>,
                        kxOn<kxUpdate, &kxSmartPed::OnUpdate>, kxOn<kxVisTest, &kxSmartPed::OnVisTest>,
                        kxOn<kxRender, &kxSmartPed::OnRender>, kxOn<kxContact, &kxSmartPed::OnContact>,
                        kxOn<kxDamageMessage, &kxSmartPed::OnDamage>,
                        kxOn<kxExtDamageMessage, &kxSmartPed::OnExtDamage>)

public:
    enum State : std::int32_t
    {
        kIdle = 0,
        kWalk = 1,
        kRun = 2,
        kStandShoot = 3,
        kWalkShoot = 4,
        kRunShoot = 5,
        kStrafeShoot = 6,
        kDead = 7,
        // Praying (frightened street pedestrians, script pedestrians told to) and the hookers' show.
        kPray = 8,
        kShow = 9,
        // After Load, before the scene add: the praying state's number, without its animation.
        kLoaded = kPray,
    };

    // Category bits of what a dying pedestrian leaves behind, which the others take fright at.
    static constexpr std::uint32_t kFrightCategory = 0x2010;
    static constexpr float kGravity = 275.0f;

    // The box converts between P and the box centre.
    class Box : public kxCollisionBox
    {
    public:
        Box() : kxCollisionBox(Vec3{1.0f, 1.0f, 1.0f}) {}
        void SetPosition(const Vec3& position) override;
        Vec3 GetPosition() const override;

        float raise = 0.0f;
    };

    struct GunPoint
    {
        kxBone* bone = nullptr;
        Vec3 position;
        Vec3 direction;
        // 0 gun, 1 pistol, 2 bazooka.
        std::int32_t kind = 0;
        std::uint8_t fire = 0;
        float timer = 0.0f;
    };

    struct LimbSphere
    {
        kxBone* bone = nullptr;
        Vec3 offset;
        std::unique_ptr<kxCollisionSphere> sphere;
    };

    kxSmartPed();
    ~kxSmartPed() override;

    void OnResult(bool noPixelPassed) override { occluded = noPixelPassed; }

    // Takes the type's body, animations and limbs; the skin index is clamped to the skins found.
    virtual void Load(kxPedType* pedType, std::int32_t skin);
    virtual void OnGameReset();
    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    // Setting the state already held does nothing.
    virtual void SetAnimState(std::int32_t newState);
    virtual void GetTargets(float dt, Vec3& moveTarget, Vec3& lookTarget);
    virtual float GetSpeed() const;
    virtual void OnFloorContact(const Vec3& /*normal*/, float /*distance*/) {}
    virtual void OnUpdate(const float* dt);
    virtual void OnVisTest(kxVisTestPayload* payload);
    virtual void OnRender(const kxRenderPayload* payload);
    virtual void OnContact(kxContactPayload* payload);
    virtual void OnDamage(kxDamagePayload* payload);
    virtual void OnExtDamage(kxExtDamagePayload* payload);

    // `alreadyDead`: the body lies still at once and leaves no fright detector or sound.
    void Kill(bool alreadyDead);
    void EnableGravity();
    void DisableGravity();
    Vec3 GetDrawOrigin();
    Vec3 GetPosition() const { return box.GetPosition(); }
    Quaternion GetRotation() const { return box.GetRotation(); }

    Box box;
    kxDecal shadow;
    kxPedType* type = nullptr;
    std::unique_ptr<kxMeshInstance> model;
    std::unique_ptr<kxSkeleton> skeleton;
    std::vector<GunPoint> gunPoints;
    std::vector<LimbSphere> limbs;
    std::vector<std::int32_t> struckEntities;
    std::uint8_t attacking = 0;
    float attackTimer = 0.0f;
    std::int32_t strikeTag = 0;
    float health = 0.0f;
    float maxHealth = 25.0f;
    kxPedPathNode* previousNode = nullptr;
    kxPedPathNode* nextNode = nullptr;
    float lateralOffset = 0.0f;
    std::int32_t targetId = 0;
    float sightTimer = 0.0f;
    std::uint8_t engaged = 0;
    float reachFactor = 1.0f;
    Vec3 velocity;
    std::int32_t state = kLoaded;
    std::uint8_t alwaysAnimate = 0;
    std::uint8_t falling = 0;
    float fallSpeed = 0.0f;
    std::vector<kxFloorContact> floorContacts;
    float bloodBudget = 0.0f;
    kxFire* fire = nullptr;
    bool occluded = false;

    // Rate-limits the screams, hits, deaths and prayers of all pedestrians together; counted down once
    // per frame.
    static inline float SoundTimer = 0.0f;
    // The blood ray, shared by all pedestrians.
    static kxCollisionRay* BloodRay();

protected:
    // A random sound of the list at P, when the shared timer allows one; the timer then waits 0.1 s to
    // `longest`.
    void PlayPedSound(const std::vector<std::u16string>& sounds, float longest = 0.5f);
    // Limb strikes and the blood ray's hits.
    bool HandleLimbContact(kxContactPayload* payload);
    void PlaceBloodDecals(const kxContactPayload& payload);
};
