/*
 * Creates the buffers, vertex format, texture and effect that a strip needs, and draws index
 * ranges from them. Callers ask Writable before locking a buffer and DrawsIn before calling Draw,
 * which tests nothing itself.
 */
#include "game/effects/marks/StripBuffers.h"

#include "engine/core/EngineMessages.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"

kxStripBuffers::kxStripBuffers(const std::vector<gfx::VertexElement>& elements, std::int32_t stride,
                               std::int32_t vertexCount, std::int32_t indexCount,
                               const std::u16string& textureName, const std::u16string& effectName)
    : video(gVideo)
{
    const std::int32_t textureId = parameters.AddParameter(u"Tex0", 3, false);
    // The shader stays null without a video, so Writable and DrawsIn both answer false.
    if (video == nullptr)
    {
        return;
    }
    format.reset(video->GetVertexFormat(elements));
    vertices.reset(video->CreateVertexBuffer(stride, vertexCount, true, true));
    indices.reset(video->CreateIndexBuffer(indexCount, vertexCount, true, true));
    texture = video->GetTexture(textureName);
    parameters.SetTexture(textureId, texture);
    shader.reset(video->CreateShader(effectName));
    if (shader != nullptr)
    {
        // The shader is given the address of a member, which stays valid because the struct cannot
        // be copied.
        shader->SetParent(&parameters);
    }
}

kxStripBuffers::~kxStripBuffers() = default;

bool kxStripBuffers::Writable()
{
    return shader != nullptr && shader->GetPassMask(0) != 0 && vertices != nullptr && indices != nullptr;
}

bool kxStripBuffers::DrawsIn(const kxRenderPayload& payload)
{
    return shader != nullptr && (shader->GetPassMask(0) & payload.passMask) != 0;
}

// Needs DrawsIn to have returned true: a shader then exists, and with it the video. The strips
// write indices that count from the start of the vertex buffer, not of the range.
void kxStripBuffers::Draw(const kxRenderPayload& payload, const kxRange& indexRange,
                          const kxRange& vertexRange)
{
    video->SetVertexBuffer(0, vertices.get());
    video->SetIndexBuffer(indices.get());
    video->SetVertexFormat(format.get());
    video->SetShader(shader.get(), payload.passIndex, 0);
    video->DrawIndexed(indexRange, vertexRange, 4);
}
