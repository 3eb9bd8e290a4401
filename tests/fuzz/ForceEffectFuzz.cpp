// Force-feedback effect files on arbitrary bytes: the header checks and the effect records.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/Stream.h"
#include "engine/input/ForceEffect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kxMemoryStream stream(u"fuzz.ffe", data, size);
    std::vector<platform::ForceEffect> effects;
    const bool ok = ReadForceEffects(stream, effects);
    // A refused file must leave the list empty, with no partial result; an accepted one may hold
    // no effects, but never more than kMaxForceEffects.
    if (effects.size() > static_cast<std::size_t>(kMaxForceEffects) || (!ok && !effects.empty()))
    {
        std::abort();
    }
    for (const platform::ForceEffect& e : effects)
    {
        // The signed cast lets one range test catch both ends: 0 and 10 pass, -1 and 11 abort.
        if (static_cast<std::int32_t>(e.kind) < 0 || static_cast<std::int32_t>(e.kind) > 10)
        {
            std::abort();
        }
    }
    return 0;
}
