#pragma once
// A car's headlight beam projected onto the world: a scene entity owned by one car, which places it at its
// headlights every step and switches it on while its lights are on and its intact chassis is drawn. In the
// lighting pass (6) it looks from the headlights with a 256 by 256 projector camera; when anything lies in
// the beam it draws the world's depth from there into a 512 by 512 shadow map shared by every car light,
// then the lit part of the world again from the main camera with the beam's textures, only within the
// beam's rectangle on screen (the shadow map keeps its size however small that rectangle is, so a far
// beam's shadow edges are those of a near one). A beam wholly outside the view costs nothing. The car-light
// setting chooses which cars light and whether with shadows. The owner car is hidden meanwhile so that it
// neither shadows nor lights itself.
#include <cstdint>
#include <memory>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"

class kxCamera;
class kxCar;
class kxDepthStencil;
class kxRenderSet;
class kxTexture;

// What the light needs of the world it lights; the session installs it, and without one no light draws.
class kxLitWorld
{
public:
    virtual ~kxLitWorld() = default;
    // A render set of the world's own, for one light's use; DestroySet takes it back.
    virtual kxRenderSet* CreateSet() = 0;
    virtual void DestroySet(kxRenderSet* set) = 0;
    // What the view sees of the world; true when anything at all.
    virtual bool Cull(kxCamera& view, kxRenderSet& set) = 0;
    // Draws what was culled into the set through the view in the pass, with the technique.
    virtual void Draw(kxCamera& view, kxRenderSet& set, std::int32_t pass, std::int32_t technique) = 0;
    // The main camera, whose view parameters the light puts back when done; null without one.
    virtual kxCamera* MainCamera() = 0;
};

extern kxLitWorld* LitWorld;

class kxCarLight : public kxEntity
{
    KX_DECLARE_TYPE(kxCarLight)
    KX_DECLARE_HANDLERS(kxCarLight, kxEntity, kxOn<kxRender, &kxCarLight::OnRender>)

public:
    static constexpr std::int32_t kPass = 6;
    static constexpr std::int32_t kShadowMapSize = 512;
    static constexpr std::int32_t kProjectorSize = 256;
    static constexpr float kNear = 0.1f;
    static constexpr float kFar = 500.0f;
    static constexpr float kCone = 0.7853982f;

    kxCarLight();
    ~kxCarLight() override;
    kxCarLight(const kxCarLight&) = delete;
    kxCarLight& operator=(const kxCarLight&) = delete;

    void OnRender(const kxRenderPayload* payload);

    // The settings that light this car: 0 none, 1 without shadows, 2 with shadows.
    std::int32_t Mode() const;
    // The projector at the light's place.
    void SetUpProjector(kxCamera& projector) const;
    // The pixels of the view that the projector's beam can reach (the beam ends at the far distance and has
    // no light outside its sides): false when none of them is on screen.
    static bool BeamRect(const kxCamera& projector, const kxCamera& view, IntRect& rect);
    // The shared shadow map and its depth buffer, made by the first light that needs them; false when the
    // device cannot render to a texture.
    static bool MakeShadowMap();
    // Frees the shared shadow map (the program's end, or the device going).
    static void FreeShadowMap();

    // The car is found by its handle where the light is registered: either may go first.
    kxCar* Owner() const;

    std::int32_t ownerId = 0;
    std::uint8_t on = 0;
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    float coneAngle = kCone;

    std::int32_t genShadow = 0;
    std::int32_t carLight = 0;
    std::int32_t carLightSimple = 0;
    std::unique_ptr<kxTexture> beamTexture;
    std::unique_ptr<kxTexture> fadeTexture;

    // Matrices as the shaders take them.
    Matrix4 shadowMatrix = IdentityMatrix;
    Matrix4 shadowAdjustment = IdentityMatrix;
    float rangeScale = 1.0f / kFar;

    // Cleared only to compare pictures: with it every beam is drawn over the whole view, as though the
    // beam could light what lies outside its rectangle.
    static inline bool clipToBeam = true;

    static inline kxTexture* shadowMap = nullptr;
    static inline kxDepthStencil* shadowDepth = nullptr;

private:
    kxRenderSet* shadowSet = nullptr;
    kxRenderSet* litSet = nullptr;
};
