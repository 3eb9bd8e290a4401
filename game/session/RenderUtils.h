#pragma once
// kxRenderUtils: two lookup textures the world's shaders use, computed once per world. The normalisation
// cube holds in every texel the unit vector of its own direction, so a shader normalises a vector with one
// lookup: signed half floats as "NormalizeMap" with the define SIGNED_CUBEMAP, or, on a device without
// them, encoded as v * 0.5 + 0.5 in 8 bits as "NormalizeMapSigned" with UNSIGNED_CUBEMAP. The square-root
// ramp "SqrtTex" holds sqrt(x) for x from 0 to 1 in 2048 bytes. Here too: the square render targets that the
// reflection and the water mirror draw into.
//
//     auto* utils = new kxRenderUtils(&world);   // textures on the world's parameters, define added
//     entities->Add(utils);                      // techniques compiled from now on see the define
#include <cstdint>

#include "engine/core/Entity.h"

class kxDepthStencil;
class kxParameterSet;
class kxTexture;

// A square render target of one level (two-dimensional or cube) with a depth surface of its size to draw
// into it with, on the engine's video; either is null without a video or when the device refuses it.
struct kxSquareTarget
{
    kxTexture* texture = nullptr;
    kxDepthStencil* depth = nullptr;
};
kxSquareTarget CreateSquareTarget(std::int32_t kind, std::int32_t format, std::int32_t edge);

// The name as a local texture parameter of the set, holding the texture; nothing without a set.
void AddLocalTexture(kxParameterSet* parameters, const char16_t* name, kxTexture* texture);

class kxRenderUtils : public kxEntity
{
    KX_DECLARE_TYPE(kxRenderUtils)

public:
    static constexpr std::int32_t kCubeEdge = 256;
    static constexpr std::int32_t kCubeLevels = 3;
    static constexpr std::int32_t kRampSize = 2048;

    // Makes the textures, adds their parameters to `parameters` (local) and appends the cube's define to
    // the program's defines; each construction appends it again.
    explicit kxRenderUtils(kxParameterSet* parameters);
    ~kxRenderUtils() override;

    kxTexture* normalizeCube = nullptr;
    kxTexture* sqrtTexture = nullptr;
    // The cube holds signed vectors.
    bool signedCube = false;
};
