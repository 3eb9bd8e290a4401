#pragma once
// The fixed-function pixel stage: a texture-stage description file ("...KXLS" named as a pixel program)
// read into the stages of the texture cascade and applied through the video's texture-stage state cache,
// each stage's texture taken from a named parameter.
#include <string>
#include <vector>

#include "engine/render/ShaderProgram.h"
#include "engine/render/formats/FixedFunctionFile.h"

class D3D9Video;

class kxTextureStageDescription final : public kxPixelStage
{
public:
    // Reads and parses the file; "%s contains errors" when it is not well-formed.
    kxTextureStageDescription(D3D9Video* video, const std::u16string& path);

    // True when the stages are fewer than the device's blend stages and those up to the last with a texture
    // are no more than the textures it can bind at once.
    bool FitsDevice() const;

    void Apply(kxParameterSet* parameters, kxBindingArray& bindings) override;
    void PreLoad(kxParameterSet* parameters, kxBindingArray& bindings) override;
    void Print(kxParameterSet*, kxBindingArray&) override {}

    D3D9Video* video;
    std::vector<kxStageRecord> stages;
};
