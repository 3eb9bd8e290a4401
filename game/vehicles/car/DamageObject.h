#pragma once
// A door or body panel of a car's drawn chassis: it swings on its hinge with the car's motion, wears at its
// stops and falls off when worn through. Doors have a box that other things push open or shut.
#include <cstdint>
#include <memory>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/vehicles/car/Car.h"

class kxCollisionBox;
class kxMeshNode;

class kxCar::DamageObject : public kxEntity
{
    KX_DECLARE_TYPE(DamageObject)
    KX_DECLARE_HANDLERS(DamageObject, kxEntity, kxOn<kxContact, &DamageObject::OnContact>)

public:
    // A record for the node; a door gets its box in the physics world.
    DamageObject(kxCar* car, std::int32_t nodeIndex, const kxMeshNode& node, bool door);
    ~DamageObject() override;

    // The hinge's swing: doors with the sideways acceleration, panels back to rest; a part that has come
    // off falls.
    void Swing(const Vec3& acceleration, float dt);
    // Places the node (and the door's box) on the car while attached, at its own place once fallen.
    void Follow(kxMeshNode& node, const Matrix4& carTransform, const Quaternion& carRotation);
    // Something pushed the door: its hinge speeds up by the depth, opening or closing.
    void OnContact(kxContactPayload* payload);
    bool Attached() const { return health > 0.0f; }

    kxCar* car = nullptr;
    std::int32_t node = 0;
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    Vec3 velocity;
    Quaternion rest = IdentityQuaternion;
    Vec3 axis;
    float angle = 0.0f;
    float speed = 0.0f;
    float lower = 0.0f;
    float upper = 0.0f;
    float restAngle = 0.0f;
    std::uint8_t isDoor = 0;
    float health = 0.0f;
    std::unique_ptr<kxCollisionBox> geometry;
};
