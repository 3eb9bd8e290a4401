/*
 * Ties the flare's brightness to an occlusion query. In its pass OnRender places the sun, updates
 * inView, starts a query on the box when one is due and draws while fade is above zero. The answer
 * arrives later through Query::OnResult, and OnUpdate turns occluded and inView into fade, so the
 * flare follows what hides the sun with a delay.
 */
#include "game/effects/LensFlare.h"

#include <algorithm>
#include <cmath>

#include "engine/core/WideString.h"
#include "engine/maths/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"

kxLensFlare::kxLensFlare() : video(gVideo)
{
    if (video == nullptr)
    {
        return;
    }
    video->AttachQuery(&query);
    for (std::int32_t i = 0; i < kElementCount; ++i)
    {
        textures[i].reset(video->GetTexture(FormatWide("vlare%d.KXT", i)));
    }
}

kxLensFlare::~kxLensFlare()
{
    if (query.video != nullptr)
    {
        // The query is a member and dies with the flare, so the video must let go of it first.
        query.video->DetachQuery(&query);
    }
}

void kxLensFlare::Query::OnResult(bool noPixelPassed)
{
    flare.occluded = noPixelPassed;
    // OnRender starts no new query until this count is back at zero.
    frameCountdown = kQueryInterval;
}

void kxLensFlare::OnUpdate(const float* dt)
{
    if (occluded || !inView)
    {
        fade -= kFadeOut * *dt;
    }
    else
    {
        fade += kFadeIn * *dt;
    }
    // At these rates a full fade in takes 0.1 s and a full fade out 0.2 s; the clamp stops a long
    // step from overshooting.
    fade = Clamp(fade, 0.0f, 1.0f);
}

bool kxLensFlare::InView(const kxFrustum& frustum, const Vec3& point)
{
    for (const kxFrustum::FrustumPlane& plane : frustum.planes)
    {
        // A point 9 units behind a plane still passes; one 10 units behind fails.
        if (plane.normal.Dot(point) - plane.d <= -kViewTolerance)
        {
            return false;
        }
    }
    return true;
}

// For a sun at (40, 35) the half steps are 30 and 20, which gives (40, 35), (70, 55), (100, 75),
// (130, 95) and (160, 115).
void kxLensFlare::ElementPositions(const Vec2& sun, Vec2 out[kElementCount])
{
    const float centreX = kVirtualWidth / 2.0f;
    const float centreY = kVirtualHeight / 2.0f;
    const float halfX = std::trunc((centreX - sun.x) * 0.5f);
    const float halfY = std::trunc((centreY - sun.y) * 0.5f);
    out[0] = sun;
    out[1] = {sun.x + halfX, sun.y + halfY};
    out[2] = {centreX, centreY};
    out[3] = {centreX + halfX, centreY + halfY};
    out[4] = {static_cast<float>(kVirtualWidth) - std::trunc(sun.x),
              static_cast<float>(kVirtualHeight) - std::trunc(sun.y)};
}

float kxLensFlare::QueryBoxSize(const kxCamera& camera)
{
    // Ten units at the sun's distance are under a pixel in a usual view: a box that misses every pixel's
    // centre passes no sample, and the sun would count as hidden wherever it stands.
    const float height = static_cast<float>(std::max(camera.viewport.bottom - camera.viewport.top, 1));
    // World units one pixel covers at the sun's distance: a view 1000 pixels high with a fov of 1
    // radian gives about 10.9, so the box becomes about 44 units wide.
    const float perPixel = 2.0f * kSunDistance * std::tan(0.5f * camera.fov) / height;
    return std::max(kQueryBoxSize, kQueryBoxPixels * perPixel);
}

void kxLensFlare::OnRender(const kxRenderPayload* payload)
{
    Vec3 direction;
    // An empty std::function throws when called, so it is tested before the call.
    if (payload->passIndex != kPass || payload->camera == nullptr || !sunDirection ||
        !sunDirection(direction))
    {
        return;
    }
    const Vec3 sun = payload->camera->Position() + direction * kSunDistance;
    // On a device that never gives a query, inView stays false from here and fade never leaves
    // zero.
    if (query.deviceQuery == nullptr || video == nullptr)
    {
        return;
    }
    inView = InView(payload->camera->frustum, sun);
    if (inView && !query.pending && query.frameCountdown == 0 && queryBox != nullptr)
    {
        const float size = QueryBoxSize(*payload->camera);
        Matrix4 world = Matrix4::Scaling({size, size, size});
        world.PostTranslate(sun);
        video->BeginQuery(&query);
        queryBox->Render(world, kPass, 0);
        video->EndQuery(&query);
    }
    if (fade > 0.0f)
    {
        Draw(*payload, sun);
    }
}

void kxLensFlare::Draw(const kxRenderPayload& payload, const Vec3& sun)
{
    kxSpriteRenderer* overlay = gEngine->overlay.get();
    if (overlay == nullptr)
    {
        return;
    }
    overlay->SetVirtualResolution(kVirtualWidth, kVirtualHeight);
    const Vec2 pixel = payload.camera->ProjectToScreen(sun);
    // A device narrower than the virtual screen counts its pixels one to one.
    const auto divideX = static_cast<float>(std::max(video->width / kVirtualWidth, 1));
    // An 800 by 600 device divides by 4 both ways, so pixel (400, 300) becomes (100, 75), the
    // virtual centre.
    const auto divideY = static_cast<float>(std::max(video->height / kVirtualHeight, 1));
    const Vec2 at{pixel.x / divideX, pixel.y / divideY};
    Vec2 positions[kElementCount];
    ElementPositions(at, positions);
    // The root makes the flare rise quickly at first: fade 0.5 gives alpha 0.32 and full fade
    // 0.45.
    const Colour colour{1.0f, 1.0f, 1.0f, std::sqrt(0.2f * fade)};
    const Rect& view = video->viewport;
    const bool onScreen = at.x >= view.left && at.x < view.right && at.y >= view.top && at.y < view.bottom;
    const std::int32_t drawn = onScreen ? kElementCount : 1;
    for (std::int32_t i = 0; i < drawn; ++i)
    {
        kxTexture* texture = textures[i].get();
        if (texture == nullptr)
        {
            continue;
        }
        overlay->DrawImageAnchored(texture, texture->GetFullRect(), 0x12, positions[i], 9, colour,
                                   kxSpriteRenderer::AddShader());
    }
    overlay->ResetVirtualResolution();
}
