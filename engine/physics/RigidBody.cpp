#include "engine/physics/RigidBody.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/OdeBridge.h"
#include "engine/physics/PhysicsWorld.h"

namespace
{

// 1/12 as the float the inertia formulas use.
constexpr float kTwelfth = 0.083333336f;

dMass ReadMass(dBodyID body)
{
    dMass mass;
    dMassSetZero(&mass);
    dBodyGetMass(body, &mass);
    return mass;
}

} // namespace

kxRigidBody::kxRigidBody(kxPhysicsWorld* owner) : world(owner)
{
    body = dBodyCreate(world->OdeWorld());
    dBodySetData(body, this);
    dBodyDisable(body);
    world->AddBody(this);
}

kxRigidBody::~kxRigidBody()
{
    if (geometry != nullptr)
    {
        geometry->SetBody(nullptr);
        geometry = nullptr;
    }
    if (body != nullptr)
    {
        dBodyDestroy(body);
    }
    if (world != nullptr)
    {
        world->RemoveBody(this);
    }
}

void kxRigidBody::DetachFromWorld()
{
    world = nullptr;
    body = nullptr;
}

void kxRigidBody::SetGeometry(kxCollisionGeom* newGeometry)
{
    if (geometry != nullptr)
    {
        geometry->SetBody(nullptr);
    }
    geometry = newGeometry;
    if (geometry != nullptr)
    {
        geometry->SetBody(this);
    }
}

kxCollisionGeom* kxRigidBody::GetGeometry() const
{
    return geometry;
}

void kxRigidBody::SetLinearVelocity(const Vec3& velocity)
{
    dBodySetLinearVel(body, velocity.x, velocity.y, velocity.z);
}

Vec3 kxRigidBody::GetPointVelocity(const Vec3& point) const
{
    dVector3 result;
    dBodyGetRelPointVel(body, point.x, point.y, point.z, result);
    return kxode::ToVec3(result);
}

Vec3 kxRigidBody::GetLinearVelocity() const
{
    return kxode::ToVec3(dBodyGetLinearVel(body));
}

void kxRigidBody::SetAngularVelocity(const Vec3& velocity)
{
    dBodySetAngularVel(body, velocity.x, velocity.y, velocity.z);
}

Vec3 kxRigidBody::GetAngularVelocity() const
{
    return kxode::ToVec3(dBodyGetAngularVel(body));
}

void kxRigidBody::SetPosition(const Vec3& position)
{
    dBodySetPosition(body, position.x, position.y, position.z);
}

Vec3 kxRigidBody::GetPosition()
{
    return kxode::ToVec3(dBodyGetPosition(body));
}

void kxRigidBody::SetRotation(const Quaternion& rotation)
{
    dQuaternion q;
    if (!kxode::ToOdeQuaternion(rotation, q))
    {
        // ODE normalises a body's quaternion and aborts on one it cannot.
        LogMessage(gLog, "kxRigidBody: rotation %f, %f, %f, %f refused", static_cast<double>(rotation.x),
                   static_cast<double>(rotation.y), static_cast<double>(rotation.z), static_cast<double>(rotation.w));
        return;
    }
    dBodySetQuaternion(body, q);
}

Quaternion kxRigidBody::GetRotation() const
{
    return kxode::FromOdeQuaternion(dBodyGetQuaternion(body));
}

Matrix4& kxRigidBody::GetTransform(Matrix4& out)
{
    GetRotationMatrix(out);
    const dReal* position = dBodyGetPosition(body);
    return out.SetTranslation(
        Vec3{static_cast<float>(position[0]), static_cast<float>(position[1]), static_cast<float>(position[2])});
}

Matrix4& kxRigidBody::GetRotationMatrix(Matrix4& out) const
{
    return kxode::FromOdeRotation(dBodyGetRotation(body), out);
}

void kxRigidBody::SetTransform(const Matrix4& matrix)
{
    SetRotationMatrix(matrix);
    dBodySetPosition(body, matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]);
}

void kxRigidBody::SetRotationMatrix(const Matrix4& matrix)
{
    dMatrix3 r;
    kxode::ToOdeRotation(matrix, r);
    dBodySetRotation(body, r);
}

bool kxRigidBody::SetMass(float mass)
{
    dMass record = ReadMass(body);
    record.mass = mass;
    if (!std::isfinite(mass) || dMassCheck(&record) == 0)
    {
        LogMessage(gLog, "kxRigidBody: mass %f refused", static_cast<double>(mass));
        return false;
    }
    dBodySetMass(body, &record);
    return true;
}

float kxRigidBody::GetMass() const
{
    return static_cast<float>(ReadMass(body).mass);
}

void kxRigidBody::SetCentreOfMass(const Vec3& centre)
{
    // ODE wants its mass record centred on the body; the owner's centre is kept here.
    centreOfMass = centre;
}

Vec3 kxRigidBody::GetCentreOfMass() const
{
    return centreOfMass;
}

