#include "platform/gfx/StateBlock.h"

#include <cstring>

namespace gfx
{

namespace
{

std::uint32_t FloatBits(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

} // namespace

StateBlock::StateBlock()
{
    SetDefaults(true);
}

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
