#pragma once
// The fixed-function vertex stage: a lighting description file ("...KXLS" named as a vertex program) read
// into lights, fog, specular and texture-coordinate sources, applied by setting the device's transforms,
// material, fog and lights from the same named parameters HLSL constants use ("World", "View", "Proj",
// "MatEmissive", "MatDiffuse", "MatShininess", "FogColor" and each light's own). The values last handed to
// the device are shared by every lighting description, so switching between descriptions with the same
// parameter values makes no device calls.
#include <string>

#include "engine/render/ShaderProgram.h"
#include "engine/render/formats/FixedFunctionFile.h"

class D3D9Video;

class kxLightingDescription final : public kxVertexStage
{
public:
    // Reads and parses the file; "%s contains errors" when it is not well-formed.
    kxLightingDescription(D3D9Video* video, const std::u16string& path);

    void Apply(kxParameterSet* parameters, kxBindingArray& bindings) override;
    void Print(kxParameterSet*, kxBindingArray&) override {}

    D3D9Video* video;
    kxLightingData data;
};

// The remembered world, view and projection matrices become the identity and their remembered change
// counts -1, so the next apply sets every transform again. The video calls it after each device reset.
void ResetTransformCache();
