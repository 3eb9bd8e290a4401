#pragma once
// Stand-in for the engine's maths records until the maths helpers land: only what sound needs.
#include <cstdint>

struct IntPoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct Vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3 Subtract(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    float LengthSquared() const { return x * x + y * y + z * z; }
};

struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

struct Matrix3
{
    float m[3][4] = {};
};
