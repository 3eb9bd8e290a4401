// The sky's three lighting files on arbitrary bytes: a file is taken whole or not at all, so a refused one
// leaves the values it was given untouched, and no read goes beyond the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/Stream.h"
#include "game/session/Sky.h"

namespace
{

bool SameLights(const kxLightRecord* a, const kxLightRecord* b)
{
    return std::memcmp(a, b, 3 * sizeof(kxLightRecord)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vec3 direction{1.0f, 2.0f, 3.0f};
    kxMemoryStream flare(u"Skies\\Fuzz\\Flare.GRS", data, size);
    if (!ReadFlareFile(flare, direction) &&
        (direction.x != 1.0f || direction.y != 2.0f || direction.z != 3.0f))
    {
        std::abort();
    }

    const kxLightRecord defaults[3];
    kxLightRecord lights[3];
    kxSkyFog fog;
    const kxSkyFog defaultFog;
    kxMemoryStream lighting(u"Skies\\Fuzz\\Lighting.GRS", data, size);
    if (!ReadLightingFile(lighting, lights, &fog) &&
        (!SameLights(lights, defaults) || std::memcmp(&fog, &defaultFog, sizeof fog) != 0))
    {
        std::abort();
    }

    kxLightRecord dynamicLights[3];
    kxMemoryStream dynamic(u"Skies\\Fuzz\\DynamicLighting.GRS", data, size);
    if (!ReadLightingFile(dynamic, dynamicLights, nullptr) && !SameLights(dynamicLights, defaults))
    {
        std::abort();
    }
    return 0;
}
