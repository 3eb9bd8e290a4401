#pragma once
// kxShaderInstance: what the engine holds to draw with an effect. It is a parameter set of its own, shares
// the loaded description of its ".KXS" file with every other instance of the file, and keeps the per-user
// choices and caches: the current style, the technique chosen in each style and, for every fragment, the
// results of looking its program constants up in the parameter sets.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Shader.h"
#include "engine/render/ShaderProgram.h"

class D3D9Video;
class kxShaderDescription;

class kxShaderInstance final : public kxShader
{
public:
    // Resolves the name through the shader factory (reporting a name it cannot find) and takes the shared
    // description of the path; without one the instance selects nothing and draws nothing.
    kxShaderInstance(D3D9Video* video, const std::u16string& fileName);
    // Leaves the video's list of shader instances and gives its use of the description back.
    ~kxShaderInstance() override;

    // A different parent resets every cached lookup (the array sizes stay).
    void SetParent(kxParameterSet* set) override;
    kxShader* Clone() override;
    std::u16string GetName() override;
    bool SelectStyle(const std::u16string& name) override;
    bool SelectStyleIndex(std::int32_t index) override;
    bool SelectStyleById(std::int32_t key) override;
    void SetDetail(std::int32_t level) override;
    std::int32_t IsValidated(std::int32_t passKey, std::int32_t styleKey) override;
    void BindPasses() override;
    std::int32_t GetPassMask(std::int32_t styleKey) override;
    std::int32_t Validate() override;

    std::int32_t FindStyle(std::int32_t key) override;
    bool ValidatePass(std::int32_t passKey, std::int32_t styleIndex) override;
    std::int32_t FragmentCount(std::int32_t passKey, std::int32_t styleIndex) override;
    bool ApplyFragment(std::int32_t passKey, std::int32_t fragment, std::int32_t styleIndex) override;

    struct FragmentBinding
    {
        kxBindingArray vertex;
        kxBindingArray pixel;
    };
    struct PassBinding
    {
        std::int32_t index = 0;
        std::vector<FragmentBinding> fragments;
    };
    struct TechniqueBinding
    {
        std::vector<PassBinding> passes;
    };
    struct StyleBinding
    {
        std::vector<TechniqueBinding> techniques;
        // -1 after every technique failed validation.
        std::int32_t selected = 0;
    };

    D3D9Video* video;
    kxShaderDescription* description = nullptr;
    std::int32_t currentStyle = -1;
    std::vector<StyleBinding> styles;

private:
    kxShaderInstance(D3D9Video* video, kxShaderDescription* shared);
    void BuildBindings();
    // The style index for a key: the current style for 0; -1 when none has it.
    std::int32_t StyleForKey(std::int32_t key) const;
    // -2 means the current style.
    std::int32_t Resolve(std::int32_t styleIndex) const
    {
        return styleIndex == -2 ? currentStyle : styleIndex;
    }
    PassBinding* FindPassBinding(std::int32_t style, std::int32_t passKey);
};
