#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/Stream.h"
#include "game/mission/core/ClassFactory.h"
#include "game/mission/core/Dump.h"
#include "support/TestEntityManager.h"
#include "tools/script/ScriptGenerator.h"

namespace
{

// A script of one start trigger over a tree of logic nodes about 12 deep with links back up, read from
// memory into an entity manager: every node created, registered, loaded and told kxSceneAdd.
void BM_LoadScript(benchmark::State& state)
{
    kxScriptTreeOptions options;
    options.nodeCount = static_cast<std::int32_t>(state.range(0));
    const std::vector<std::uint8_t> bytes = WriteScript(GenerateScriptTree(options));
    BuildClassFactory();
    for (auto _ : state)
    {
        TestEntityManager manager;
        kxDumpReader reader;
        reader.manager = &manager;
        for (const kxClassCreator& creator : kxClassFactory)
        {
            reader.AddClassCreator(&creator);
        }
        kxMemoryStream stream(u"Scripts\\Bench.kxScript", bytes);
        std::vector<std::int32_t> roots;
        if (!reader.ReadDump(stream, roots, 1) || manager.entities.size() != static_cast<std::size_t>(state.range(0)))
        {
            state.SkipWithError("the generated script did not read whole");
            break;
        }
        state.PauseTiming();
        while (!manager.entities.empty())
        {
            manager.Delete(manager.entities.begin()->second);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadScript)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
