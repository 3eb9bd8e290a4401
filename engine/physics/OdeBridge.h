#pragma once
// What the physics classes share about ODE: starting the library on each thread that uses it, and the
// conversions between the engine's float records and ODE's doubles. Quaternions are (x, y, z, w) in the
// engine and (w, x, y, z) in ODE; an engine rotation matrix is ODE's transposed (points are row vectors).
// Only the physics sources include this header.
#include <ode/ode.h>

#include "engine/maths/Maths.h"

namespace kxode
{

// dInitODE2 once per process and the per-thread collision data once per thread; colliding without them
// aborts. Every query asks: once ready, a thread pays one thread-local test.
void PrepareThread();
inline thread_local bool threadReady = false;
inline void EnsureReady()
{
    if (!threadReady)
    {
        PrepareThread();
    }
}

inline Vec3 ToVec3(const dReal* v)
{
    return Vec3{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// Reorders always; false for a quaternion ODE cannot normalise (zero length or not finite).
bool ToOdeQuaternion(const Quaternion& q, dQuaternion out);
inline Quaternion FromOdeQuaternion(const dReal* q)
{
    return Quaternion{static_cast<float>(q[1]), static_cast<float>(q[2]), static_cast<float>(q[3]),
                      static_cast<float>(q[0])};
}

// ODE[i][j] = M[j][i] for the upper 3 by 3; the fourth column is 0.
void ToOdeRotation(const Matrix4& m, dMatrix3 out);
// Rows 0 to 2 of `out`: M[j][i] = ODE[i][j], column 3 = 0; row 3 is not written.
Matrix4& FromOdeRotation(const dReal* r, Matrix4& out);

} // namespace kxode
