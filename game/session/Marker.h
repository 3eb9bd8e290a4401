#pragma once
// A named point pair of the world file ("mission helpers" to the mission nodes).
#include <string>

#include "engine/maths/Maths.h"

struct kxMarker
{
    std::u16string name;
    Vec3 first;
    Vec3 second;
};
