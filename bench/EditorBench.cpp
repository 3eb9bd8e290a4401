#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/graph/Document.h"
#include "engine/core/Stream.h"
#include "tools/script/ScriptGenerator.h"
#include "tools/script/ScriptWriter.h"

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

// 5,000 nodes of every class a script holds, in turn, each linking back to the one before; the start trigger
// is the root and links to all of them, so that no chain of first references runs deep.
kxScript AllClassesScript(std::int32_t nodeCount)
{
    std::vector<std::string> classes;
    for (const kxScriptClass& type : ScriptClasses())
    {
        if (type.name != "kxStartTrigger")
        {
            classes.push_back(type.name);
        }
    }
    kxScript script;
    script.nodes.push_back(kxScriptNode{"kxStartTrigger", {}, {0, 0, 150, 60}, {}});
    for (std::int32_t i = 1; i < nodeCount; ++i)
    {
        kxScriptNode node{classes[static_cast<std::size_t>(i) % classes.size()], {}, {0, 40 * i, 150, 40 * i + 30}, {}};
        if (i > 1)
        {
            node.links = {i - 1};
        }
        script.nodes.push_back(node);
        script.nodes[0].links.push_back(i);
    }
    script.roots = {0};
    return script;
}

void BM_EditorLoadSaveAllClasses(benchmark::State& state)
{
    constexpr std::int32_t kNodes = 5000;
    const std::vector<std::uint8_t> bytes = WriteScript(AllClassesScript(kNodes));
    for (auto _ : state)
    {
        auto doc = std::make_unique<CLinkweaveDoc>();
        kxMemoryStream input(u"Scripts\\Bench.kxScript", bytes);
        kxMemoryOutputStream output;
        if (!doc->Read(input) || doc->nodes.size() != static_cast<std::size_t>(kNodes) || !doc->Write(output))
        {
            state.SkipWithError("the script of every class did not open whole");
            break;
        }
        benchmark::DoNotOptimize(output.Bytes().data());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
const auto* const allClasses =
    benchmark::RegisterBenchmark("BM_EditorLoadSave/AllClasses", &BM_EditorLoadSaveAllClasses)
        ->Unit(benchmark::kMillisecond);

} // namespace
