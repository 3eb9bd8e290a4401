#pragma once
// The loaded form of an effect file (".KXS"), shared by every shader instance of the same path: styles,
// techniques by detail level, passes and fragments, with the programs each fragment holds. Applying a
// fragment makes its programs and render states current through the video's state caches; validation
// picks, per style, the technique that suits the detail level and that the device can run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/ShaderProgram.h"
#include "engine/render/formats/ShaderFile.h"

class D3D9Video;

class kxShaderDescription
{
public:
    // Gives back one use of every program its fragments hold.
    ~kxShaderDescription();
    kxShaderDescription(const kxShaderDescription&) = delete;
    kxShaderDescription& operator=(const kxShaderDescription&) = delete;

    // Builds the description of the file at `path` (as the shader factory found it). A file that is not
    // well-formed keeps what was read before the error, after "D3D9Video: %s contains errors".
    static std::unique_ptr<kxShaderDescription> Load(D3D9Video* video, const std::u16string& path);

    // Makes one fragment current: its programs (with the parameter set and the caller's binding arrays) and
    // its render states. False, changing nothing, when either program is missing.
    bool ApplyFragment(std::int32_t style, std::int32_t technique, std::int32_t passKey,
                       std::int32_t fragment, kxParameterSet* parameters, kxBindingArray& vertexBindings,
                       kxBindingArray& pixelBindings);
    // The fragments of the pass whose index is the key (the technique's first pass when none is).
    std::int32_t FragmentCount(std::int32_t style, std::int32_t technique, std::int32_t passKey) const;
    // The bits (1 << (index & 31)) of the technique's passes.
    std::int32_t PassMask(std::int32_t style, std::int32_t technique) const;
    // Technique validation for a style; `selected` is the instance's cell of the chosen technique.
    bool Validate(std::int32_t style, std::int32_t& selected, std::int32_t passKey, kxParameterSet* instance);

    // The pass of a technique found by its index; the first pass when none has it, null without passes.
    const kxShaderPass* FindPass(std::int32_t style, std::int32_t technique, std::int32_t passKey) const;

    D3D9Video* video = nullptr;
    std::u16string name;
    std::int32_t useCount = 0;
    std::vector<kxShaderStyle> styles;
    std::int32_t detailLevel = 0;

private:
    kxShaderDescription() = default;
};

// The shared descriptions: the one for `path` (loaded and listed when there is none yet) with one more
// use counted; giving the last use back removes it from the list and destroys it.
kxShaderDescription* AcquireShaderDescription(D3D9Video* video, const std::u16string& path);
void ReleaseShaderDescription(kxShaderDescription* description);
const std::vector<kxShaderDescription*>& SharedShaderDescriptions();

// The global shader detail level: stored, and every shared description forgets its validations and takes
// the level.
void SetShaderDetail(std::int32_t level);
std::int32_t ShaderDetail();
