#include "game/effects/marks/DecalRenderer.h"

#include <algorithm>
#include <array>

#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Video.h"

std::int32_t DecalCounter = 0;

namespace
{

std::array<kxDecal, kDecalRingSize>& Ring()
{
    static auto ring = std::make_unique<std::array<kxDecal, kDecalRingSize>>();
    return *ring;
}

std::vector<kxQueuedDecal>& FrameQueue()
{
    static std::vector<kxQueuedDecal> queue;
    return queue;
}

} // namespace

void kxDecal::Queue() const
{
    if (type == nullptr)
    {
        return;
    }
    std::vector<kxQueuedDecal>& queue = FrameQueue();
    type->queued.push_back(static_cast<std::int32_t>(queue.size()));
    kxQueuedDecal& copy = queue.emplace_back();
    std::copy(std::begin(corners), std::end(corners), copy.corners);
    std::copy(std::begin(texCoords), std::end(texCoords), copy.texCoords);
    copy.colour = colour;
}

kxDecal* AllocDecal(kxDecalType* type)
{
    kxDecal& decal = Ring()[static_cast<std::size_t>(DecalCounter % kDecalRingSize)];
    decal = kxDecal{};
    decal.type = type;
    ++DecalCounter;
    return &decal;
}

kxDecal* GetDecal(std::int32_t id)
{
    // Ids below 0 or not yet handed out would name a slot of another decal (or none).
    if (id < 0 || id >= DecalCounter || id < DecalCounter - kDecalRingSize)
    {
        return nullptr;
    }
    return &Ring()[static_cast<std::size_t>(id % kDecalRingSize)];
}

bool QueueDecal(std::int32_t id)
{
    kxDecal* decal = GetDecal(id);
    if (decal == nullptr)
    {
        return false;
    }
    decal->Queue();
    return true;
}

const std::vector<kxQueuedDecal>& DecalFrameQueue()
{
    return FrameQueue();
}

kxDecalRenderer::kxDecalRenderer()
{
    textureId = AddParameter(u"Tex0", 3, false);
    worldId = AddParameter(u"World", 3, false);
}

void kxDecalRenderer::AddType(kxDecalType* type)
{
    types.push_back(type);
}

kxShader* kxDecalRenderer::CreateShader(const std::u16string& fileName)
{
    kxShader* shader = buffer.video != nullptr ? buffer.video->CreateShader(fileName) : nullptr;
    if (shader != nullptr)
    {
        shader->SetParent(this);
    }
    return shader;
}

void kxDecalRenderer::OnGameReset()
{
    DecalCounter += kDecalRingSize;
}

void kxDecalRenderer::OnRender(const kxRenderPayload* payload)
{
    std::vector<kxQueuedDecal>& queue = FrameQueue();
    if (payload->passIndex != kGeometryPass || payload->styleKey != 0 || queue.empty())
    {
        return;
    }
    std::int32_t total = 0;
    for (const kxDecalType* type : types)
    {
        total += static_cast<std::int32_t>(type->queued.size());
    }
    // The vertex buffer and the quad indices hold kQuadCapacity decals: a frame's surplus is not drawn.
    total = std::min(total, kQuadCapacity);
    std::uint8_t* out = total > 0 ? buffer.Lock(total) : nullptr;
    if (out != nullptr)
    {
        std::int32_t written = 0;
        for (const kxDecalType* type : types)
        {
            for (std::size_t i = 0; i < type->queued.size() && written < total; ++i, ++written)
            {
                const kxQueuedDecal& decal = queue[static_cast<std::size_t>(type->queued[i])];
                for (int c = 0; c < 4; ++c)
                {
                    out = WriteColourVertex(out, buffer.layout, decal.corners[c], decal.colour,
                                            decal.texCoords[c].x, decal.texCoords[c].y);
                }
            }
        }
        buffer.Unlock(total);
        std::int32_t before = 0;
        for (const kxDecalType* type : types)
        {
            const std::int32_t count =
                std::min(static_cast<std::int32_t>(type->queued.size()), total - before);
            if (count <= 0)
            {
                continue;
            }
            if (type->shader != nullptr)
            {
                buffer.Bind();
                SetTexture(textureId, type->texture);
                SetMatrix(worldId, &IdentityMatrix);
                buffer.video->SetShader(type->shader, kGeometryPass, 0);
                buffer.video->DrawIndexed(kxRange{6 * before, 6 * count}, kxRange{4 * before, 4 * count}, 4);
            }
            before += count;
        }
    }
    queue.clear();
    for (kxDecalType* type : types)
    {
        type->queued.clear();
    }
}
