#pragma once
// kxSky: the world's environment entity. It draws the sky model around the camera and holds what the
// world's shaders are lit and fogged by: three static lights (the city), three dynamic lights (things that
// move), the fog and the sun flare's direction. A sky comes from a folder below "Skies" whose files set it
// up ("Flare.GRS", "Lighting.GRS", "DynamicLighting.GRS", "CarLights.GRS"); whatever is missing keeps its
// default. The dome "Models\Sky.KXM" takes its textures from that folder first.
//
//     auto* sky = new kxSky(u"Skies\\Orange1");
//     entities->Add(sky);            // drawn on kxRender in the passes its effect lists
//     world.sky = sky;               // the world's shader constants read its lights and fog
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/render/Video.h"

class kxMeshInstance;
class kxStream;

// One light as the lighting files store it (68 bytes, the fields in this order).
struct kxLightRecord
{
    // The light shines along the third row of its rotation matrix.
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    float intensity = 1.0f;
    Colour ambient{1.0f, 1.0f, 1.0f, 1.0f};
    Colour diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Colour specular{1.0f, 1.0f, 1.0f, 1.0f};
};

struct kxSkyFog
{
    float nearDistance = 0.0f;
    float farDistance = 1000000.0f;
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
};

// The readers of the sky's files, each on a stream opened on its file. A file shorter than 10 bytes or
// without the tag "KX2" counts as missing: false, nothing changes. A file that ends inside what it holds is
// logged and changes nothing either, so a half-written file never mixes its values with the defaults.
// "Flare.GRS": the sun's direction.
bool ReadFlareFile(kxStream& stream, Vec3& direction);
// "Lighting.GRS" (with `fog`) and "DynamicLighting.GRS" (fog null: what follows its lights is not read).
// Versions 1 and 2 of "Lighting.GRS" end with the fog: far, colour and intensity, and before them, in
// version 2 only, the fog's near distance (0 in version 1).
bool ReadLightingFile(kxStream& stream, kxLightRecord lights[3], kxSkyFog* fog);

class kxSky : public kxEntity, public kxDeviceListener
{
    KX_DECLARE_TYPE(kxSky)
    KX_DECLARE_HANDLERS(kxSky, kxEntity, kxOn<kxRender, &kxSky::Render>)

public:
    // The dome's size for a camera's far distance: it stays inside the far plane.
    static constexpr float kDomeScale = 0.00003935945f * 0.9f;
    static constexpr float kSkySizeScale = 0.000035423505f;

    // A sky without a folder: default lights and fog, no dome.
    kxSky();
    explicit kxSky(const std::u16string& skyFolder);
    // Leaves the video's listeners; `Sky` and the world no longer point here.
    ~kxSky() override;

    void OnDeviceLost(kxVideo* video) override;
    void OnDeviceReset(kxVideo* video) override;
    // The dome around the payload's camera.
    void Render(const kxRenderPayload* payload);

    std::unique_ptr<kxMeshInstance> skyMesh;
    std::int32_t skySizeParam = -1;
    std::u16string folder;
    bool flareOn = false;
    // Set at construction and around every device reset; the reflection clears it once it has redrawn.
    bool deviceReset = true;
    bool visible = true;
    Vec3 flareDirection{0.0f, 0.0f, -1.0f};
    kxLightRecord staticLights[3];
    kxLightRecord dynamicLights[3];
    // The static then the dynamic records.
    kxLightRecord* lightTable[6] = {&staticLights[0],  &staticLights[1],  &staticLights[2],
                                    &dynamicLights[0], &dynamicLights[1], &dynamicLights[2]};
    float fogNear = 0.0f;
    float fogFar = 1000000.0f;
    Colour fogColour{1.0f, 1.0f, 1.0f, 1.0f};
    float fogIntensity = 1.0f;
    // The folder holds "CarLights.GRS".
    bool carLights = false;

private:
    void Listen();

    // The video this sky listens to, so that it never reaches into a newer one when it goes.
    kxVideo* listenedVideo = nullptr;
};

// The sky made last; null once it is gone.
extern kxSky* Sky;
