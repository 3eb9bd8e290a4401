#pragma once
// kxShaderInstance: the shader instance the video makes for an effect file. Stand-in until the effect
// system arrives: every instance is one without a description (styles cannot be selected, nothing
// validates, draws through it draw nothing), which is also what a file that cannot be found gives.
#include <string>

#include "engine/render/Shader.h"

class D3D9Video;

class kxShaderInstance final : public kxShader
{
public:
    kxShaderInstance(D3D9Video* video, const std::u16string& fileName);
    // Leaves the video's list of shader instances.
    ~kxShaderInstance() override;

    kxShader* Clone() override;
    std::u16string GetName() override { return {}; }
    bool SelectStyle(const std::u16string&) override { return false; }
    bool SelectStyleIndex(std::int32_t) override { return false; }
    bool SelectStyleById(std::int32_t) override { return false; }
    void SetDetail(std::int32_t) override {}
    std::int32_t IsValidated(std::int32_t, std::int32_t) override { return -1; }
    void BindPasses() override {}
    std::int32_t GetPassMask(std::int32_t) override { return 0; }
    std::int32_t Validate() override { return -1; }
    std::int32_t FindStyle(std::int32_t) override { return -1; }
    bool ValidatePass(std::int32_t, std::int32_t) override { return false; }
    std::int32_t FragmentCount(std::int32_t, std::int32_t) override { return 0; }
    bool ApplyFragment(std::int32_t, std::int32_t, std::int32_t) override { return false; }

    D3D9Video* video;
    std::u16string fileName;
    std::int32_t currentStyle = -1;
};
