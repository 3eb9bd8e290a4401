#pragma once
// Writers of a sky folder's lighting files ("Lighting.GRS", "DynamicLighting.GRS", "Flare.GRS") in any
// version and length, for the sample sky and the tests, and the sample sky "Skies\Orange1" itself: a low
// evening sun, warm ambient light and an orange haze, with the gradient its dome is painted with.
#include <cstdint>
#include <vector>

#include "engine/maths/Maths.h"

// One light as the files store it (68 bytes).
struct SkyLightData
{
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    float intensity = 1.0f;
    Colour ambient{1.0f, 1.0f, 1.0f, 1.0f};
    Colour diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Colour specular{1.0f, 1.0f, 1.0f, 1.0f};
};

struct SkyFogData
{
    float nearDistance = 0.0f;
    float farDistance = 1000000.0f;
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
};

// "KX2", the version, three lights, then the fog block as the version has it: version 2 near, far, colour and
// intensity; version 1 the same without near; other versions none. A "DynamicLighting.GRS" is written as
// version 2 with the fog, which its reader skips.
std::vector<std::uint8_t> EncodeLightingFile(std::int32_t version, const SkyLightData lights[3],
                                             const SkyFogData& fog);
// "KX2", the version word 0x10000000, the direction towards the sun.
std::vector<std::uint8_t> EncodeFlareFile(const Vec3& direction);

// The rotation whose light shines along `direction` (the third row of its matrix).
Quaternion ShiningAlong(const Vec3& direction);

struct SkyDefinition
{
    SkyLightData staticLights[3];
    SkyLightData dynamicLights[3];
    SkyFogData fog;
    Vec3 flareDirection;
    // The dome's texture, top row at the zenith: B, G, R, A bytes.
    std::int32_t gradientWidth = 0;
    std::int32_t gradientHeight = 0;
    std::vector<std::uint8_t> gradient;
};

SkyDefinition OrangeSky();
// "Skies\\Night1": a high cold moon, dim blue light and a dark haze.
SkyDefinition NightSky();
