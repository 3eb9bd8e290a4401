#pragma once
// kxReflection: a small cube map of the sky as seen from the world, which shaders reflect (car paint, glass,
// water) through the parameter "ReflectionTex". A render target loses its contents with the device, so the
// cube is drawn only when the sky asks for it: once after the sky is made and after every device loss or
// reset (the sky's deviceReset flag), on the first kxRender of pass 1 that follows.
//
//     auto* reflection = new kxReflection(&world);   // "ReflectionTex" on the world's parameters
//     entities->Add(reflection);                     // redraws on the next pass 1 the sky asks for
#include <cstdint>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"

class kxDepthStencil;
class kxParameterSet;
class kxTexture;

class kxReflection : public kxEntity
{
    KX_DECLARE_TYPE(kxReflection)
    KX_DECLARE_HANDLERS(kxReflection, kxEntity, kxOn<kxRender, &kxReflection::OnRender>)

public:
    static constexpr std::int32_t kEdge = 128;

    // The cube, its depth surface and "ReflectionTex" (local to `parameters`); the newest reflection is
    // CurrentReflection.
    explicit kxReflection(kxParameterSet* parameters);
    ~kxReflection() override;

    // Draws the cube on pass 1 when the sky's flag asks for it, and clears the flag; the pass's own camera
    // holds the world's view again afterwards.
    void OnRender(const kxRenderPayload* payload);
    // The sky into each of the six faces, seen from the world's origin. The world's "View" and "Proj" are
    // left holding the last face's matrices.
    void Render();

    kxTexture* cube = nullptr;
    kxDepthStencil* depth = nullptr;
};

// The reflection made last; null once it is gone.
extern kxReflection* CurrentReflection;
