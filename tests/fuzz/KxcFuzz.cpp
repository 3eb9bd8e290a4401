// The ".KXC" reader on arbitrary bytes, as the editor loads a type (handling values only) and as the game
// does (everything, here from a folder that holds nothing else): a type it accepts never has a gear
// outside its ratios, and every type keeps a skin.
#include <cstdint>
#include <cstdlib>

#include "NullVideo.h"
#include "engine/core/Stream.h"
#include "game/vehicles/cartypes/CarType.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NullVideo();
    for (const bool settingsOnly : {true, false})
    {
        kxMemoryStream stream(u"Vehicles\\Fuzz.KXC", data, size);
        kxCarType type;
        const bool read = type.Load(u"Fuzz.KXC", stream, settingsOnly);
        if (type.skins.empty() || type.gearCount < 0 ||
            (read && static_cast<std::size_t>(type.gearCount) + 2 > type.gearRatios.size()))
        {
            std::abort();
        }
    }
    return 0;
}
