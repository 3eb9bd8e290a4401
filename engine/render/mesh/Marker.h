#pragma once
// A named pair of points stored in world and mesh files: mission helpers, attachment points of models.
#include <string>

#include "engine/maths/Maths.h"

class kxStream;

struct kxMarker
{
    std::u16string name;
    Vec3 first;
    Vec3 second;
};

// Name, then the two points. False when the stream ran short.
bool ReadMarker(kxStream& stream, kxMarker& marker);
