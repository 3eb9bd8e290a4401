#pragma once
// The damage messages: a hit on an entity (kxDamageMessage) and a hit at a known point from a known
// direction (kxExtDamageMessage). The receiver scales the amount by its own rules; the damage type picks the
// row of the world's damage table.
#include <cstdint>

#include "engine/core/TypeName.h"
#include "engine/maths/Maths.h"

class kxCollisionGeom;
class kxMessageHandler;

extern const kxTypeName kxDamageMessage;
extern const kxTypeName kxExtDamageMessage;

struct kxDamagePayload
{
    // The sender sets amount and type.
    kxDamagePayload();

    // The sending entity's receiver, or null.
    kxMessageHandler* source = nullptr;
    // Unit direction of the hit or push; zero when the sender has none.
    Vec3 direction;
    // The geometry that was hit; null for the entity as a whole.
    kxCollisionGeom* hitGeometry = nullptr;
    float amount = 0.0f;
    // 0 to 4.
    std::int32_t type = 0;
    std::int32_t extra = 0;
    // Counts even against a target that otherwise ignores damage.
    std::uint8_t always = 0;
};

struct kxExtDamagePayload : kxDamagePayload
{
    kxExtDamagePayload();

    Vec3 hitPosition;
    Vec3 hitDirection;
    std::int32_t hitWord = 0;
};
