// Stand-in visibility manager: no grid and no visibility tests; whatever handles kxRender is drawn in
// every view.
#include <algorithm>

#include "engine/core/EngineMessages.h"
#include "engine/core/Log.h"
#include "engine/core/VectorHelpers.h"
#include "game/session/VisManager.h"
#include "game/session/world/WorldRender.h"

namespace
{

// Delivers kxRender to the entries as they are when the pass starts: a handler that removes or deletes
// an entity shortens the list at once, and the caller's dispatch keeps deleted entities alive meanwhile.
void SendRender(const std::vector<kxMessageHandler*>& list, kxRenderPayload& payload)
{
    const auto messageId = kxRender.Id();
    const std::vector<kxMessageHandler*> snapshot(list);
    for (kxMessageHandler* entity : snapshot)
    {
        if (entity == nullptr)
        {
            LogMessage(gLog, "Invalid entity in scene");
            continue;
        }
        entity->Handle(messageId, &payload, static_cast<std::int32_t>(sizeof(payload)), 0);
    }
}

} // namespace

kxVisManager::kxVisManager()
{
    LogMessage(gLog, "kxVisManager: stand-in visibility, every entity that renders is drawn");
}

void kxVisManager::EntityAdded(kxMessageHandler* entity)
{
    if (entity->CanHandle(kxRender.Id()))
    {
        renderOnly.push_back(entity);
    }
}

void kxVisManager::EntityRemoved(kxMessageHandler* entity)
{
    EraseFirstValue(renderOnly, entity);
}

void kxVisManager::Forget(kxMessageHandler* entity)
{
    EraseFirstValue(visTest, entity);
    EraseFirstValue(renderOnly, entity);
}

int kxVisManager::Broadcast(std::int32_t, void*, std::int32_t, std::int32_t)
{
    return 0;
}

void kxVisManager::AddOccluder(kxMessageHandler* entity)
{
    occluders.push_back(entity);
    smallestOccluderId = std::min(smallestOccluderId, static_cast<std::uint32_t>(entity->id));
}

void kxVisManager::AddVisTestEntity(kxMessageHandler* entity)
{
    visTest.push_back(entity);
}

void kxVisManager::RemoveVisTestEntity(kxMessageHandler* entity)
{
    EraseFirstValue(visTest, entity);
}

void kxVisManager::BuildGrid(const Box& box)
{
    worldBox = box;
    LogMessage(gLog, "kxVisManager: stand-in, no visibility grid is built");
}

void kxVisManager::ReadVisibility(const std::u16string& fileName)
{
    LogMessage(gLog, "kxVisManager: stand-in, %s is not read", fileName.c_str());
}

void kxVisManager::GatherVisible(kxCamera*, std::int32_t, std::int32_t, kxRenderSet& set)
{
    set.visible.clear();
    set.draw.clear();
}

void kxVisManager::RenderVisible(kxRenderPayload& payload, kxRenderSet& set)
{
    if (owner != nullptr)
    {
        owner->BeginDispatch();
    }
    SendRender(set.draw, payload);
    SendRender(renderOnly, payload);
    if (owner != nullptr)
    {
        owner->EndDispatch();
    }
}

void kxVisManager::DrawBlocks(kxCamera*) {}
