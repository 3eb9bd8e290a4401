#pragma once
// Joints between rigid bodies. The physics world keeps a pool of contact records (kxContactJoint), one per
// contact joint of the current step; the hinge joint holds wheels and doors on their bodies.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/maths/Maths.h"

class kxCollisionGeom;
class kxMessageHandler;
class kxPhysicsWorld;
class kxRigidBody;
struct dJointFeedback;
struct dxJoint;

class kxJoint
{
public:
    enum Flags : std::uint8_t
    {
        kAttached = 1,
    };

    kxJoint();
    // Destroys the ODE joint unless a joint group owns it.
    virtual ~kxJoint();
    kxJoint(const kxJoint&) = delete;
    kxJoint& operator=(const kxJoint&) = delete;

    // Stores the bodies; an attached joint is reattached at once.
    virtual void SetBodies(kxRigidBody* first, kxRigidBody* second);
    // Attaches the stored bodies the first time only.
    void Attach();

    kxRigidBody* GetFirstBody() const { return firstBody; }
    kxRigidBody* GetSecondBody() const { return secondBody; }
    kxCollisionGeom* GetGeom() const { return firstGeom; }
    dxJoint* OdeJoint() const { return joint; }

    dxJoint* joint = nullptr;
    // The owners told about this contact's forces after the step (contact records only).
    std::vector<kxMessageHandler*> receivers;
    // Where ODE writes the joint's forces; made the first time a record needs it and reused after.
    std::unique_ptr<dJointFeedback> feedback;
    kxRigidBody* firstBody = nullptr;
    kxRigidBody* secondBody = nullptr;
    kxCollisionGeom* firstGeom = nullptr;
    kxCollisionGeom* otherGeom = nullptr;
    std::uint8_t flags = 0;

protected:
    void AttachNow();
};

// A record of the world's contact pool; its ODE joint belongs to the world's joint group.
class kxContactJoint : public kxJoint
{
public:
    kxContactJoint();
    ~kxContactJoint() override;
};

struct kxJointLimits
{
    bool enabled;
    float low;
    float high;
};

class kxHingeJoint : public kxJoint
{
public:
    explicit kxHingeJoint(kxPhysicsWorld* world);
    ~kxHingeJoint() override;

    void SetAnchor(const Vec3& anchor);
    void SetAxis(float x, float y, float z);
    // A hinge has one axis; the second is ignored.
    void SetAxis2(float x, float y, float z);
    // Without limits both stops go to the largest float.
    void SetLimits(const kxJointLimits& limits);
};
