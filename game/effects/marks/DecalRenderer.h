#pragma once
// Decals: textured quads laid onto world surfaces (bullet holes, blood splats, light pools, the blob under a
// walking figure), each of a decal type (a texture and a shader) that its user registers once. Two kinds of
// ownership:
//   - ring decals live in one global ring of 4096 and are named by an id, the number of ring decals
//     allocated before them; the decal of id i sits in slot i mod 4096 and counts as overwritten once the
//     counter has moved a whole ring past it. The world keeps the ids of the decals that lie on it.
//   - owned decals are kxDecal records kept by an entity, which queues them while it is visible.
// The frame's queue refers to the decals themselves; one written over or destroyed while queued leaves a copy.
// Every frame the renderer draws, type by type in registration order, the decals queued for that type with
// one indexed draw from a shared streaming vertex buffer over a static quad index buffer.
//
//     std::int32_t id = DecalCounter;
//     kxDecal* decal = AllocDecal(&bulletHoles);
//     ... corners, texture coordinates, colour ...
//     QueueDecal(id);   // each frame it is in view; false once overwritten
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/render/formats/ParameterSet.h"
#include "game/common/GameMessages.h"
#include "game/effects/EffectGeometry.h"
#include "game/effects/EffectObjects.h"

class kxShader;
class kxTexture;

// Made and owned by its user, who registers it with kxDecalRenderer::AddType once.
struct kxDecalType
{
    kxTexture* texture = nullptr;
    kxShader* shader = nullptr;
    // Indices into this frame's queue.
    std::vector<std::int32_t> queued;
};

struct kxDecal
{
    // Null for an empty ring slot.
    kxDecalType* type = nullptr;
    Vec3 corners[4];
    Vec2 texCoords[4];
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};

    kxDecal() = default;
    // A copy stands nowhere in the frame's queue, whatever the original does.
    kxDecal(const kxDecal& other);
    // A queued decal that is written over or goes leaves the queue a copy of what it was, so the frame draws
    // what was queued.
    kxDecal& operator=(const kxDecal& other);
    ~kxDecal();

    // Draws the decal in this frame: the frame's queue refers to it and its type's list to that entry. A
    // decal without a type is not queued.
    void Queue() const;

private:
    // The frame queue it stands in (see DecalRenderer.cpp); 0 for none.
    mutable std::uint32_t queuedIn = 0;
};

constexpr std::int32_t kDecalRingSize = 4096;

// The number of ring decals ever allocated.
extern std::int32_t DecalCounter;

// The ring slot of id DecalCounter, given the type; the counter moves on. Overwrites the oldest decal.
kxDecal* AllocDecal(kxDecalType* type);
// The slot of a live id; null for an id overwritten by the ring or never handed out.
kxDecal* GetDecal(std::int32_t id);
// Queues a live decal; false when GetDecal has none for the id.
bool QueueDecal(std::int32_t id);
// The decals queued since the last drawing pass.
const std::vector<const kxDecal*>& DecalFrameQueue();

// The renderer of the world's decals is kxDecalRenderer::current.
class kxDecalRenderer : public kxParameterSet, public kxEntity, public kxCurrentInstance<kxDecalRenderer>
{
    KX_DECLARE_TYPE(kxDecalRenderer)
    KX_DECLARE_HANDLERS(kxDecalRenderer, kxEntity, kxOn<kxGameReset, &kxDecalRenderer::OnGameReset>,
                        kxOn<kxRender, &kxDecalRenderer::OnRender>)

public:
    // Quads one frame can draw; queued decals beyond them are dropped with the frame's queue.
    static constexpr std::int32_t kQuadCapacity = 16384;

    // Without a video it keeps the queue and draws nothing.
    kxDecalRenderer();

    // Registering a type twice lists it twice.
    void AddType(kxDecalType* type);
    // A shader of the file whose parameters come from the renderer; owned by the caller.
    kxShader* CreateShader(const std::u16string& fileName);
    // Gives a type that outlives its renderers (a global of the program) a shader of the file and lists it.
    // The shader is the video device's: it goes as the device closes, and the type forgets it then.
    void AddLastingType(kxDecalType& type, const std::u16string& shaderFile);

    // Every id handed out so far becomes overwritten; the ring keeps its data.
    void OnGameReset();
    // In pass 1 of the normal view: every queued decal, type by type, then the queue is emptied.
    void OnRender(const kxRenderPayload* payload);

    std::vector<kxDecalType*> types;

private:
    kxQuadStream buffer{kQuadCapacity};
    std::int32_t textureId = -1;
    std::int32_t worldId = -1;
};

// The pass in which decals are drawn and effects build their frame's geometry.
constexpr std::int32_t kGeometryPass = 1;