bool kxRigidBody::SetInertiaDiagonal(float i00, float i11, float i22, const char* operation)
{
    dMass record = ReadMass(body);
    record.I[0] = i00;
    record.I[5] = i11;
    record.I[10] = i22;
    if (!std::isfinite(i00) || !std::isfinite(i11) || !std::isfinite(i22) || dMassCheck(&record) == 0)
    {
        LogMessage(gLog, "kxRigidBody: %hs refused, inertia %f, %f, %f is not positive definite", operation,
                   static_cast<double>(i00), static_cast<double>(i11), static_cast<double>(i22));
        return false;
    }
    dBodySetMass(body, &record);
    return true;
}

Vec3 kxRigidBody::SetBoxInertia(const Vec3& halfExtents)
{
    const float m = GetMass();
    const Vec3 l{2.0f * halfExtents.x, 2.0f * halfExtents.y, 2.0f * halfExtents.z};
    const Vec3 squared{l.x * l.x, l.y * l.y, l.z * l.z};
    SetInertiaDiagonal(m * (squared.y + squared.z) * kTwelfth, m * (squared.x + squared.z) * kTwelfth,
                       m * (squared.x + squared.y) * kTwelfth, "SetBoxInertia");
    return squared;
}

float kxRigidBody::SetSphereInertia(float radius)
{
    const float inertia = 0.4f * GetMass() * radius * radius;
    SetInertiaDiagonal(inertia, inertia, inertia, "SetSphereInertia");
    return inertia;
}

bool kxRigidBody::SetInertia(const Vec3& k)
{
    const float m = GetMass();
    return SetInertiaDiagonal(m * k.x * kTwelfth, m * k.y * kTwelfth, m * k.z * kTwelfth, "SetInertia");
}

void kxRigidBody::AddTorque(const Vec3& torque)
{
    dBodyAddTorque(body, torque.x, torque.y, torque.z);
}

void kxRigidBody::AddRelTorque(const Vec3& torque)
{
    dBodyAddRelTorque(body, torque.x, torque.y, torque.z);
}

void kxRigidBody::AddForceAtPos(const Vec3& force, const Vec3& position)
{
    dBodyAddForceAtPos(body, force.x, force.y, force.z, position.x, position.y, position.z);
}

void kxRigidBody::AddForce(const Vec3& force)
{
    dBodyAddForce(body, force.x, force.y, force.z);
}

void kxRigidBody::AddRelForceAtPos(const Vec3& force, const Vec3& position)
{
    dBodyAddRelForceAtPos(body, force.x, force.y, force.z, position.x, position.y, position.z);
}

void kxRigidBody::AddRelForce(const Vec3& force)
{
    dBodyAddRelForce(body, force.x, force.y, force.z);
}

void kxRigidBody::Enable()
{
    dBodyEnable(body);
}

void kxRigidBody::Disable()
{
    dBodyDisable(body);
}

bool kxRigidBody::IsEnabled() const
{
    return dBodyIsEnabled(body) != 0;
}

bool kxRigidBody::IsSimulated() const
{
    return true;
}

void kxRigidBody::EnableGravity()
{
    dBodySetGravityMode(body, 1);
}

void kxRigidBody::DisableGravity()
{
    dBodySetGravityMode(body, 0);
}

bool kxRigidBody::IsConnectedTo(const kxRigidBody* other) const
{
    return other != nullptr && dAreConnectedExcluding(body, other->body, dJointTypeContact) != 0;
}

kxOffsetRigidBody::kxOffsetRigidBody(kxPhysicsWorld* owner) : kxRigidBody(owner)
{
}

namespace
{

// The offset turned into the world's frame by the body's current rotation.
Vec3 RotatedOffset(const kxRigidBody& body, const Vec3& offset)
{
    Matrix4 rotation = IdentityMatrix;
    rotation.SetRotation(body.GetRotation());
    return offset.TransformCoord(rotation);
}

} // namespace

void kxOffsetRigidBody::SetPosition(const Vec3& position)
{
    const Vec3 shift = RotatedOffset(*this, offset);
    dBodySetPosition(body, position.x + shift.x, position.y + shift.y, position.z + shift.z);
}

Vec3 kxOffsetRigidBody::GetPosition()
{
    const Vec3 shift = RotatedOffset(*this, offset);
    const dReal* centre = dBodyGetPosition(body);
    referencePoint = Vec3{static_cast<float>(centre[0] - shift.x), static_cast<float>(centre[1] - shift.y),
                          static_cast<float>(centre[2] - shift.z)};
    return referencePoint;
}

Matrix4& kxOffsetRigidBody::GetTransform(Matrix4& out)
{
    // The cached reference point may be a step old; the transform always reports the current one.
    const Vec3 reference = GetPosition();
    GetRotationMatrix(out);
    return out.SetTranslation(reference);
}

void kxOffsetRigidBody::SetTransform(const Matrix4& matrix)
{
    GetPosition();
    SetRotationMatrix(matrix);
    dBodySetPosition(body, matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]);
}
