/*
 * Prepares ODE for the calling thread, routes its messages to the engine's log, and converts
 * rotations between the two layouts.
 */
#include "engine/physics/OdeBridge.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "engine/core/Log.h"

namespace kxode
{

namespace
{

// ODE's notes (a rejected mass, a bad argument it recovers from) go to the engine's log, not to stderr.
void ForwardMessage(int number, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    LogWarning(gLog, "ODE message %d: %hs", number, text);
}

} // namespace

void PrepareThread()
{
    // Threads arriving together wait here until the library is initialised, which the per-thread
    // allocation below relies on.
    static std::once_flag once;
    std::call_once(once, [] {
        dInitODE2(0);
        dSetMessageHandler(&ForwardMessage);
    });
    dAllocateODEDataForThread(dAllocateMaskAll);
    threadReady = true;
}

bool ToOdeQuaternion(const Quaternion& q, dQuaternion out)
{
    out[0] = q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
    // Summed in doubles, so large finite floats do not overflow: 1e30 squares to 1e60. The output
    // is written even when the result is false.
    const double lengthSquared = out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3];
    return std::isfinite(lengthSquared) && lengthSquared > 0.0;
}

void ToOdeRotation(const Matrix4& m, dMatrix3 out)
{
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            // ODE rows are four values wide: m.m[0][1] lands in out[4], the start of the second
            // row.
            out[i * 4 + j] = m.m[j][i];
        }
        out[i * 4 + 3] = 0.0;
    }
}

Matrix4& FromOdeRotation(const dReal* r, Matrix4& out)
{
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            out.m[j][i] = static_cast<float>(r[i * 4 + j]);
        }
        out.m[i][3] = 0.0f;
    }
    return out;
}

} // namespace kxode
