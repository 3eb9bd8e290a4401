#include "game/vehicles/car/CarLight.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/maths/Camera.h"
#include "engine/render/D3D9Video.h"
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
        delete shadowMap;
        shadowMap = nullptr;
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

bool kxCarLight::BeamRect(const kxCamera& projector, const kxCamera& view, IntRect& rect)
{
    // Any plane of the view with the whole beam behind it: nothing of the beam can show.
    for (const kxFrustum::FrustumPlane& plane : view.frustum.planes)
    {
        bool allBehind = true;
        for (const Vec3& corner : projector.corners)
        {
            allBehind = allBehind && plane.normal.Dot(corner) - plane.d <= 0.0f;
        }
        if (allBehind)
        {
            return false;
        }
    }
    // The beam's corners in the view's clip space, cut at the view's near plane (clip z = 0) as the
    // rasteriser cuts: the corners in front and where the lines between them cross the plane.
    const Matrix4 viewProjection = view.view.Multiply(view.projection);
    struct Clip
    {
        float x, y, z, w;
    };
    Clip clip[8];
    for (int i = 0; i < 8; ++i)
    {
        const Vec3& p = projector.corners[i];
        const auto& m = viewProjection.m;
        clip[i] = Clip{p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                       p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                       p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2],
                       p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3]};
    }
    float left = 1e30f;
    float top = 1e30f;
    float right = -1e30f;
    float bottom = -1e30f;
    bool any = false;
    const auto take = [&](const Clip& c) {
        if (!(c.w > 0.0f))
        {
            return;
        }
        const float x = c.x / c.w;
        const float y = c.y / c.w;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, -y);
        bottom = std::max(bottom, -y);
        any = true;
    };
    for (int i = 0; i < 8; ++i)
    {
        if (clip[i].z >= 0.0f)
        {
            take(clip[i]);
        }
        for (int j = i + 1; j < 8; ++j)
        {
            if ((clip[i].z >= 0.0f) != (clip[j].z >= 0.0f))
            {
                const float t = clip[i].z / (clip[i].z - clip[j].z);
                take(Clip{clip[i].x + (clip[j].x - clip[i].x) * t, clip[i].y + (clip[j].y - clip[i].y) * t, 0.0f,
                          clip[i].w + (clip[j].w - clip[i].w) * t});
            }
        }
    }
    if (!any)
    {
        return false;
    }
    // From -1..1 to the viewport's pixels, widened to whole pixels and a pixel more on each side.
    const IntRect& port = view.viewport;
    const float width = static_cast<float>(port.right - port.left);
    const float height = static_cast<float>(port.bottom - port.top);
    const auto pixel = [](float at, float from, float size) { return from + (at * 0.5f + 0.5f) * size; };
    const float x0 = std::floor(pixel(left, static_cast<float>(port.left), width)) - 1.0f;
    const float x1 = std::ceil(pixel(right, static_cast<float>(port.left), width)) + 1.0f;
    const float y0 = std::floor(pixel(top, static_cast<float>(port.top), height)) - 1.0f;
    const float y1 = std::ceil(pixel(bottom, static_cast<float>(port.top), height)) + 1.0f;
    rect.left = static_cast<std::int32_t>(std::clamp(x0, static_cast<float>(port.left), static_cast<float>(port.right)));
    rect.right = static_cast<std::int32_t>(std::clamp(x1, static_cast<float>(port.left), static_cast<float>(port.right)));
    rect.top = static_cast<std::int32_t>(std::clamp(y0, static_cast<float>(port.top), static_cast<float>(port.bottom)));
    rect.bottom =
        static_cast<std::int32_t>(std::clamp(y1, static_cast<float>(port.top), static_cast<float>(port.bottom)));
    return rect.left < rect.right && rect.top < rect.bottom;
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
    if (mode == 0 || main == nullptr)
    {
        return;
    }
    const bool shadows = mode == 2;
    kxCamera projector;
    SetUpProjector(projector);
    // A beam that lights nothing on screen needs neither its objects nor its shadow map.
    IntRect onScreen;
    if (!BeamRect(projector, *main, onScreen) && clipToBeam)
    {
        return;
    }
    if (!clipToBeam)
    {
        onScreen = main->viewport;
    }
    if (!MakeShadowMap())
    {
        return;
    }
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
    {
        const kxScopedScissor scissor(gVideo, onScreen);
        LitWorld->Draw(*main, *litSet, kPass, shadows ? carLight : carLightSimple);
    }
    if (car != nullptr)
    {
        car->hidden = 0;
    }
}
