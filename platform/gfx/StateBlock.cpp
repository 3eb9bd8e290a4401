/*
 * Fills the state arrays with their start values and gives callers range-checked access by device
 * number. Sampler and transform numbers have gaps, so they first pass through SamplerIndex or
 * TransformIndex, which give a dense slot or -1; the other numbers are compared with the array
 * size and used as they are. The arrays are public members too, so code that touches them directly
 * gets none of these checks.
 */
#include "platform/gfx/StateBlock.h"

#include <cstring>

namespace gfx
{

StateBlock::StateBlock()
{
    SetDefaults(true);
}

// Rewrites every array and the material, so nothing set earlier survives a call. The arrays of
// numbers are zeroed first, so a new state that starts at 0 needs no line of its own.
void StateBlock::SetDefaults(bool autoDepth)
{
    renderStates.fill(0);
    auto& rs = renderStates;
    rs[RsZEnable] = autoDepth ? 1 : 0;
    rs[RsFillMode] = FillSolid;
    rs[RsShadeMode] = 2;
    rs[RsZWriteEnable] = 1;
    rs[RsLastPixel] = 1;
    rs[RsSrcBlend] = BlendOne;
    rs[RsDestBlend] = BlendZero;
    rs[RsCullMode] = CullCCW;
    rs[RsZFunc] = CmpLessEqual;
    rs[RsAlphaFunc] = CmpAlways;
    // Float-valued states share the array of 32-bit integers and go in through FloatBits; a plain
    // 1 would stand for a different float.
    rs[RsFogEnd] = FloatBits(1.0f);
    rs[RsFogDensity] = FloatBits(1.0f);
    rs[RsStencilFail] = StencilKeep;
    rs[RsStencilZFail] = StencilKeep;
    rs[RsStencilPass] = StencilKeep;
    rs[RsStencilFunc] = CmpAlways;
    rs[RsStencilMask] = 0xFFFFFFFF;
    rs[RsStencilWriteMask] = 0xFFFFFFFF;
    rs[RsTextureFactor] = 0xFFFFFFFF;
    rs[RsClipping] = 1;
    rs[RsLighting] = 1;
    rs[RsColorVertex] = 1;
    rs[RsLocalViewer] = 1;
    rs[RsDiffuseMaterialSource] = 1;
    rs[RsSpecularMaterialSource] = 2;
    rs[RsPointSize] = FloatBits(1.0f);
    rs[RsPointSizeMin] = FloatBits(1.0f);
    rs[RsPointSizeMax] = FloatBits(64.0f);
    rs[RsMultisampleAntialias] = 1;
    rs[RsMultisampleMask] = 0xFFFFFFFF;
    rs[RsColorWriteEnable] = 0xF;
    rs[RsColorWriteEnable1] = 0xF;
    rs[RsColorWriteEnable2] = 0xF;
    rs[RsColorWriteEnable3] = 0xF;
    rs[RsBlendOp] = BlendOpAdd;
    rs[RsBlendFactor] = 0xFFFFFFFF;
    rs[RsSrcBlendAlpha] = BlendOne;
    rs[RsDestBlendAlpha] = BlendZero;
    rs[RsBlendOpAlpha] = BlendOpAdd;

    for (auto& sampler : samplerStates)
    {
        sampler.fill(0);
        sampler[SampAddressU] = AddressWrap;
        sampler[SampAddressV] = AddressWrap;
        sampler[SampAddressW] = AddressWrap;
        sampler[SampMagFilter] = FilterPoint;
        sampler[SampMinFilter] = FilterPoint;
        sampler[SampMipFilter] = FilterNone;
        sampler[SampMaxAnisotropy] = 1;
    }
    for (std::uint32_t stage = 0; stage < kTextureStageCount; ++stage)
    {
        auto& s = stageStates[stage];
        s.fill(0);
        s[TssColorOp] = stage == 0 ? 4 : 1;
        s[TssColorArg1] = 2;
        s[TssColorArg2] = 1;
        s[TssAlphaOp] = stage == 0 ? 2 : 1;
        s[TssAlphaArg1] = 2;
        s[TssAlphaArg2] = 1;
        // The start value is the stage's own number, so stage 3 holds 3; this is why the loop
        // counts instead of walking the array.
        s[TssTexCoordIndex] = stage;
        s[TssColorArg0] = 1;
        s[TssAlphaArg0] = 1;
        s[TssResultArg] = 1;
    }
    transforms.fill(Matrix{});
    material = Material{};
    lights.fill(Light{});
    lightEnabled.fill(false);
    for (auto& plane : clipPlanes)
    {
        plane.fill(0.0f);
    }
}

// False means either a state out of range or a value already stored, and the caller cannot tell
// which. The range test has to come first because the second test reads the array.
bool StateBlock::SetRenderState(std::uint32_t state, std::uint32_t value)
{
    if (state >= kRenderStateCount || renderStates[state] == value)
    {
        return false;
    }
    renderStates[state] = value;
    return true;
}

std::uint32_t StateBlock::GetRenderState(std::uint32_t state) const
{
    return state < kRenderStateCount ? renderStates[state] : 0;
}

bool StateBlock::SetSamplerState(std::uint32_t sampler, std::uint32_t state, std::uint32_t value)
{
    const int i = SamplerIndex(sampler);
    if (i < 0 || state >= kSamplerStateCount || samplerStates[i][state] == value)
    {
        return false;
    }
    samplerStates[i][state] = value;
    return true;
}

std::uint32_t StateBlock::GetSamplerState(std::uint32_t sampler, std::uint32_t state) const
{
    const int i = SamplerIndex(sampler);
    return i >= 0 && state < kSamplerStateCount ? samplerStates[i][state] : 0;
}

void StateBlock::SetTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value)
{
    if (stage < kTextureStageCount && state < kTextureStageStateCount)
    {
        stageStates[stage][state] = value;
    }
}

