/*
 * Simulates the hinged parts of a damaged car, each with one angle and one speed. Swing turns the
 * car's acceleration into hinge motion and wears health down at the stops; Follow then writes the
 * result into the mesh node and, for a door, into its collision box. Follow also stores the place,
 * rotation and velocity of an attached part, so one whose health runs out falls on from where it
 * last was. OnContact changes only the speed, which the next Swing turns into an angle.
 */
#include "game/vehicles/car/DamageObject.h"

#include <cmath>

#include "engine/physics/CollisionGeom.h"
#include "engine/render/mesh/Mesh.h"
#include "game/common/GameEntities.h"

namespace
{

constexpr float kQuarterTurn = 1.5707964f;
// Loose parts fall at their own rate, not the world's.
constexpr float kPartGravity = 98.1f;

} // namespace

kxCar::DamageObject::DamageObject(kxCar* owner, std::int32_t nodeIndex, const kxMeshNode& meshNode, bool door)
    : car(owner), node(nodeIndex), rest(meshNode.rotation), isDoor(door ? 1 : 0)
{
    axis = door ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{1.0f, 0.0f, 0.0f};
    health = door ? 2.0f : 0.5f;
    // A part opens away from the car's middle: doors outwards, panels upwards at the front.
    const float e = door ? meshNode.position.x : -meshNode.position.z;
    // Only one stop moves away from 0: a door at x = -0.8 gets lower = -1.57, while upper stays at
    // restAngle.
    const float limit = Sign(e) * kQuarterTurn;
    (limit > 0.0f ? upper : lower) = limit;
    if (door)
    {
        Vec3 half = meshNode.worldBox.halfExtents;
        // The negated test also catches NaN extents, which a plain "<= 0" would let through.
        if (!(half.x > 0.0f && half.y > 0.0f && half.z > 0.0f))
        {
            half = Vec3{0.5f, 0.5f, 0.5f};
        }
        geometry = std::make_unique<kxCollisionBox>(half);
        geometry->SetCategoryBits(16);
        geometry->SetCollideBits(1);
        geometry->owner = this;
        if (GamePhysics != nullptr)
        {
            geometry->AddToSpace(GamePhysics);
        }
    }
}

kxCar::DamageObject::~DamageObject()
{
    if (geometry != nullptr && GamePhysics != nullptr)
    {
        // The space has to let go of the box before the unique_ptr member frees it.
        geometry->RemoveFromSpace(GamePhysics);
    }
}

void kxCar::DamageObject::Swing(const Vec3& acceleration, float dt)
{
    if (!Attached())
    {
        velocity.y -= kPartGravity * dt;
        position += velocity * dt;
        return;
    }
    const float target = isDoor != 0 ? -0.2f * acceleration.x : 0.05f * acceleration.z - 2.0f * Sign(angle - restAngle);
    speed = LerpClamped(speed, target, 0.5f * dt);
    angle += speed * dt;
    const auto stop = [&](float limit, bool wearsPanel) {
        angle = limit;
        if (isDoor != 0)
        {
            health -= speed * speed * 0.01f;
            speed = 0.0f;
            return;
        }
        // A panel bounces back with 60% of its speed, and the wear uses that slower value: hitting
        // upper at 10 leaves -6 and costs 0.36 health.
        speed *= -0.6f;
        if (wearsPanel)
        {
            health -= speed * speed * 0.01f;
        }
    };
    if (angle < lower)
    {
        stop(lower, false);
    }
    else if (angle > upper)
    {
        stop(upper, true);
    }
}

void kxCar::DamageObject::Follow(kxMeshNode& meshNode, const Matrix4& carTransform, const Quaternion& carRotation)
{
    if (!Attached())
    {
        meshNode.followsInstance = false;
        meshNode.position = position;
        meshNode.rotation = rotation;
        return;
    }
    meshNode.followsInstance = true;
    meshNode.rotation = Quaternion::FromAxisAngle(axis, angle).Multiply(rest);
    position = meshNode.position.TransformCoord(carTransform);
    rotation = meshNode.rotation.Multiply(carRotation);
    velocity = car != nullptr ? car->GetLinearVelocity() : Vec3{};
    if (geometry != nullptr)
    {
        geometry->SetPosition(position);
        geometry->SetRotation(rotation);
    }
}

void kxCar::DamageObject::OnContact(kxContactPayload* payload)
{
    if (car == nullptr)
    {
        return;
    }
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(car->GetRotation());
    const float s = Sign(payload->normal.Dot(turn.Row(2)));
    // The open side decides the sign: with s = 1 and depth 0.1, a part that opens towards upper
    // gets -0.1, one that opens towards lower +0.1.
    speed += upper != restAngle ? -s * payload->depth : s * payload->depth;
}
