#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/eventfilter.h>
#include <wx/init.h>

#include "editor/EditorInterface.h"
#include "editor/LinkweaveApp.h"
#include "editor/LinkweaveView.h"
#include "editor/PaletteDialog.h"
#include "editor/graph/Document.h"
#include "editor/graph/LogicTriggerEditors.h"
#include "engine/core/Stream.h"
#include "engine/net/NetNode.h"
#include "platform/mfc/wx/WinApp.h"
#include "support/CurrentDirectory.h"
#include "support/TempDir.h"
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

// A mission of `count` time triggers, each with a time of its own (so that every description line is a text
// of its own), packed as BM_EditorRedraw packs them; each links to the next in its row and the first half
// to the one below, about 3,000 links; the mission node links to the first of every row.
kxScript PackedMission(std::int32_t count)
{
    constexpr std::int32_t kColumns = 40;
    const std::int32_t rows = (count + kColumns - 1) / kColumns;
    kxScript script;
    script.nodes.push_back(kxScriptNode{"kxStartTrigger", {}, {0, 0, 150, 60}, {}});
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::int32_t x = 200 + (i % kColumns) * (1600 - 150) / (kColumns - 1);
        const std::int32_t y = (i / kColumns) * (1280 - 40) / std::max(rows - 1, 1);
        kxScriptNode node{"kxTimeTrigger", {}, {x, y, x + 150, y + 37}, {}};
        node.values["duration"] = static_cast<float>(i) / 100.0f;
        if (i % kColumns != kColumns - 1 && i + 1 < count)
        {
            node.links.push_back(i + 2);
        }
        if (i < count / 2 && i + kColumns < count)
        {
            node.links.push_back(i + kColumns + 1);
        }
        if (i % kColumns == 0)
        {
            script.nodes[0].links.push_back(i + 1);
        }
        script.nodes.push_back(node);
    }
    script.roots = {0};
    return script;
}