std::uint32_t StateBlock::GetTextureStageState(std::uint32_t stage, std::uint32_t state) const
{
    return stage < kTextureStageCount && state < kTextureStageStateCount ? stageStates[stage][state] : 0;
}

void StateBlock::SetTransform(std::uint32_t state, const Matrix& matrix)
{
    const int i = TransformIndex(state);
    if (i >= 0)
    {
        transforms[i] = matrix;
    }
}

// The reference points into the stored array, so a later SetTransform or SetDefaults changes what
// the caller sees. The fallback matrix is static so that a reference to it stays valid after the
// return.
const Matrix& StateBlock::GetTransform(std::uint32_t state) const
{
    static const Matrix identity;
    const int i = TransformIndex(state);
    return i >= 0 ? transforms[i] : identity;
}

void StateBlock::SetLight(std::uint32_t index, const Light& light)
{
    if (index < kLightCount)
    {
        lights[index] = light;
    }
}

void StateBlock::LightEnable(std::uint32_t index, bool enable)
{
    if (index < kLightCount)
    {
        lightEnabled[index] = enable;
    }
}

// On false, `light` and `enabled` keep what the caller had in them.
bool StateBlock::GetLight(std::uint32_t index, Light& light, bool& enabled) const
{
    if (index >= kLightCount)
    {
        return false;
    }
    light = lights[index];
    enabled = lightEnabled[index];
    return true;
}

// `plane` must point to four readable floats, the 16 bytes copied below.
bool StateBlock::SetClipPlane(std::uint32_t index, const float plane[4])
{
    if (index >= clipPlanes.size())
    {
        return false;
    }
    std::memcpy(clipPlanes[index].data(), plane, 16);
    return true;
}

// 257 becomes 16 and 260 becomes 19, right after the first sixteen; 256 lies in the gap and gives
// -1.
int SamplerIndex(std::uint32_t sampler)
{
    if (sampler < 16)
    {
        return static_cast<int>(sampler);
    }
    if (sampler >= kVertexSamplerBase && sampler < kVertexSamplerBase + 4)
    {
        return static_cast<int>(sampler - kVertexSamplerBase + 16);
    }
    return -1;
}

// Accepted numbers are their own slots: 0..23 and 256..259. A state such as 30 gives -1, so slots
// 24..255 are not reached through here, and the array must keep more than 259 entries.
int TransformIndex(std::uint32_t state)
{
    if (state >= TransformWorld && state < TransformWorld + 4)
    {
        return static_cast<int>(state);
    }
    if (state < 24)
    {
        return static_cast<int>(state);
    }
    return -1;
}

} // namespace gfx
