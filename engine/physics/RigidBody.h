#pragma once
// Rigid bodies: the engine's handle on one ODE body of a physics world, in the engine's float types (ODE
// runs in doubles; quaternions are (x, y, z, w) here). ODE's mass record always keeps its centre at the
// body's origin: the centre of mass an owner sets is kept here, and masses or inertias ODE would reject
// are refused with a log line, leaving the body as it was.
#include <cstdint>

#include "engine/maths/Maths.h"

class kxCollisionGeom;
class kxPhysicsWorld;
struct dxBody;

class kxRigidBody
{
public:
    enum Flags : std::int32_t
    {
        // The world's snapshot repair and sleeping apply to this body.
        kWatched = 1,
    };

    // A new body starts disabled: it sleeps until something wakes it or its owner enables it.
    explicit kxRigidBody(kxPhysicsWorld* world);
    virtual ~kxRigidBody();
    kxRigidBody(const kxRigidBody&) = delete;
    kxRigidBody& operator=(const kxRigidBody&) = delete;

    virtual void SetGeometry(kxCollisionGeom* newGeometry);
    virtual kxCollisionGeom* GetGeometry() const;
    virtual void SetLinearVelocity(const Vec3& velocity);
    // The velocity of a point given in the body's frame.
    virtual Vec3 GetPointVelocity(const Vec3& point) const;
    virtual Vec3 GetLinearVelocity() const;
    virtual void SetAngularVelocity(const Vec3& velocity);
    virtual Vec3 GetAngularVelocity() const;
    virtual void SetPosition(const Vec3& position);
    virtual Vec3 GetPosition();
    virtual void SetRotation(const Quaternion& rotation);
    virtual Quaternion GetRotation() const;
    virtual Matrix4& GetTransform(Matrix4& out);
    // Rows 0 to 2 from the rotation; row 3 of `out` is left as it was.
    virtual Matrix4& GetRotationMatrix(Matrix4& out) const;
    virtual void SetTransform(const Matrix4& matrix);
    virtual void SetRotationMatrix(const Matrix4& matrix);
    // Changes only the total mass; the inertia is not rescaled.
    virtual bool SetMass(float mass);
    virtual float GetMass() const;
    virtual void SetCentreOfMass(const Vec3& centre);
    virtual Vec3 GetCentreOfMass() const;
    // Box inertia of the current mass; returns the squared full lengths.
    virtual Vec3 SetBoxInertia(const Vec3& halfExtents);
    virtual float SetSphereInertia(float radius);
    // Diagonal = mass × k / 12.
    virtual bool SetInertia(const Vec3& k);
    virtual void AddTorque(const Vec3& torque);
    virtual void AddRelTorque(const Vec3& torque);
    virtual void AddForceAtPos(const Vec3& force, const Vec3& position);
    virtual void AddForce(const Vec3& force);
    // Force in the body's frame, position in the world's.
    virtual void AddRelForceAtPos(const Vec3& force, const Vec3& position);
    virtual void AddRelForce(const Vec3& force);
    virtual void Enable();
    virtual void Disable();
    virtual bool IsEnabled() const;
    virtual bool IsSimulated() const;
    virtual void EnableGravity();
    virtual void DisableGravity();
    // True when a joint other than a contact joins the two bodies.
    virtual bool IsConnectedTo(const kxRigidBody* other) const;

    dxBody* OdeBody() const { return body; }
    kxPhysicsWorld* GetWorld() const { return world; }
    // The world is going away before this body: forget it and the ODE body it owns.
    void DetachFromWorld();

    std::int32_t flags = 0;

protected:
    // Writes the diagonal of the inertia when the result is one ODE accepts.
    bool SetInertiaDiagonal(float i00, float i11, float i22, const char* operation);

    kxCollisionGeom* geometry = nullptr;
    kxPhysicsWorld* world = nullptr;
    dxBody* body = nullptr;
    Vec3 centreOfMass;
};

// A body whose owner works with a reference point that is not the centre of mass: `offset` is the centre
// of mass measured from the reference point in the body's own frame.
class kxOffsetRigidBody : public kxRigidBody
{
public:
    explicit kxOffsetRigidBody(kxPhysicsWorld* world);

    void SetPosition(const Vec3& position) override;
    Vec3 GetPosition() override;
    Matrix4& GetTransform(Matrix4& out) override;
    // The translation row goes to the body unchanged: the offset is not applied.
    void SetTransform(const Matrix4& matrix) override;

    Vec3 referencePoint;
    Vec3 offset;
};
