#pragma once
// The maths types as the engine's binary files store them: floats in a row, little-endian (a Box is its
// centre, then its half extents). A short stream gives zeros and its failed flag, as every read does.
#include "engine/core/Stream.h"
#include "engine/maths/Maths.h"

Vec3 ReadVec3(kxStream& stream);
// x, y, z, w.
Quaternion ReadQuaternion(kxStream& stream);
Box ReadBox(kxStream& stream);
// Red, green, blue, alpha.
Colour ReadColour(kxStream& stream);