// The editor as "-ME" starts it on the X server, with the mission opened from a file in a folder of its own.
class RunningEditor
{
public:
    explicit RunningEditor(const kxScript& mission) : inFolder(dir.Path())
    {
        setenv("XDG_CONFIG_HOME", (dir.Path() + "/config").c_str(), 1);
        const std::vector<std::uint8_t> bytes = WriteScript(mission);
        std::ofstream(dir.File("Bench.kxScript"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        app.m_lpCmdLine = u"-ME Bench.kxScript";
        started = app.InitInstance();
        for (int round = 0; round < 2000 && started && (View() == nullptr || !View()->Canvas()->IsShownOnScreen());
             ++round)
        {
            wxYield();
            wxMilliSleep(5);
        }
        // The first drawing (on the screen) makes the texts' pictures.
        for (int round = 0; round < 2000 && started && paints.count == 0; ++round)
        {
            wxYield();
            wxMilliSleep(5);
        }
    }
    ~RunningEditor()
    {
        if (!started)
        {
            return;
        }
        for (wxDocument* document : app.DocManager()->GetDocumentsVector())
        {
            document->Modify(false);
        }
        if (app.m_pMainWnd != nullptr)
        {
            app.m_pMainWnd->Close(true);
        }
        wxYield();
        app.ExitInstance();
        wxYield();
    }

    bool Ready() const { return started && View() != nullptr && View()->Canvas()->IsShownOnScreen(); }
    CLinkweaveView* View() const { return dynamic_cast<CLinkweaveView*>(app.DocManager()->GetCurrentView()); }
    // What the view asked to draw again, drawn now, as the next paint would; false when nothing was drawn.
    bool Paint() const
    {
        if (View() == nullptr)
        {
            return false;
        }
        const int before = paints.count;
        View()->Canvas()->Update();
        return paints.count != before;
    }

private:
    // Counts the paints of every window.
    struct PaintCount final : wxEventFilter
    {
        PaintCount() { wxEvtHandler::AddFilter(this); }
        ~PaintCount() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override
        {
            count += event.GetEventType() == wxEVT_PAINT ? 1 : 0;
            return Event_Skip;
        }
        int count = 0;
    };

    PaintCount paints;
    TempDir dir;
    CurrentDirectory inFolder;
    CLinkweaveApp& app = TheLinkweaveApp();
    bool started = false;
};

// The editor with the packed mission of the benchmark's size; null (and the benchmark skipped) without a display
// or when the mission did not open.
std::unique_ptr<RunningEditor> OpenPackedMission(benchmark::State& state)
{
    if (!WxStarted())
    {
        state.SkipWithError("no X display (run under xvfb-run)");
        return nullptr;
    }
    auto editor = std::make_unique<RunningEditor>(PackedMission(static_cast<std::int32_t>(state.range(0))));
    if (!editor->Ready())
    {
        state.SkipWithError("the editor did not open the mission");
        return nullptr;
    }
    return editor;
}

// One zoom step (the wheel's, 12 either way, through zooms not seen before) and the view drawn at the new
// zoom, the graph filling the screen. Texts met at a new zoom are drawn from another zoom's pictures until
// theirs are made in idle time: the figure is the step the user waits for.
void BM_EditorZoom(benchmark::State& state)
{
    const std::unique_ptr<RunningEditor> running = OpenPackedMission(state);
    if (running == nullptr)
    {
        return;
    }
    RunningEditor& editor = *running;
    CLinkweaveView& view = *editor.View();
    std::int32_t zoom = 80;
    std::int32_t step = 12;
    for (auto _ : state)
    {
        if (zoom + step >= 200 || zoom + step <= 5)
        {
            step = -step;
            // Back through zooms of other values.
            zoom += step > 0 ? 1 : -1;
        }
        zoom += step;
        view.SetZoom(zoom);
        if (!editor.Paint())
        {
            state.SkipWithError("the view was not drawn");
            break;
        }
    }
    state.counters["zoom"] = zoom;
}
BENCHMARK(BM_EditorZoom)->Arg(2000)->Unit(benchmark::kMillisecond);

// 240 nodes (six rows) band-selected and dragged with the mouse: one mouse move of the drag, and the view
// drawn again where it changed, as the next paint draws it.
void BM_EditorDrag(benchmark::State& state)
{
    const std::unique_ptr<RunningEditor> running = OpenPackedMission(state);
    if (running == nullptr)
    {
        return;
    }
    RunningEditor& editor = *running;
    CLinkweaveView& view = *editor.View();
    const auto device = [&](std::int32_t x, std::int32_t y) {
        return CPoint{x * view.Zoom() / 100, y * view.Zoom() / 100};
    };
    // The band around the first six rows (25 units apart, 37 high), from the bottom right.
    view.OnLButtonDown(0, device(1900, 170));
    view.OnMouseMove(MK_LBUTTON, device(190, -1));
    view.OnLButtonUp(0, device(190, -1));
    if (view.Selection().SelectedNodes().size() != 240)
    {
        state.SkipWithError("the band did not select 240 nodes");
        return;
    }
    editor.Paint();
    const CPoint grab = device(view.Selection().SelectedNodes().front()->GetRect().left + 60,
                               view.Selection().SelectedNodes().front()->GetRect().top + 20);
    view.OnLButtonDown(0, grab);
    std::int32_t offset = 0;
    for (auto _ : state)
    {
        offset = offset == 0 ? 8 : 0;
        view.OnMouseMove(MK_LBUTTON, CPoint{grab.x + offset, grab.y + offset});
        if (!editor.Paint())
        {
            state.SkipWithError("the view was not drawn");
            break;
        }
    }
    view.OnLButtonUp(0, CPoint{grab.x + offset, grab.y + offset});
    state.counters["selected"] = static_cast<double>(view.Selection().SelectedNodes().size());
}
BENCHMARK(BM_EditorDrag)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
