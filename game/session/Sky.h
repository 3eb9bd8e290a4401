#pragma once
// The world's environment: sky model, the three static and three dynamic lights, fog and the sun flare's
// direction. This is a stand-in that keeps the default values and draws nothing; the real sky replaces
// this header and its source.
#include <string>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"

struct kxLightRecord
{
    // The light shines along the third row of its rotation matrix.
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    float intensity = 1.0f;
    Colour ambient{1.0f, 1.0f, 1.0f, 1.0f};
    Colour diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Colour specular{1.0f, 1.0f, 1.0f, 1.0f};
};

class kxSky : public kxEntity
{
    KX_DECLARE_TYPE(kxSky)

public:
    explicit kxSky(const std::u16string& skyFolder);

    std::u16string folder;
    bool flareOn = false;
    Vec3 flareDirection{0.0f, 0.0f, 1.0f};
    kxLightRecord staticLights[3];
    kxLightRecord dynamicLights[3];
    // The static then the dynamic records.
    kxLightRecord* lightTable[6] = {&staticLights[0],  &staticLights[1],  &staticLights[2],
                                    &dynamicLights[0], &dynamicLights[1], &dynamicLights[2]};
    float fogNear = 0.0f;
    float fogFar = 1000000.0f;
    Colour fogColour{1.0f, 1.0f, 1.0f, 1.0f};
    float fogIntensity = 1.0f;
};

// The sky constructed last.
extern kxSky* Sky;
