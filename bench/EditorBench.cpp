#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include "editor/EditorInterface.h"
#include "editor/LinkweaveView.h"
#include "editor/PaletteDialog.h"
#include "editor/graph/Document.h"
#include "editor/graph/LogicTriggerEditors.h"
#include "engine/core/Stream.h"
#include "engine/net/NetNode.h"
#include "platform/mfc/wx/WinApp.h"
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
        if (!doc->Read(input) || doc->nodes.size() != static_cast<std::size_t>(state.range(0)) ||
            !doc->Write(output))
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

namespace
{

// wxWidgets on the X server of DISPLAY, once for the program; false without one.
bool WxStarted()
{
    static const bool started = []
    {
        int argc = 1;
        char name[] = "velvet_bench";
        char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }();
    if (started)
    {
        InstallEditorInterface();
    }
    return started;
}

// A view's whole drawing of a graph of time triggers, each linked to the next and the first half also to
// the seventh after, packed into 1280 by 1024 pixels at the view's first zoom (80): every node and link in
// view, drawn into a bitmap of the screen's size as a paint would draw them.
void BM_EditorRedraw(benchmark::State& state)
{
    if (!WxStarted())
    {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    const auto count = static_cast<std::int32_t>(state.range(0));
    auto* document = new kxWxDocument(std::make_unique<CLinkweaveDoc>());
    auto& doc = *static_cast<CLinkweaveDoc*>(document->Document());
    constexpr std::int32_t kColumns = 40;
    const std::int32_t rows = (count + kColumns - 1) / kColumns;
    std::vector<kxEditNode*> nodes;
    for (std::int32_t i = 0; i < count; ++i)
    {
        auto* node = new kxEditTimeTrigger();
        const std::int32_t x = (i % kColumns) * (1600 - 150) / (kColumns - 1);
        const std::int32_t y = (i / kColumns) * (1280 - 40) / std::max(rows - 1, 1);
        node->SetRect(x, y, x + 150, y + 37);
        doc.AppendNode(node);
        doc.Registry()->Add(node->GetRuntimeObject());
        nodes.push_back(node);
    }
    std::int32_t links = 0;
    for (std::int32_t i = 0; i + 1 < count; ++i)
    {
        nodes[static_cast<std::size_t>(i)]->AddLink(nodes[static_cast<std::size_t>(i + 1)],
                                                    kxLinkKind::Normal);
        ++links;
    }
    for (std::int32_t i = 0; i + 7 < count && links < count * 3 / 2; ++i)
    {
        nodes[static_cast<std::size_t>(i)]->AddLink(nodes[static_cast<std::size_t>(i + 7)],
                                                    kxLinkKind::Normal);
        ++links;
    }
    auto* view = new CLinkweaveView();
    view->SetDocument(document);
    wxBitmap screen(1280, 1024, 24);
    for (auto _ : state)
    {
        wxMemoryDC dc(screen);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        view->OnDraw(&dc);
    }
    state.counters["links"] = links;
    // The document goes with its last view.
    delete view;
    DestroyPaletteDialog();
}
BENCHMARK(BM_EditorRedraw)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
