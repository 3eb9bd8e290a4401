#pragma once
// What a pickup needs of the world object that shows it: the object belongs to the city (the session) and
// the pickup to the vehicles, which sit below the session, so the pickup reaches its object through this.
#include "engine/maths/Maths.h"

class kxPickupObject
{
public:
    virtual Vec3 GetPosition() = 0;
    virtual Quaternion GetRotation() = 0;
    virtual void SetPosition(const Vec3& position) = 0;
    virtual void SetRotation(const Quaternion& rotation) = 0;
    // The drawn transform and world box from the stored position and rotation.
    virtual void RebuildTransform() = 0;
    // Never drawn and never colliding while set.
    virtual void SetHidden(bool hidden) = 0;
    // Not drawn while the local player is on foot.
    virtual void SetHiddenOnFoot(bool hidden) = 0;
    // The model's box in the object's own frame.
    virtual Box ModelBox() const = 0;

protected:
    ~kxPickupObject() = default;
};
