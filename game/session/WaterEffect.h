#pragma once
// kxWaterEffect: the mirror image of the city on water surfaces. In a frame in which a water object of the
// world was found visible (it calls MarkVisible from its visibility test), the effect's kxRender draws the
// world once more, mirrored in the water plane y = -65, into a 512 by 512 texture that the water shaders
// read as "WaterEffectTex". Only shaders with a "WaterEffect" style draw in the mirror; they clip at the
// water plane given in the mirror's clip space as "WaterPlanePP". The texture keeps its last picture
// through frames without water.
//
//     auto* water = new kxWaterEffect(&world);   // the two parameters, local to the world's set
//     entities->Add(water);                      // draws on pass 0 of the player's view
#include <cstdint>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/session/world/WorldRender.h"

class kxCamera;
class kxDepthStencil;
class kxParameterSet;
class kxTexture;

// The engine frame in which a water object was last seen.
extern std::int32_t WaterFrameStamp;

class kxWaterEffect : public kxEntity
{
    KX_DECLARE_TYPE(kxWaterEffect)
    KX_DECLARE_HANDLERS(kxWaterEffect, kxEntity, kxOn<kxRender, &kxWaterEffect::OnRender>)

public:
    static constexpr std::int32_t kSize = 512;
    static constexpr float kWaterLevel = -65.0f;

    explicit kxWaterEffect(kxParameterSet* parameters);
    ~kxWaterEffect() override;

    // The water is seen in this frame.
    static void MarkVisible();
    // The camera mirrored in the water plane (its view, projection and frustum rebuilt; its eye kept) and the
    // water plane in the mirror's clip space (a, b, c, d of ax + by + cz + d = 0).
    static void Mirror(const kxCamera& camera, kxCamera& mirrored, float clipPlane[4]);
    // On pass 0 of a view in the current style, in a frame with water and with reflections available: the
    // mirrored view into the texture. The pass's own view parameters hold again afterwards.
    void OnRender(const kxRenderPayload* payload);

    kxParameterSet* parameters = nullptr;
    kxTexture* texture = nullptr;
    kxDepthStencil* depth = nullptr;
    // The key of the style "WaterEffect".
    std::int32_t styleKey = 0;
    std::int32_t planeId = -1;
    // The value "WaterPlanePP" points at.
    float clipPlane[4] = {};
    // The mirror's own visibility and batch lists.
    kxRenderSet renderSet;
};
