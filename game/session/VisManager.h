#pragma once
// The visibility manager decides, per rendered view, which entities are worth drawing: it follows the
// game's entity manager as a listener, the cull pass asks it to fill the view's render set, and the draw
// pass sends kxRender to what survived and to the entities that take part in no visibility test.
//
// This is a stand-in without the visibility grid and ".KXV" file: every entity that handles kxRender is in
// the render-only list and is drawn in every view, and nothing is asked kxVisTest; the real manager
// replaces this header and its source.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EntityManager.h"
#include "engine/maths/Maths.h"

class kxCamera;
class kxRenderSet;
struct kxRenderPayload;

class kxVisManager : public kxEntityListener
{
public:
    kxVisManager();

    void EntityAdded(kxMessageHandler* entity) override;
    void EntityRemoved(kxMessageHandler* entity) override;
    void Forget(kxMessageHandler* entity) override;
    // Delivers nothing.
    int Broadcast(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender) override;

    // Also lowers the smallest occluder identifier to the entity's.
    void AddOccluder(kxMessageHandler* entity);
    void AddVisTestEntity(kxMessageHandler* entity);
    void RemoveVisTestEntity(kxMessageHandler* entity);
    // The grid over the box; the stand-in builds none.
    void BuildGrid(const Box& box);
    // A ".KXV" file; the stand-in reads none.
    void ReadVisibility(const std::u16string& fileName);
    // `first` and `second` go into the visibility question unused by the manager.
    void GatherVisible(kxCamera* camera, std::int32_t first, std::int32_t second, kxRenderSet& set);
    // kxRender to the set's draw list, then to the render-only list.
    void RenderVisible(kxRenderPayload& payload, kxRenderSet& set);
    void PreRender() {}
    void DrawBlocks(kxCamera* camera);

    std::vector<kxMessageHandler*> occluders;
    std::vector<kxMessageHandler*> visTest;
    std::vector<kxMessageHandler*> renderOnly;
    Box worldBox;
    static constexpr std::uint32_t kNoOccluder = 10000000;
    // Stored identifiers are relative to it.
    std::uint32_t smallestOccluderId = kNoOccluder;
};
