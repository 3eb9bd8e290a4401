/*
 * Draws the world a second time, mirrored in the water plane, into a texture that shaders read
 * through the parameter set. The constructor makes the target and registers texture and plane;
 * MarkVisible stamps the current engine frame, and OnRender works only while that stamp matches.
 * It culls and draws with the mirrored camera, then restores the targets and the view parameters
 * of the pass it interrupted.
 */
#include "game/session/WaterEffect.h"

#include "engine/maths/Camera.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/formats/ParameterSet.h"
#include "engine/render/formats/ShaderFile.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/session/GameState.h"
#include "game/session/RenderUtils.h"

// Matches no frame until MarkVisible has run, as long as frame numbers are not negative.
std::int32_t WaterFrameStamp = -1;

namespace
{

constexpr std::int32_t kFourFloats = 2;

} // namespace

kxWaterEffect::kxWaterEffect(kxParameterSet* set) : parameters(set)
{
    const kxSquareTarget target = CreateSquareTarget(kxTexture2D, kxFormatA8R8G8B8, kSize);
    texture = target.texture;
    depth = target.depth;
    AddLocalTexture(parameters, u"WaterEffectTex", texture);
    if (parameters != nullptr)
    {
        planeId = parameters->AddParameter(u"WaterPlanePP", kFourFloats, true);
        parameters->SetValue(planeId, clipPlane, sizeof clipPlane);
    }
    styleKey = StyleKey(u"WaterEffect");
    if (GameWorld != nullptr)
    {
        GameWorld->InitRenderSet(renderSet.batches);
    }
}

kxWaterEffect::~kxWaterEffect()
{
    renderSet.batches.Clear();
    delete depth;
    delete texture;
}

void kxWaterEffect::MarkVisible()
{
    WaterFrameStamp = gEngine->frameNumber;
}

void kxWaterEffect::Mirror(const kxCamera& camera, kxCamera& mirrored, float clipPlane[4])
{
    // y = -65 as ax + by + cz + d = 0.
    const Plane water{{0.0f, 1.0f, 0.0f}, -kWaterLevel};
    mirrored = camera;
    // The reflection stands left of the view, as the view stands left of the projection below, so
    // a world point is mirrored first: y = -60 becomes y = -70.
    mirrored.view = PlaneReflection(water).Multiply(camera.view);
    mirrored.projection = mirrored.BuildProjection();
    const Matrix4 viewProjection = mirrored.view.Multiply(mirrored.projection);
    mirrored.frustum.Build(viewProjection);
    Plane clip = water;
    TransformPlane(clip, viewProjection);
    clipPlane[0] = clip.normal.x;
    clipPlane[1] = clip.normal.y;
    clipPlane[2] = clip.normal.z;
    clipPlane[3] = clip.d;
}

void kxWaterEffect::OnRender(const kxRenderPayload* payload)
{
    kxVideo* video = gEngine->video.get();
    kxWorld* world = GameWorld;
    // The style test also turns away a view drawn with a nonzero key of this effect, so a mirror
    // pass that reached this handler would not start another.
    if (WaterFrameStamp != gEngine->frameNumber || !WaterReflectionsAvailable() || payload->passIndex != 0 ||
        payload->styleKey != 0 || payload->camera == nullptr || world == nullptr || video == nullptr ||
        texture == nullptr)
    {
        return;
    }
    kxCamera mirrored;
    Mirror(*payload->camera, mirrored, clipPlane);
    world->CullView(&mirrored, 0, 1, renderSet);
    if (parameters != nullptr)
    {
        parameters->SetValue(planeId, clipPlane, sizeof clipPlane);
    }
    // No return may come between these pushes and the pops below, or later drawing would land in
    // the mirror texture.
    video->PushRenderTarget(texture);
    video->PushDepthStencil(depth);
    video->Clear(7, Colour{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
    kxRenderPayload view;
    view.camera = &mirrored;
    view.passIndex = 0;
    view.passMask = 1;
    view.styleKey = styleKey;
    world->DrawView(view, renderSet);
    video->PopRenderTarget();
    video->PopDepthStencil();
    // What the pass draws after the mirror is seen from its own camera again, not the gone mirrored one.
    world->SetViewParameters(*payload->camera);
    video->camera = payload->camera;
}
