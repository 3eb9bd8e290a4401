/*
 * Lays effects out as the four bytes VRFF, a version, a count and then thirteen 32-bit integers
 * for each effect, and judges success by counting the writes.
 */
#include "tools/input/ForceEffectWriter.h"

#include "engine/core/Stream.h"
#include "engine/input/ForceEffect.h"

bool WriteForceEffects(kxOutputStream& out, const std::vector<platform::ForceEffect>& effects)
{
    std::size_t written = out.Write("VRFF", 4) == 4 ? 1 : 0;
    written += out.WriteInt32(kForceEffectFileVersion);
    written += out.WriteInt32(static_cast<std::int32_t>(effects.size()));
    std::size_t expected = 3;
    for (const platform::ForceEffect& e : effects)
    {
        for (const std::int32_t value :
             {static_cast<std::int32_t>(e.kind), e.duration, e.startDelay, e.gain, e.direction, e.attackLevel,
              e.attackTime, e.fadeLevel, e.fadeTime, e.parameters[0], e.parameters[1], e.parameters[2],
              e.parameters[3]})
        {
            written += out.WriteInt32(value);
            ++expected;
        }
    }
    // One effect expects 3 + 13 = 16 writes. A failed write leaves the sum short, although the
    // later ones are still tried.
    return written == expected;
}
