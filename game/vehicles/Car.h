#pragma once
// A car. This is a stand-in without a body: it keeps where it was placed; the real car replaces this
// header and its source.
#include <cstdint>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"

class kxCarType;

class kxCar : public kxEntity
{
    KX_DECLARE_TYPE(kxCar)

public:
    // Teleports the car; the velocity is in the car's own frame.
    void Place(const Vec3& newPosition, const Quaternion& newRotation, const Vec3& velocity);
    Vec3 GetPosition() const { return position; }

    kxCarType* carType = nullptr;
    // Entity identifiers of the checkpoints still to pass, in order.
    std::vector<std::int32_t> checkpoints;
    Vec3 position;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 linearVelocity;
};
