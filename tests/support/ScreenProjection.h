#pragma once
// The view of the tests that draw meshes on a square GL target: the camera at the origin looking along +z
// with y up, x and y scaled by 2 over z, so a point lands on pixel (size / 2 + size x / z, size / 2 - size y
// / z).
#include <cmath>

#include "engine/maths/Maths.h"

inline IntPoint ProjectToPixel(const Vec3& p, int size)
{
    const float half = static_cast<float>(size) / 2.0f;
    return {static_cast<std::int32_t>(std::floor(half + static_cast<float>(size) * p.x / p.z)),
            static_cast<std::int32_t>(std::floor(half - static_cast<float>(size) * p.y / p.z))};
}

// The same projection as the effects receive it, z kept between 1 and `farDistance`; stored transposed.
inline Matrix4 ScaledProjection(float farDistance)
{
    const float n = 1.0f, f = farDistance;
    Matrix4 m;
    m.m[0][0] = 2.0f;
    m.m[1][1] = 2.0f;
    m.m[2][2] = f / (f - n);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -n * f / (f - n);
    return m.Transpose();
}
