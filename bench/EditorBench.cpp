#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "editor/graph/Document.h"
#include "engine/core/Stream.h"
#include "tools/script/ScriptGenerator.h"

namespace
{

// The generated tree of logic nodes (as BM_LoadScript reads it in the game) opened in an editor document
// through the palette's factories, every node described, and saved again.
void BM_EditorLoadSave(benchmark::State& state)
{
    kxScriptTreeOptions options;
    options.nodeCount = static_cast<std::int32_t>(state.range(0));
    const std::vector<std::uint8_t> bytes = WriteScript(GenerateScriptTree(options));
    for (auto _ : state)
    {
        auto doc = std::make_unique<CLinkweaveDoc>();
        kxMemoryStream input(u"Scripts\\Bench.kxScript", bytes);
        kxMemoryOutputStream output;
        if (!doc->Read(input) || doc->nodes.size() != static_cast<std::size_t>(state.range(0)) || !doc->Write(output))
        {
            state.SkipWithError("the generated script did not open whole");
            break;
        }
        benchmark::DoNotOptimize(output.Bytes().data());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EditorLoadSave)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
