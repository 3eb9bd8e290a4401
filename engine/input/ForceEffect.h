#pragma once
// Force-feedback effects of one effect file on one controller. Effect files (".FFE") hold the effects in
// a layout of our own (all numbers int32, little-endian):
//
//   offset  size  field
//   0       4     magic "VRFF"
//   4       4     version, 1
//   8       4     effect count n, 0 to 64
//   12      52*n  n effects of 13 int32 each:
//                   kind: 0 constant, 1 ramp, 2 sine, 3 square, 4 triangle, 5 sawtooth up,
//                         6 sawtooth down, 7 spring, 8 damper, 9 inertia, 10 friction
//                   duration (ms; -1 plays until stopped), start delay (ms), gain (0 to 10000),
//                   direction (polar, hundredths of a degree),
//                   envelope: attack level (0 to 10000), attack time (ms), fade level, fade time (ms),
//                   four type-specific values, the first being the strength the game sets:
//                     constant: magnitude (-10000 to 10000)
//                     ramp: start level, end level
//                     periodic: magnitude, offset, phase (hundredths of a degree), period (ms)
//                     conditions: offset, positive coefficient, negative coefficient, dead band
//
// Effect files are read as loose files only, never from the package.
#include <memory>
#include <vector>

#include "platform/input/InputDevices.h"

class kxStream;
class kxOutputStream;
struct kxJoystick;

constexpr std::int32_t kForceEffectFileVersion = 1;
constexpr std::int32_t kMaxForceEffects = 64;

// Reads an effect file; false (with a log line) when it is not one or is cut short.
bool ReadForceEffects(kxStream& stream, std::vector<platform::ForceEffect>& effects);

class kxForceEffect
{
public:
    explicit kxForceEffect(kxJoystick* joystick);
    // Stops and releases every effect.
    virtual ~kxForceEffect();
    kxForceEffect(const kxForceEffect&) = delete;
    kxForceEffect& operator=(const kxForceEffect&) = delete;

    // Plays every effect until Stop (once, while not started).
    virtual void Start();
    virtual void Stop();
    // The first type-specific value of every effect becomes value x 10000 (clamped to +-10000); the
    // controller gets the change now only when `apply` is set, else when the effects start next.
    virtual void SetStrength(float value, bool apply);
    // Every effect's gain becomes value x 10000 (clamped to 0..10000).
    virtual void SetGain(float value, bool apply);

    struct Effect
    {
        int id = -1;
        platform::ForceEffect parameters;
    };

    // Null when the effects were loaded for a controller that does not exist.
    kxJoystick* controller;
    std::vector<Effect> effects;
    bool started = false;
    float lastGain = 10.0f;
    float lastStrength = 10.0f;

private:
    platform::ForceDevice* Device();
};
