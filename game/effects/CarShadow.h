#pragma once
// The dark blob under every visible car: one textured quad per car, laid on the ground by the car itself.
// Each car that the main view sees hands its four ground corners to AddShadow during the visibility pass;
// all quads of the frame are one indexed draw from a streaming buffer over a shared quad index buffer. The
// world's shadow is kxCarShadow::current.
#include <cstdint>
#include <memory>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/render/formats/ParameterSet.h"
#include "game/common/GameMessages.h"
#include "game/effects/EffectObjects.h"

class kxIndexBuffer;
class kxShader;
class kxTexture;
class kxVertexFormat;
class kxVideo;
struct kxDynamicBuffer;

class kxCarShadow : public kxParameterSet, public kxEntity, public kxCurrentInstance<kxCarShadow>
{
    KX_DECLARE_TYPE(kxCarShadow)
    KX_DECLARE_HANDLERS(kxCarShadow, kxEntity, kxOn<kxUpdate, &kxCarShadow::OnUpdate>,
                        kxOn<kxRender, &kxCarShadow::OnRender>)

public:
    static constexpr std::int32_t kVertexCount = 3072;
    // One lock of the streaming buffer: the shadows a frame can hold.
    static constexpr std::int32_t kVerticesPerFrame = 256;
    static constexpr std::int32_t kMaxShadows = kVerticesPerFrame / 4;
    // Position and texture coordinate.
    static constexpr std::int32_t kStride = 20;

    kxCarShadow();
    ~kxCarShadow() override;

    // The corners take the texture's corners (0, 0), (0, 1), (1, 0) and (1, 1) in this order. Shadows past
    // what one frame holds are dropped.
    void AddShadow(const Vec3& corner1, const Vec3& corner2, const Vec3& corner3, const Vec3& corner4);

    void OnUpdate();
    void OnRender(const kxRenderPayload* payload);

    // The shadows added since the last world step.
    std::int32_t quadCount = 0;

private:
    kxVideo* video = nullptr;
    std::unique_ptr<kxVertexFormat> format;
    std::unique_ptr<kxDynamicBuffer> vertices;
    std::unique_ptr<kxIndexBuffer> indices;
    std::unique_ptr<kxShader> shader;
    std::int32_t worldId = -1;
    // Where AddShadow writes while the buffer is locked; null otherwise.
    float* locked = nullptr;
};
