/*
 * Joints hold the engine's two bodies and hand them to ODE only once attached: Attach sets the
 * flag and passes on the stored pair, and from then on SetBodies passes each new pair at once. A
 * hinge gets its ODE joint in its constructor; a contact record starts without one, and attaching
 * then does nothing.
 */
#include "engine/physics/Joint.h"

#include <cfloat>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/OdeBridge.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

kxJoint::kxJoint() = default;

kxJoint::~kxJoint()
{
    // A joint of a joint group is left to the group.
    if (joint != nullptr)
    {
        dJointDestroy(joint);
    }
}

void kxJoint::SetBodies(kxRigidBody* first, kxRigidBody* second)
{
    firstBody = first;
    secondBody = second;
    if (flags & kAttached)
    {
        AttachNow();
    }
}

void kxJoint::Attach()
{
    if (!(flags & kAttached))
    {
        flags |= kAttached;
        AttachNow();
    }
}

void kxJoint::AttachNow()
{
    if (joint == nullptr)
    {
        return;
    }
    dBodyID first = firstBody != nullptr ? firstBody->OdeBody() : nullptr;
    dBodyID second = secondBody != nullptr ? secondBody->OdeBody() : nullptr;
    if (first != nullptr && first == second)
    {
        // ODE aborts on a joint from a body to itself.
        LogMessage(gLog, "kxJoint: a joint cannot hold a body to itself; not attached");
        // The flag stays set, so a later SetBodies with two different bodies still attaches.
        return;
    }
    // A null body stands for the static environment.
    dJointAttach(joint, first, second);
}

kxContactJoint::kxContactJoint() = default;

kxContactJoint::~kxContactJoint() = default;

kxHingeJoint::kxHingeJoint(kxPhysicsWorld* world)
{
    joint = dJointCreateHinge(world->OdeWorld(), nullptr);
    dJointSetData(joint, this);
}

kxHingeJoint::~kxHingeJoint() = default;

void kxHingeJoint::SetAnchor(const Vec3& anchor)
{
    // ODE stores the anchor relative to the attached bodies, so attach the hinge before placing
    // it.
    dJointSetHingeAnchor(joint, anchor.x, anchor.y, anchor.z);
}

void kxHingeJoint::SetAxis(float x, float y, float z)
{
    // ODE normalises the axis and aborts on one it cannot.
    const float lengthSquared = x * x + y * y + z * z;
    // The negated test also catches NaN; the second catches overflow, as x = 1e20 squares to
    // infinity in a float.
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared))
    {
        LogMessage(gLog, "kxHingeJoint: axis %f, %f, %f refused", static_cast<double>(x), static_cast<double>(y),
                   static_cast<double>(z));
        return;
    }
    dJointSetHingeAxis(joint, x, y, z);
}

void kxHingeJoint::SetAxis2(float, float, float)
{
}

void kxHingeJoint::SetLimits(const kxJointLimits& limits)
{
    // ODE ignores hinge stops beyond pi either way, so these extremes leave the hinge free.
    dJointSetHingeParam(joint, dParamLoStop, limits.enabled ? limits.low : -FLT_MAX);
    dJointSetHingeParam(joint, dParamHiStop, limits.enabled ? limits.high : FLT_MAX);
}
