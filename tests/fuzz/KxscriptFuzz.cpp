// Reads a mission script from the input with every creator of the class factory: any bytes must give a
// whole graph or a clean rejection that leaves no object behind. A graph that was read is started (its
// roots triggered, a few world steps) and written back by the game's writer, and that file must read again
// into as many objects as the writer wrote (a started graph may have destroyed nodes or made entities).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "MissionScripts.h"
#include "engine/core/EngineMessages.h"
#include "game/mission/core/ScriptLoader.h"
#include "support/TestEntityManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    BuildEveryNodeClass();

    TestEntityManager manager;
    std::vector<std::int32_t> roots{-7};
    kxMemoryStream stream(u"Scripts\\Fuzz.kxScript", data, size);
    if (!ReadMission(manager, stream, roots))
    {
        if (!manager.entities.empty() || roots != std::vector<std::int32_t>{-7})
        {
            std::abort();
        }
        return 0;
    }
    TriggerRoots(&manager, roots);
    for (int step = 0; step < 2; ++step)
    {
        float dt = 1.0f / 75.0f;
        manager.Broadcast(kxUpdate, dt);
    }
    manager.FlushDeletes();

    kxMemoryOutputStream out;
    kxDumpWriter writer;
    writer.manager = &manager;
    writer.WriteDump(out, roots);
    TestEntityManager again;
    std::vector<std::int32_t> rootsAgain;
    kxMemoryStream written(u"Scripts\\Again.kxScript", out.Bytes());
    if (!ReadMission(again, written, rootsAgain) || again.entities.size() != writer.serialsByHandle.size() ||
        rootsAgain.size() != roots.size())
    {
        std::abort();
    }
    DeleteAll(again);
    DeleteAll(manager);
    // A clean that ran its first phase alone still holds deletions back.
    manager.FlushDeletes();
    return 0;
}
