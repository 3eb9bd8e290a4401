// Plays a mission script from the input for three seconds of the game's time: read with every creator of
// the class factory, its roots triggered, then 225 world steps (kxUpdate and kxFinalUpdate, deletions
// flushed after each), in a single-player game that keeps its caption and activity points. A script that
// keeps one step from returning (a loop its nodes drive) shows as a timeout (scripts/test.sh runs the
// fuzz targets with one).
#include <cstdint>
#include <vector>

#include "MissionScripts.h"
#include "engine/core/EngineMessages.h"
#include "game/mission/core/ScriptLoader.h"
#include "support/SinglePlayerGame.h"
#include "support/TestEntityManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    BuildEveryNodeClass();
    SinglePlayerGame game;
    MissionGame = &game;
    TestEntityManager manager;
    std::vector<std::int32_t> roots;
    kxMemoryStream stream(u"Scripts\\Fuzz.kxScript", data, size);
    if (ReadMission(manager, stream, roots))
    {
        TriggerRoots(&manager, roots);
        for (int step = 0; step < 225; ++step)
        {
            float dt = 1.0f / 75.0f;
            manager.Broadcast(kxUpdate, dt);
            manager.Broadcast(kxFinalUpdate, dt);
            manager.FlushDeletes();
        }
    }
    DeleteAll(manager);
    manager.FlushDeletes();
    MissionGame = nullptr;
    return 0;
}
