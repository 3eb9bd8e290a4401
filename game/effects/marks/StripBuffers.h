#pragma once
// What skid marks and speed trails own: their parameters ("Tex0" and the world's parameters above them), a
// vertex and an index buffer that they write in place, and their effect, which draws what lies in the
// buffers range by range. Both kinds are pooled; an object given back stays registered, so that what it drew
// keeps fading, until a game reset deletes it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EntityManager.h"
#include "engine/render/Video.h"
#include "engine/render/formats/ParameterSet.h"
#include "game/common/GameEntities.h"
#include "game/effects/EffectObjects.h"
#include "platform/gfx/Types.h"

class kxShader;
class kxTexture;
struct kxRenderPayload;

struct kxStripBuffers
{
    // Lock flag: writes beside what the device may still be drawing.
    static constexpr std::int32_t kNoOverwrite = 2;

    // Nothing but the parameters without a video.
    kxStripBuffers(const std::vector<gfx::VertexElement>& elements, std::int32_t stride,
                   std::int32_t vertexCount, std::int32_t indexCount, const std::u16string& textureName,
                   const std::u16string& effectName);
    ~kxStripBuffers();
    kxStripBuffers(const kxStripBuffers&) = delete;
    kxStripBuffers& operator=(const kxStripBuffers&) = delete;

    // Whether there is anything to write: the buffers exist and the effect draws in some pass of style 0.
    bool Writable();
    // Whether the effect draws in the message's pass.
    bool DrawsIn(const kxRenderPayload& payload);
    // One indexed triangle list of the ranges, in the message's pass.
    void Draw(const kxRenderPayload& payload, const kxRange& indices, const kxRange& vertices);

    kxParameterSet parameters;
    kxVideo* video = nullptr;
    std::unique_ptr<kxVertexFormat> format;
    std::unique_ptr<kxVertexBuffer> vertices;
    std::unique_ptr<kxIndexBuffer> indices;
    std::unique_ptr<kxShader> shader;
    kxTexture* texture = nullptr;
};

// The pool's first object, or a new one under the world's parameters registered with the game's entities;
// null without a game.
template <class Strip> Strip* TakeStrip(std::vector<Strip*>& pool)
{
    if (Strip* strip = TakeFirst(pool))
    {
        return strip;
    }
    if (GameEntities == nullptr)
    {
        return nullptr;
    }
    auto* strip = new Strip();
    strip->buffers.parameters.SetParent(GameWorldParameters);
    GameEntities->Add(strip);
    return strip;
}
