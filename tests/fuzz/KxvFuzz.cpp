// The ".KXV" reader on arbitrary bytes, over a registry of a few entities: a file is read whole or refused
// with the grid as it was, never a read or an allocation beyond what it holds; whatever it leaves must
// survive a gather from points in and around the grid, widening, writing, and its entities leaving.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Stream.h"
#include "engine/maths/Camera.h"
#include "game/common/OcclusionMessages.h"
#include "game/session/VisManager.h"
#include "game/session/world/WorldRender.h"
#include "support/TestEntityManager.h"

namespace
{

class Answering : public kxEntity
{
    KX_DECLARE_TYPE(Answering)
    KX_DECLARE_HANDLERS(Answering, kxEntity, kxOn<kxOcclusionData, &Answering::OnData>,
                        kxOn<kxVisTest, &Answering::OnVisTest>)

public:
    void OnData() {}
    void OnVisTest(kxVisTestPayload* payload) { payload->visible = true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TestEntityManager registry(1000);
    kxVisManager manager;
    registry.AddListener(&manager);
    std::vector<std::unique_ptr<Answering>> entities;
    for (int i = 0; i < 4; ++i)
    {
        entities.push_back(std::make_unique<Answering>());
        registry.Add(entities.back().get());
    }
    manager.smallestOccluderId = 1000;
    manager.blocks.resize(1);
    kxMemoryStream stream(u"Maps\\Fuzz.KXV", data, size);
    const bool read = manager.ReadVisibility(stream, &registry);
    if (!read && manager.blocks.size() != 1)
    {
        std::abort();
    }
    // Blocks cannot outnumber the bytes they were read from.
    if (manager.blocks.size() > size / 28 + 1)
    {
        std::abort();
    }
    kxCamera camera;
    kxRenderSet set;
    const Box& box = manager.worldBox;
    for (const float t : {-1.5f, -1.0f, -0.5f, 0.0f, 0.5f, 0.999f, 1.0f})
    {
        camera.SetPosition(box.centre + Vec3{box.halfExtents.x * t, 0.0f, box.halfExtents.z * t});
        manager.GatherVisible(&camera, 1, 31, set);
    }
    registry.Remove(entities[0].get());
    kxMemoryOutputStream out;
    manager.WriteVisibility(out, true);
    manager.GatherVisible(&camera, 1, 31, set);
    return 0;
}
