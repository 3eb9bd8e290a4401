#pragma once
// The effect file (".KXS"): an XML document naming, for each style of drawing, techniques ordered by
// detail level, each a list of passes, each pass a list of fragments. A fragment names a vertex program and
// a pixel program and the render states that hold while it draws.
//
// Only element starts matter and nesting plays no part: every element attaches to the most recently
// created element of its parent kind. Element, attribute and keyword names compare without regard to case;
// unknown elements and attributes are ignored. The reader needs no device: the programs a fragment names
// come from a kxShaderStageSource.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/formats/ParameterSet.h"

class kxVertexStage;
class kxPixelStage;

// What a keyword table gives for a value it does not have; stored and handed to the device unchanged.
constexpr std::int32_t kUnknownKeyword = 0x7FFFFFFF;
// The projected bit of a texture stage's transform flags.
constexpr std::int32_t kTextureTransformProjected = 256;

// Render states use the numbering of the original device's enumerations.
struct kxShaderFragment
{
    kxVertexStage* vertexStage = nullptr;
    kxPixelStage* pixelStage = nullptr;
    std::int32_t cullMode = 3;
    float depthBias = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool depthWrite = true;
    std::int32_t depthCompare = 4;
    std::int32_t alphaCompare = 8;
    std::uint8_t alphaReference = 255;
    bool stencilEnable = false;
    std::int32_t stencilFail = 1;
    std::int32_t stencilDepthFail = 1;
    std::int32_t stencilPass = 1;
    std::int32_t stencilCompare = 8;
    bool twoSidedStencil = false;
    std::int32_t backStencilFail = 1;
    std::int32_t backStencilDepthFail = 1;
    std::int32_t backStencilPass = 1;
    std::int32_t backStencilCompare = 8;
    std::uint8_t stencilReference = 255;
    std::uint8_t stencilReadMask = 255;
    std::uint8_t stencilWriteMask = 255;
    bool alphaBlend = false;
    std::int32_t sourceBlend = 5;
    std::int32_t destinationBlend = 6;
    bool separateAlphaBlend = false;
    std::int32_t alphaSourceBlend = 2;
    std::int32_t alphaDestinationBlend = 1;
    std::int32_t blendOperation = 1;
    std::int32_t textureTransformFlags[4] = {0, 0, 0, 0};
    // Parameter ids; clip plane n of the device takes the value of the n-th.
    std::vector<std::int32_t> clipPlanes;
};

struct kxShaderPass
{
    std::int32_t index = 0;
    std::vector<kxShaderFragment> fragments;
};

struct kxShaderTechnique
{
    std::int32_t detailId = -1;
    // Set once the technique has passed device validation; cleared by a change of the detail level.
    bool validated = false;
    std::vector<kxShaderDefine> defines;
    std::vector<kxShaderPass> passes;
};

struct kxShaderStyle
{
    std::u16string name;
    // The style key of the name; 0 for an empty name.
    std::int32_t id = 0;
    std::vector<kxShaderTechnique> techniques;
};

// Turns a fragment's program names into shared stages (null when a program cannot be had). Each stage
// handed out counts one use, which its fragment holds.
class kxShaderStageSource
{
public:
    virtual ~kxShaderStageSource() = default;
    virtual kxVertexStage* VertexStage(const std::u16string& fileName,
                                       const std::vector<kxShaderDefine>& defines) = 0;
    virtual kxPixelStage* PixelStage(const std::u16string& fileName,
                                     const std::vector<kxShaderDefine>& defines) = 0;
};

// The key a style is selected by: the engine CRC-32 with seed 0 over the name's UTF-16 little-endian bytes.
std::int32_t StyleKey(const std::u16string& name);

// Keyword tables; kUnknownKeyword for a value that matches none.
std::int32_t BlendKeyword(const std::u16string& value);
std::int32_t CompareKeyword(const std::u16string& value);
std::int32_t StencilKeyword(const std::u16string& value);

// Appends what the document holds to `styles`. False when the document is not well-formed; what was read
// before the error stays.
bool ReadShaderFile(const void* bytes, std::size_t size, std::vector<kxShaderStyle>& styles,
                    kxShaderStageSource& stages);
