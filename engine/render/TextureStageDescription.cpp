#include "engine/render/TextureStageDescription.h"

#include "engine/core/Log.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Texture.h"
#include "platform/gfx/Device.h"

kxTextureStageDescription::kxTextureStageDescription(D3D9Video* v, const std::u16string& path) : video(v)
{
    name = path;
    std::string bytes;
    if (!ReadWholeFile(path, bytes) || !ReadTextureStageFile(bytes.data(), bytes.size(), stages))
    {
        LogWarning(gLog, "%s contains errors", path.c_str());
    }
}

bool kxTextureStageDescription::FitsDevice() const
{
    std::size_t textured = 0;
    for (std::size_t i = 0; i < stages.size(); ++i)
    {
        if (stages[i].texture != -1)
        {
            textured = i + 1;
        }
    }
    return stages.size() < video->caps.maxTextureBlendStages &&
           textured <= video->caps.maxSimultaneousTextures;
}

void kxTextureStageDescription::Apply(kxParameterSet* parameters, kxBindingArray& bindings)
{
    if (video->currentPixelShader != nullptr)
    {
        video->Device()->SetPixelShader(nullptr);
        video->currentPixelShader = nullptr;
    }
    GrowBindings(bindings, static_cast<std::int32_t>(stages.size()));
    for (std::size_t i = 0; i < stages.size() && i < gfx::kTextureStageCount; ++i)
    {
        const kxStageRecord& s = stages[i];
        const auto stage = static_cast<std::uint32_t>(i);
        const auto set = [&](std::uint32_t state, std::int32_t value)
        { video->SetTextureStageStateCached(stage, state, static_cast<std::uint32_t>(value)); };
        set(gfx::TssColorOp, s.colorOp);
        set(gfx::TssColorArg0, s.colorArg0);
        set(gfx::TssColorArg1, s.colorArg1);
        set(gfx::TssColorArg2, s.colorArg2);
        set(gfx::TssAlphaOp, s.alphaOp);
        set(gfx::TssAlphaArg0, s.alphaArg0);
        set(gfx::TssAlphaArg1, s.alphaArg1);
        set(gfx::TssAlphaArg2, s.alphaArg2);
        set(gfx::TssResultArg, s.resultArg);
        if (s.texture == -1)
        {
            video->SetTexture(static_cast<std::int32_t>(i), nullptr);
            continue;
        }
        if (parameters == nullptr)
        {
            continue;
        }
        // A missing texture parameter is reported every time: the cell stays unresolved.
        const kxParameterSlot* slot = ResolveBinding(bindings, static_cast<std::int32_t>(i), parameters,
                                                     s.texture, "PixelShader Constant %s not found", false);
        if (slot != nullptr && slot->Texture() != nullptr)
        {
            video->SetTexture(static_cast<std::int32_t>(i), slot->Texture());
        }
    }
    if (stages.size() < gfx::kTextureStageCount)
    {
        const auto next = static_cast<std::uint32_t>(stages.size());
        video->SetTextureStageStateCached(next, gfx::TssColorOp, 1);
        video->SetTextureStageStateCached(next, gfx::TssAlphaOp, 1);
    }
}

void kxTextureStageDescription::PreLoad(kxParameterSet* parameters, kxBindingArray& bindings)
{
    if (parameters == nullptr)
    {
        return;
    }
    GrowBindings(bindings, static_cast<std::int32_t>(stages.size()));
    for (std::size_t i = 0; i < stages.size(); ++i)
    {
        if (stages[i].texture == -1)
        {
            continue;
        }
        const kxParameterSlot* slot =
            ResolveBinding(bindings, static_cast<std::int32_t>(i), parameters, stages[i].texture,
                           "PixelShader Constant %s not found", false);
        if (slot != nullptr && slot->Texture() != nullptr)
        {
            slot->Texture()->PreLoad();
        }
    }
}
