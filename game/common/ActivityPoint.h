#pragma once
// The game's list of tracked entities (players and the places mission nodes keep active): the world stays
// active around each, and cars far from all of them take no unforced damage and make no car contacts. A car
// with a record updates its place in it each step.
#include <cstdint>

#include "engine/maths/Maths.h"

struct kxActivityPoint
{
    std::int32_t handle = 0;
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    std::uint8_t active = 0;
};
