/*
 * Holds the world render's lifetime and its per-step work. Construction makes the two dynamic
 * buffers once; Clear drops what a load filled in but keeps those buffers, so they serve the next
 * load. Between loads, OnUpdate runs and thins the active list, and OnCollisionCull decides by
 * distance which pairs are worth testing. The batch list pointer, the object space and the active
 * list are globals shared with other code.
 */
#include "game/session/world/WorldRender.h"

#include "engine/core/EntityManager.h"
#include "engine/maths/Camera.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/session/Game.h"
#include "game/session/GameState.h"
#include "game/session/world/WorldObject.h"
#include "game/vehicles/cartypes/EntityCamera.h"

kxBatchList* CurrentBatchList = nullptr;
kxBatchList DefaultBatchList;
std::int32_t TransformedObjectCount = 0;
kxSpaceGeom* DynamicObjectSpace = nullptr;

namespace
{

constexpr std::int32_t kDynamicVertexCount = 65536;
constexpr std::int32_t kDynamicIndexCount = 131072;

bool Near(const Vec3& a, const Vec3& b)
{
    // Compares squares, so no root is taken; a point at exactly 2000 is out.
    return (a - b).LengthSquared() < kxWorldRender::kActiveRange * kxWorldRender::kActiveRange;
}

} // namespace

void kxRenderSet::ClearBatches()
{
    if (CurrentBatchList != nullptr)
    {
        for (kxRenderBatch& batch : *CurrentBatchList)
        {
            // Only the entries go; the batches keep their shaders, so the list needs no new
            // binding.
            batch.entries.clear();
        }
    }
    TransformedObjectCount = 0;
}

kxWorldRender::kxWorldRender()
{
    // Without a video device both buffers stay null, which the streaming and drawing passes test
    // for.
    if (gEngine->video != nullptr)
    {
        dynamicVertices = gEngine->video->CreateDynamicVertexBuffer(
            static_cast<std::int32_t>(sizeof(kxSharedVertex)), kDynamicVertexCount, true);
        dynamicIndices =
            gEngine->video->CreateDynamicIndexBuffer(kDynamicIndexCount, kDynamicVertexCount, true);
    }
}

kxWorldRender::~kxWorldRender()
{
    Clear();
}

kxShader* kxWorldRender::MaterialShader(std::int32_t index) const
{
    if (index < 0 || index >= MaterialCount())
    {
        return nullptr;
    }
    return materials[static_cast<std::size_t>(index)].shader.get();
}

void kxWorldRender::BindBatches(kxBatchList& batches) const
{
    const std::int32_t count = MaterialCount();
    batches.Assign(count, kxRenderBatch{});
    for (std::int32_t i = 0; i < count; ++i)
    {
        batches[i].shader = MaterialShader(i);
    }
}

std::int32_t kxWorldRender::SharedVertexOf(const kxModelSubset& subset, std::int32_t k) const
{
    const std::uint32_t stored =
        static_cast<std::uint32_t>(sharedIndices[static_cast<std::size_t>(subset.firstIndex + k)]);
    // The 16-bit mask undoes the wrap. With firstVertex 70000 and a stored 4470, 4470 - 70000 is 6
    // modulo 65536, giving vertex 70006.
    const std::uint32_t offset = (stored - static_cast<std::uint32_t>(subset.firstVertex)) & 0xFFFFu;
    return subset.firstVertex + static_cast<std::int32_t>(offset);
}

void kxWorldRender::Clear()
{
    // The boxes in the space belong to objects that may outlive this load; take the space away first.
    delete DynamicObjectSpace;
    DynamicObjectSpace = nullptr;
    GameDynamicObjects = nullptr;
    ActiveDynamicObjects.clear();
    for (kxOffsetRigidBody* body : DynamicBodyPool)
    {
        delete body;
    }
    DynamicBodyPool.clear();
    // These two lists hold plain pointers, so clearing them deletes no object.
    staticObjects.clear();
    dynamicObjects.clear();
    models.clear();
    materials.clear();
    sharedIndices.clear();
    sharedVertices.clear();
    sharedFormat.reset();
    chunks.clear();
    // Its batches point at shaders the materials owned, so it must not outlive them.
    DefaultBatchList.Clear();
}

void kxWorldRender::OnGameReset()
{
    ActiveDynamicObjects.clear();
}

void kxWorldRender::OnUpdate(const float* dt)
{
    timer += *dt;
    // The index moves on only when the object stays: erasing shifts the next one into slot i, and
    // stepping as well would skip it.
    for (std::size_t i = 0; i < ActiveDynamicObjects.size();)
    {
        if (ActiveDynamicObjects[i]->UpdateActive(*dt))
        {
            ++i;
        }
        else
        {
            ActiveDynamicObjects.erase(ActiveDynamicObjects.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void kxWorldRender::OnCollisionCull(kxCollisionCullPayload* payload)
{
    const kxCollisionGeom* other = payload->other;
    if (other == nullptr)
    {
        payload->collide = 0;
        return;
    }
    if ((other->flags & kxCollisionGeom::kAlways) != 0)
    {
        payload->collide = 1;
        return;
    }
    const Vec3 where = other->GetPosition();
    // One nearby point is enough: a geom 2500 from the camera but 1500 from an activity point
    // still collides.
    if (GameState != nullptr && GameState->camera != nullptr && Near(where, GameState->camera->Position()))
    {
        payload->collide = 1;
        return;
    }
    const kxGame* game = GameState != nullptr ? GameState->gameMode : nullptr;
    if (game != nullptr)
    {
        for (const kxActivityPoint& point : game->activityPoints)
        {
            if (Near(where, point.position))
            {
                payload->collide = 1;
                return;
            }
        }
    }
    payload->collide = 0;
}
