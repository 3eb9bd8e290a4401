#pragma once
// The stored device state both backends share: render, sampler and texture-stage states with their
// start values, transforms, material, lights and clip planes.
#include <array>
#include <cstdint>

#include "platform/gfx/Types.h"

namespace gfx
{

constexpr std::uint32_t kLightCount = 8;
constexpr std::uint32_t kTransformSlots = 260;

struct StateBlock
{
    StateBlock();
    // Defaults of a freshly made or reset device; `autoDepth` decides the start of RsZEnable.
    void SetDefaults(bool autoDepth);

    // Access by the device's numbers, checked: a state, sampler, stage, slot or index out of range reads 0
    // (the identity matrix, no light) and stores nothing. The render and sampler setters tell whether the
    // stored value changed; SetClipPlane whether the plane was stored.
    bool SetRenderState(std::uint32_t state, std::uint32_t value);
    std::uint32_t GetRenderState(std::uint32_t state) const;
    bool SetSamplerState(std::uint32_t sampler, std::uint32_t state, std::uint32_t value);
    std::uint32_t GetSamplerState(std::uint32_t sampler, std::uint32_t state) const;
    void SetTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value);
    std::uint32_t GetTextureStageState(std::uint32_t stage, std::uint32_t state) const;
    void SetTransform(std::uint32_t state, const Matrix& matrix);
    const Matrix& GetTransform(std::uint32_t state) const;
    void SetLight(std::uint32_t index, const Light& light);
    void LightEnable(std::uint32_t index, bool enable);
    bool GetLight(std::uint32_t index, Light& light, bool& enabled) const;
    bool SetClipPlane(std::uint32_t index, const float plane[4]);

    std::array<std::uint32_t, kRenderStateCount> renderStates{};
    std::array<std::array<std::uint32_t, kSamplerStateCount>, kSamplerCount> samplerStates{};
    std::array<std::array<std::uint32_t, kTextureStageStateCount>, kTextureStageCount> stageStates{};
    std::array<Matrix, kTransformSlots> transforms{};
    Material material;
    std::array<Light, kLightCount> lights{};
    std::array<bool, kLightCount> lightEnabled{};
    std::array<std::array<float, 4>, 6> clipPlanes{};
};

// Maps a caller's sampler number (0..15, 257..260) to the internal 0..19; -1 for others.
int SamplerIndex(std::uint32_t sampler);
// Transform slot of a transform state (world matrices 256.. fold onto 256..259); -1 for others.
int TransformIndex(std::uint32_t state);

} // namespace gfx
