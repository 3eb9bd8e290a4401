/*
 * Collects shadow quads during a frame and draws them in one call. The first AddShadow locks the
 * streaming vertex buffer and later ones append to it; OnRender unlocks it and draws, and OnUpdate
 * starts the count again. The locked pointer tells whether a batch is open, and quadCount how much
 * of it is filled.
 */
#include "game/effects/CarShadow.h"

#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Video.h"
#include "game/effects/EffectGeometry.h"

kxCarShadow::kxCarShadow() : video(gVideo)
{
    const std::int32_t textureId = AddParameter(u"Tex0", 3, false);
    worldId = AddParameter(u"World", 3, false);
    // Without a video device every resource stays null, and AddShadow then returns before it
    // writes anything.
    if (video == nullptr)
    {
        return;
    }
    format.reset(video->GetVertexFormat({
        {0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
        {0, 12, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0},
    }));
    vertices = video->CreateDynamicVertexBuffer(kStride, kVertexCount, true);
    indices = CreateQuadIndexBuffer(*video, kVertexCount / 4);
    SetTexture(textureId, video->GetTexture(u"CarShadow.KXT"));
    shader.reset(video->CreateShader(u"kxCarShadow.KXS"));
    if (shader != nullptr)
    {
        shader->SetParent(this);
    }
}

kxCarShadow::~kxCarShadow()
{
    // A batch still open here was never rendered, so the lock is released with nothing written
    // before the buffer goes.
    if (locked != nullptr)
    {
        vertices->Unlock(0);
    }
}

void kxCarShadow::AddShadow(const Vec3& corner1, const Vec3& corner2, const Vec3& corner3, const Vec3& corner4)
{
    if (locked == nullptr)
    {
        if (vertices == nullptr)
        {
            return;
        }
        // The lock is taken lazily, so a frame without shadows never touches the buffer. A fresh
        // lock starts a new batch, hence the count of zero.
        locked = static_cast<float*>(vertices->Lock(kVerticesPerFrame));
        quadCount = 0;
        if (locked == nullptr)
        {
            return;
        }
    }
    // The lock covers one frame's worth; a crowd beyond it goes without shadows rather than writing past it.
    if (quadCount >= kMaxShadows)
    {
        return;
    }
    const Vec3* corners[4] = {&corner1, &corner2, &corner3, &corner4};
    static constexpr float kUv[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    // Four vertices of five floats per quad, matching kStride: with 3 quads stored, writing starts
    // at float 60, which is byte 240.
    float* out = locked + static_cast<std::ptrdiff_t>(quadCount) * 4 * 5;
    for (int i = 0; i < 4; ++i)
    {
        *out++ = corners[i]->x;
        *out++ = corners[i]->y;
        *out++ = corners[i]->z;
        *out++ = kUv[i][0];
        *out++ = kUv[i][1];
    }
    ++quadCount;
}

void kxCarShadow::OnUpdate()
{
    // An open lock is kept: if no render came in between, the next shadows overwrite the batch
    // from its start.
    quadCount = 0;
}

void kxCarShadow::OnRender(const kxRenderPayload* payload)
{
    // Comes before the early return below, so the buffer is unlocked even when this pass draws
    // nothing. Later passes find no lock and draw the same quads again, since quadCount is kept.
    if (locked != nullptr)
    {
        vertices->Unlock(4 * quadCount);
        locked = nullptr;
    }
    if (quadCount == 0 || shader == nullptr || indices == nullptr ||
        (shader->GetPassMask(0) & payload->passMask) == 0)
    {
        return;
    }
    video->SetVertexBuffer(0, vertices->vertices.get());
    video->SetIndexBuffer(indices.get());
    video->SetVertexFormat(format.get());
    // The corners are already in world space, so the world matrix is the identity.
    SetMatrix(worldId, &IdentityMatrix);
    video->SetShader(shader.get(), payload->passIndex, 0);
    video->DrawIndexed(kxRange{0, 6 * quadCount}, kxRange{0, 4 * quadCount}, 4);
}
