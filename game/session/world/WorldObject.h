#pragma once
// The placed things of the city, drawn from the world's models. A kxWorldObject never moves: buildings,
// roads, street furniture. A kxDynamicObject adds a collision box and can be knocked over: it rests
// without a physics body until something qualifying hits it, then borrows a body from a shared pool,
// tumbles and comes to rest, and goes back to its place from the world file once the camera has gone far
// enough away. Both answer the visibility messages and file their visible subsets into the batches of the
// view being culled.
#include <cstdint>
#include <string>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameMessages.h"
#include "game/common/OcclusionMessages.h"
#include "game/common/PickupObject.h"

class kxObjectExtension;
class kxOffsetRigidBody;
struct kxWorldModel;

class kxWorldObject : public kxEntity
{
    KX_DECLARE_TYPE(kxWorldObject)
    KX_DECLARE_HANDLERS(kxWorldObject, kxEntity, kxOn<kxOcclusionData, &kxWorldObject::OnOcclusionData>,
                        kxOn<kxVisTest, &kxWorldObject::OnVisTest>,
                        kxOn<kxOcclusionRender, &kxWorldObject::OnOcclusionRender>)

public:
    kxWorldObject() = default;

    virtual void OnOcclusionData(kxOcclusionDataPayload* payload);
    virtual void OnVisTest(kxVisTestPayload* payload);
    virtual void OnOcclusionRender(kxOcclusionRenderPayload* payload);
    // The stored pose; setting it leaves the transform and world box as they are.
    virtual Vec3 GetPosition();
    virtual Quaternion GetRotation();
    virtual void SetPosition(const Vec3& newPosition);
    virtual void SetRotation(const Quaternion& newRotation);

    // The transform from the stored pose, and the model's box under it.
    void RebuildTransform();

    std::u16string name;
    // Not owned.
    kxWorldModel* model = nullptr;
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    Matrix4 transform = IdentityMatrix;
    Box worldBox;
    // Never visible, never drawn as an occluder and (dynamic objects) never colliding.
    bool hidden = false;
    // Not visible while the local player is on foot (a pickup's object).
    bool hiddenOnFoot = false;
    // Set while a moved dynamic object is out of the camera's range.
    bool farHidden = false;
    std::int32_t storedWords[2] = {};

protected:
    // Files every subset that has a material into the current batch list.
    void FileSubsets();
    // Draws the model's chunk subsets with their "OcclusionTest" style.
    void DrawOcclusion(const kxOcclusionRenderPayload& payload);
};

class kxDynamicObject : public kxWorldObject, public kxPickupObject
{
    KX_DECLARE_TYPE(kxDynamicObject)
    KX_DECLARE_HANDLERS(kxDynamicObject, kxWorldObject, kxOn<kxGameReset, &kxDynamicObject::OnGameReset>,
                        kxOn<kxOcclusionData, &kxDynamicObject::OnOcclusionData>,
                        kxOn<kxVisTest, &kxDynamicObject::OnVisTest>,
                        kxOn<kxOcclusionRender, &kxDynamicObject::OnOcclusionRender>,
                        kxOn<kxCollisionCull, &kxDynamicObject::OnCollisionCull>,
                        kxOn<kxCollision, &kxDynamicObject::OnCollision>,
                        kxOn<kxContact, &kxDynamicObject::OnContact>)

public:
    enum BodyKind : std::int32_t
    {
        kResting = 0,
        kPushable = 1,
        // Pushed, but not pushed on into the city's collision mesh.
        kPushableLoose = 2,
        kPassable = 3,
        kWater = 4,
    };

    // How far the world objects' activations may set neighbours moving within one step.
    static constexpr int kMaxNestedActivations = 3;

    kxDynamicObject();
    // The collision box goes with the object; a body it holds and its extensions do not.
    ~kxDynamicObject() override;

    void OnOcclusionData(kxOcclusionDataPayload* payload) override;
    void OnVisTest(kxVisTestPayload* payload) override;
    void OnOcclusionRender(kxOcclusionRenderPayload* payload) override;
    // The body's pose while the object has one.
    Vec3 GetPosition() override;
    Quaternion GetRotation() override;
    void SetPosition(const Vec3& newPosition) override;
    void SetRotation(const Quaternion& newRotation) override;
    void RebuildTransform() override { kxWorldObject::RebuildTransform(); }
    void SetHidden(bool value) override { hidden = value; }
    void SetHiddenOnFoot(bool value) override { hiddenOnFoot = value; }
    Box ModelBox() const override;

    // Reset to rest: the body back to the pool, the object at its place from the world file.
    void OnGameReset();
    void OnCollisionCull(kxCollisionCullPayload* payload);
    void OnContact(kxContactPayload* payload);
    void OnCollision(kxCollisionPayload* payload);

    // Chains an extension; shared extensions stay last (see kxObjectExtension).
    void AddExtension(kxObjectExtension* extension);
    // One step of an object in the active list; false once it is back at rest and leaves the list.
    bool UpdateActive(float dt);
    // The collision box at the model's box centre under the transform.
    void PlaceCollisionBox();

    kxCollisionBox collisionBox{Vec3{1.0f, 1.0f, 1.0f}};
    // Borrowed from the body pool while active.
    kxOffsetRigidBody* body = nullptr;
    std::int32_t bodyKind = kResting;
    kxObjectExtension* extensions = nullptr;
    // Seconds spent nearly still while active.
    float restTimer = 0.0f;
    // A light's decal lies on the ground below: the visibility box reaches down and out to it.
    bool groundLight = false;
    // Drawn only with vertex shaders in hardware and detail on; cars drive through it.
    bool passThrough = false;
    // Running time since a passable object was first hit; 0 when never hit.
    float passiveTimer = 0.0f;

private:
    void Activate();
    void ReturnBody();
};

// The dynamic objects that hold or held a body since they were last reset, and the bodies given back.
extern std::vector<kxDynamicObject*> ActiveDynamicObjects;
extern std::vector<kxOffsetRigidBody*> DynamicBodyPool;
// Nesting of activations within the current collision.
extern int NestedActivations;
