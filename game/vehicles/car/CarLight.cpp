#include "game/vehicles/car/CarLight.h"

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/maths/Camera.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/formats/ParameterSet.h"
#include "engine/render/formats/PixelFormat.h"
#include "engine/render/formats/ShaderFile.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarGame.h"

kxLitWorld* LitWorld = nullptr;

namespace
{

// The values the shaders read, shared by every light: each light sets them just before it draws.
struct SharedValues
{
    Matrix4 shadowMatrix = IdentityMatrix;
    Matrix4 shadowAdjustment = IdentityMatrix;
};
SharedValues Shared;

// From clip space to the shadow map's texture space: x and y halved, y flipped, moved to the texel centres.
constexpr Matrix4 kBias{{{0.5f, 0.0f, 0.0f, 0.0f},
                         {0.0f, -0.5f, 0.0f, 0.0f},
                         {0.0f, 0.0f, 0.0f, 0.0f},
                         {0.5009765625f, 0.5009765625f, 1.0f, 1.0f}}};

// On the world's parameter set, the root every shader of the world and the game looks up.
std::int32_t Parameter(const char16_t* name, std::int32_t kind)
{
    return GameWorldParameters != nullptr ? GameWorldParameters->AddParameter(name, kind, false)
                                          : ParameterId(name);
}

} // namespace

kxCarLight::kxCarLight()
    : genShadow(StyleKey(u"GenShadow")), carLight(StyleKey(u"CarLight")),
      carLightSimple(StyleKey(u"CarLightSimple"))
{
    if (gVideo != nullptr)
    {
        beamTexture.reset(gVideo->GetTexture(u"CarLight.KXT"));
        fadeTexture.reset(gVideo->GetTexture(u"CarLightFade.KXT"));
        for (kxTexture* texture : {beamTexture.get(), fadeTexture.get()})
        {
            if (texture != nullptr)
            {
                texture->SetAddressU(3);
                texture->SetAddressV(3);
            }
        }
    }
    if (LitWorld != nullptr)
    {
        shadowSet = LitWorld->CreateSet();
        litSet = LitWorld->CreateSet();
    }
}

kxCarLight::~kxCarLight()
{
    if (LitWorld != nullptr)
    {
        LitWorld->DestroySet(shadowSet);
        LitWorld->DestroySet(litSet);
    }
}

bool kxCarLight::MakeShadowMap()
{
    if (shadowMap != nullptr)
    {
        return true;
    }
    if (gVideo == nullptr)
    {
        return false;
    }
    kxTextureDesc desc;
    desc.kind = kxTexture2D;
    desc.renderTarget = true;
    desc.imageWidth = desc.width = kShadowMapSize;
    desc.imageHeight = desc.height = kShadowMapSize;
    desc.levels = 1;
    shadowMap = gVideo->CreateTexture(desc);
    if (shadowMap == nullptr)
    {
        LogMessage(gLog, "kxCarLight: the device cannot draw into a texture; car lights stay off");
        return false;
    }
    shadowMap->name = u"ShadowMap";
    shadowDepth =
        gVideo->CreateDepthStencil(kxVideoMode{kShadowMapSize, kShadowMapSize}, kxFormatD24S8, true, nullptr);
    if (shadowDepth == nullptr)
    {
        FreeShadowMap();
        return false;
    }
    return true;
}

void kxCarLight::FreeShadowMap()
{
    delete shadowMap;
    shadowMap = nullptr;
    delete shadowDepth;
    shadowDepth = nullptr;
}

kxCar* kxCarLight::Owner() const
{
    return dynamic_cast<kxCar*>(kxEntityManager::FindEntity(owner, ownerId));
}

std::int32_t kxCarLight::Mode() const
{
    const std::int32_t setting = CarLightsSetting();
    if (setting <= 0)
    {
        return 0;
    }
    if (setting >= 3)
    {
        return 2;
    }
    const bool local = ownerId != 0 && CarGame != nullptr && CarGame->LocalPlayerCar() == ownerId;
    if (!local)
    {
        return 0;
    }
    return setting;
}

void kxCarLight::SetUpProjector(kxCamera& projector) const
{
    projector.SetFov(coneAngle);
    projector.SetViewport(IntRect{0, 0, kProjectorSize, kProjectorSize});
    projector.SetNearDistance(kNear);
    projector.SetFarDistance(kFar);
    projector.SetPosition(position);
    projector.orientation = rotation;
    projector.Update();
}

void kxCarLight::OnRender(const kxRenderPayload* payload)
{
    if (on == 0 || payload->passIndex != kPass || payload->styleKey != 0 || LitWorld == nullptr ||
        shadowSet == nullptr || litSet == nullptr)
    {
        return;
    }
    const std::int32_t mode = Mode();
    kxCamera* main = LitWorld->MainCamera();
    if (mode == 0 || main == nullptr || !MakeShadowMap())
    {
        return;
    }
    const bool shadows = mode == 2;
    kxCamera projector;
    SetUpProjector(projector);
    // Nothing in the beam: nothing to draw, and the owner stays as it is.
    if (!LitWorld->Cull(projector, *litSet))
    {
        return;
    }
    kxCar* car = Owner();
    if (car != nullptr)
    {
        car->hidden = 1;
    }
    const Matrix4 viewProjection = projector.view.Multiply(projector.projection);
    Shared.shadowMatrix = viewProjection.Transpose();
    Shared.shadowAdjustment = viewProjection.Multiply(kBias).Transpose();
    shadowMatrix = Shared.shadowMatrix;
    shadowAdjustment = Shared.shadowAdjustment;
    if (GameWorldParameters != nullptr)
    {
        GameWorldParameters->SetMatrix(Parameter(u"ShadowMatrix", 3), &Shared.shadowMatrix);
        GameWorldParameters->SetMatrix(Parameter(u"ShadowAdjustment", 3), &Shared.shadowAdjustment);
        GameWorldParameters->SetFloat(Parameter(u"RangeScale", 0), rangeScale);
    }
    if (shadows)
    {
        LitWorld->Cull(projector, *shadowSet);
        gVideo->PushRenderTarget(shadowMap);
        gVideo->PushDepthStencil(shadowDepth);
        gVideo->Clear(3, Colour{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
        LitWorld->Draw(projector, *shadowSet, kPass, genShadow);
        gVideo->PopRenderTarget();
        gVideo->PopDepthStencil();
    }
    if (GameWorldParameters != nullptr)
    {
        GameWorldParameters->SetTexture(Parameter(u"CarLight", 3), beamTexture.get());
        GameWorldParameters->SetTexture(Parameter(u"CarLightFade", 3), fadeTexture.get());
        GameWorldParameters->SetTexture(Parameter(u"LightMap", 3), shadowMap);
    }
    LitWorld->Draw(*main, *litSet, kPass, shadows ? carLight : carLightSimple);
    if (car != nullptr)
    {
        car->hidden = 0;
    }
}
