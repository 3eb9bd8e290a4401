#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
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
#include "engine/files/FileSystem.h"
#include "engine/net/NetNode.h"
#include "game/session/GameState.h"
#include "platform/mfc/wx/WinApp.h"
#include "support/CurrentDirectory.h"
#include "support/TempDir.h"
#include "tools/script/ScriptGenerator.h"
#include "tools/script/ScriptWriter.h"

#include <gtk/gtk.h>
#include <glib.h>
#include <time.h>
#include <unistd.h>

// Xlib's macros come last.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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

// A mouse on the X server: XTest's motion, buttons and wheel on a connection of the bench's own, so that what
// it does reaches the editor as a user's mouse does, through the server and the toolkit's events. Also the
// server's own processor time, which the copy of the drawing to the screen ends in.
class ServerMouse
{
public:
    ServerMouse() : display(XOpenDisplay(nullptr))
    {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        if (display != nullptr && XTestQueryExtension(display, &event, &error, &major, &minor) == 0)
        {
            XCloseDisplay(display);
            display = nullptr;
        }
        // The server's process, from its lock file (":99" -> "/tmp/.X99-lock").
        const char* name = std::getenv("DISPLAY");
        const std::string number = name != nullptr ? std::string(name).substr(std::string(name).find(':') + 1) : "";
        std::ifstream lock("/tmp/.X" + number.substr(0, number.find('.')) + "-lock");
        lock >> serverPid;
    }
    ~ServerMouse()
    {
        if (display != nullptr)
        {
            XCloseDisplay(display);
        }
    }
    ServerMouse(const ServerMouse&) = delete;
    ServerMouse& operator=(const ServerMouse&) = delete;

    bool Ready() const { return display != nullptr; }
    void MoveTo(wxPoint screen)
    {
        XTestFakeMotionEvent(display, -1, screen.x, screen.y, 0);
        XFlush(display);
    }
    void Button(unsigned button, bool down)
    {
        XTestFakeButtonEvent(display, button, down ? 1 : 0, 0);
        XFlush(display);
    }
    // One notch away from the user (the zoom grows) or toward.
    void Notch(bool away)
    {
        Button(away ? 4 : 5, true);
        Button(away ? 4 : 5, false);
    }
    // The server's processor time so far in seconds; 0 when it cannot be read.
    double ServerSeconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(serverPid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t end = text.rfind(')');
        if (serverPid <= 0 || end == std::string::npos)
        {
            return 0.0;
        }
        std::istringstream fields(text.substr(end + 2));
        std::string field;
        double ticks = 0.0;
        // utime and stime are the 14th and 15th fields; the text after ")" starts at the 3rd.
        for (int index = 3; index <= 15 && fields >> field; ++index)
        {
            ticks += index >= 14 ? std::stod(field) : 0.0;
        }
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

private:
    Display* display = nullptr;
    long serverPid = 0;
};

// The editor as "-ME" starts it on the X server, with the mission opened from a file in a folder of its own,
// and its idle handler run as the program's application runs it.
class RunningEditor
{
public:
    explicit RunningEditor(const kxScript& mission) : inFolder(dir.Path())
    {
        // As "-ME" starts it: no game state and no file sources. The lobby benchmarks keep a game state and
        // the game folder's source for the program's run; with them the editor opens the game's own mission,
        // or looks for the command line's file in the game folder.
        GameState = nullptr;
        kxFileSystem::RemoveAllSources();
        setenv("XDG_CONFIG_HOME", (dir.Path() + "/config").c_str(), 1);
        const std::vector<std::uint8_t> bytes = WriteScript(mission);
        std::ofstream(dir.File("Bench.kxScript"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        wxTheApp->Bind(wxEVT_IDLE, &RunningEditor::OnIdle, this);
        app.m_lpCmdLine = u"-ME Bench.kxScript";
        started = app.InitInstance();
        for (int round = 0; round < 2000 && started && (View() == nullptr || !View()->Canvas()->IsShownOnScreen());
             ++round)
        {
            wxYield();
            wxMilliSleep(5);
        }
        // The first drawing (on the screen) makes the texts' pictures.
        for (int round = 0; round < 2000 && started && events.paints == 0; ++round)
        {
            wxYield();
            wxMilliSleep(5);
        }
    }
    ~RunningEditor()
    {
        if (started)
        {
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
        wxTheApp->Unbind(wxEVT_IDLE, &RunningEditor::OnIdle, this);
        kxFileSystem::RemoveAllSources();
        GameState = gameState;
    }
    RunningEditor(const RunningEditor&) = delete;
    RunningEditor& operator=(const RunningEditor&) = delete;

    bool Ready() const { return started && View() != nullptr && View()->Canvas()->IsShownOnScreen(); }
    CLinkweaveView* View() const { return dynamic_cast<CLinkweaveView*>(app.DocManager()->GetCurrentView()); }
    // The screen point of a point of the view's window.
    wxPoint Screen(CPoint client) const { return View()->Canvas()->ClientToScreen(wxPoint(client.x, client.y)); }

    // Runs the program's loop as its application does (waiting for the server, the toolkit's frames and
    // idle time) until the view has had the mouse event that `arrived` waits for (none: from now) and has
    // been drawn on the screen after it; false after 20 seconds.
    bool RunUntilDrawn(const std::function<bool(const wxMouseEvent&)>& arrived)
    {
        events.arrived = arrived;
        events.paintsAtArrival = arrived ? -1 : events.paints;
        const bool drawn = RunUntil([&] { return events.paintsAtArrival >= 0 && events.paints > events.paintsAtArrival; });
        events.arrived = nullptr;
        // What the program sent the server is on the screen.
        gdk_display_sync(gdk_display_get_default());
        return drawn;
    }

    // The rest after a notch, as a hand leaves the wheel: the loop runs on for half a second, in which whatever
    // the program put off while the wheel turned is done; false when it ends in a watchdog's 20 seconds.
    static bool RunThroughTheRest()
    {
        bool rested = false;
        const guint rest = g_timeout_add(
            500,
            [](gpointer flag) -> gboolean
            {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &rested);
        if (!RunUntil([&] { return rested; }))
        {
            g_source_remove(rest);
            return false;
        }
        return true;
    }

    // Runs the program's loop until the condition holds; false after 20 seconds.
    static bool RunUntil(const std::function<bool()>& done)
    {
        bool late = false;
        const guint watchdog = g_timeout_add_seconds(
            20,
            [](gpointer flag) -> gboolean
            {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &late);
        while (!late && !done())
        {
            g_main_context_iteration(nullptr, TRUE);
        }
        if (!late)
        {
            g_source_remove(watchdog);
        }
        return !late;
    }

private:
    // The view's mouse events and paints, as the toolkit delivers them.
    struct ViewEvents final : wxEventFilter
    {
        explicit ViewEvents(const RunningEditor& editor) : owner(editor) { wxEvtHandler::AddFilter(this); }
        ~ViewEvents() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override
        {
            const CLinkweaveView* view = owner.started ? owner.View() : nullptr;
            if (view == nullptr || event.GetEventObject() != view->Canvas())
            {
                return Event_Skip;
            }
            if (event.GetEventType() == wxEVT_PAINT)
            {
                ++paints;
            }
            else if (arrived && paintsAtArrival < 0 && event.IsKindOf(wxCLASSINFO(wxMouseEvent)) &&
                     arrived(static_cast<wxMouseEvent&>(event)))
            {
                paintsAtArrival = paints;
            }
            return Event_Skip;
        }
        const RunningEditor& owner;
        std::function<bool(const wxMouseEvent&)> arrived;
        int paints = 0;
        int paintsAtArrival = -1;
    };

    void OnIdle(wxIdleEvent& event)
    {
        if (started && app.IdleStep())
        {
            event.RequestMore();
        }
        event.Skip();
    }

    kxGameState* gameState = GameState;
    TempDir dir;
    CurrentDirectory inFolder;
    CLinkweaveApp& app = TheLinkweaveApp();
    bool started = false;
    ViewEvents events{*this};
};

// The editor with the packed mission of the benchmark's size and a mouse on its X server; null (and the
// benchmark skipped) without a display, without XTest or when the mission did not open.
std::unique_ptr<RunningEditor> OpenPackedMission(benchmark::State& state, const ServerMouse& mouse)
{
    if (!WxStarted() || !mouse.Ready())
    {
        state.SkipWithError("no X display with XTest (run under xvfb-run)");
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

// The program's processor time so far, in seconds.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The X server's processor time per iteration, beside the program's own (the benchmark's CPU column).
class ServerTime
{
public:
    explicit ServerTime(const ServerMouse& server) : mouse(server), start(server.ServerSeconds()) {}
    void Report(benchmark::State& state) const
    {
        state.counters["server_ms"] = benchmark::Counter((mouse.ServerSeconds() - start) * 1000.0,
                                                         benchmark::Counter::kAvgIterations);
    }

private:
    const ServerMouse& mouse;
    double start;
};

// One notch of the mouse wheel over the view, the graph filling the screen, as the user zooms: the wheel's
// event, the zoom by 12, the palette's zoom box following, the view's scrolling, the drawing and its copy to
// the screen, and all the program does in the rest that follows, before the next notch. Zooms not seen
// before: the texts are drawn at sizes they were never drawn at. CPU is the program's processor time a notch
// with its rest (first_ms that of the first notch after the mission opened, slowest_ms the most any later one
// took), server_ms the X server's.
void BM_EditorZoom(benchmark::State& state)
{
    ServerMouse mouse;
    const std::unique_ptr<RunningEditor> running = OpenPackedMission(state, mouse);
    if (running == nullptr)
    {
        return;
    }
    RunningEditor& editor = *running;
    CLinkweaveView& view = *editor.View();
    const wxSize size = view.Canvas()->GetClientSize();
    mouse.MoveTo(editor.Screen(CPoint{size.x / 3, size.y / 2}));
    bool away = true;
    double first = -1.0;
    double slowest = 0.0;
    int notches = 0;
    const ServerTime server(mouse);
    for (auto _ : state)
    {
        const std::int32_t next = view.Zoom() + (away ? 12 : -12);
        if (next >= 200 || next <= 5)
        {
            // Back through zooms of other values, as the palette's zoom box sets them.
            state.PauseTiming();
            away = !away;
            view.SetZoom(view.Zoom() + (away ? 1 : -1));
            editor.RunUntilDrawn(nullptr);
            state.ResumeTiming();
        }
        const std::int32_t expected = view.Zoom() + (away ? 12 : -12);
        const double before = ProcessSeconds();
        mouse.Notch(away);
        if (!editor.RunUntilDrawn([](const wxMouseEvent& event) { return event.GetEventType() == wxEVT_MOUSEWHEEL; }) ||
            view.Zoom() != expected)
        {
            state.SkipWithError("the notch did not zoom the view and draw it");
            break;
        }
        if (!editor.RunThroughTheRest())
        {
            state.SkipWithError("the view did not come to rest after the notch");
            break;
        }
        const double took = ProcessSeconds() - before;
        // The first notch after the mission opens also pays for what the toolkit sets up at the first turn
        // of the wheel.
        first = first < 0.0 ? took : first;
        slowest = notches++ > 0 ? std::max(slowest, took) : slowest;
    }
    server.Report(state);
    state.counters["zoom"] = view.Zoom();
    state.counters["first_ms"] = first * 1000.0;
    state.counters["slowest_ms"] = slowest * 1000.0;
}
BENCHMARK(BM_EditorZoom)->Arg(2000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// 240 nodes (six rows) band-selected and dragged with the mouse: one move of the mouse with the button held,
// through the server and the toolkit's events to the view, which moves the nodes, grows the scrollable
// area and is drawn again where it changed, and the copy to the screen. CPU is the program's processor time
// a move, server_ms the X server's.
void BM_EditorDrag(benchmark::State& state)
{
    ServerMouse mouse;
    const std::unique_ptr<RunningEditor> running = OpenPackedMission(state, mouse);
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
    const CRect first = view.Selection().SelectedNodes().front()->GetRect();
    const wxPoint grab = editor.Screen(device(first.left + 60, first.top + 20));
    const auto at = [&](wxPoint screen) {
        return [&view, screen](const wxMouseEvent& event) {
            return view.Canvas()->ClientToScreen(event.GetPosition()) == screen;
        };
    };
    // To the node from a little aside (the pointer may be there already from an earlier run), and pressed.
    mouse.MoveTo(wxPoint(grab.x - 5, grab.y - 5));
    mouse.MoveTo(grab);
    mouse.Button(1, true);
    const bool ready = editor.RunUntilDrawn([&](const wxMouseEvent& event) { return event.LeftDown() && at(grab)(event); });
    if (!ready || view.Selection().SelectedNodes().size() != 240)
    {
        state.SkipWithError("the press on the selection did not keep it");
        return;
    }
    std::int32_t offset = 0;
    const ServerTime server(mouse);
    for (auto _ : state)
    {
        offset = offset == 0 ? 8 : 0;
        const wxPoint to(grab.x + offset, grab.y + offset);
        mouse.MoveTo(to);
        if (!editor.RunUntilDrawn(at(to)))
        {
            state.SkipWithError("the view was not drawn after the move");
            break;
        }
    }
    server.Report(state);
    mouse.Button(1, false);
    editor.RunUntilDrawn([](const wxMouseEvent& event) { return event.LeftUp(); });
    state.counters["selected"] = static_cast<double>(view.Selection().SelectedNodes().size());
}
BENCHMARK(BM_EditorDrag)->Arg(2000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The X window of a top-level window of the program.
Window XWindowOf(wxWindow& window)
{
    GdkWindow* drawn = window.GetHandle() != nullptr ? gtk_widget_get_window(window.GetHandle()) : nullptr;
    return drawn != nullptr ? gdk_x11_window_get_xid(drawn) : 0;
}

// Counts the frames a window's clock has drawn.
void CountFrame(GdkFrameClock*, gpointer count)
{
    ++*static_cast<int*>(count);
}

// The editor's windows exposed whole, as when a window that covered them goes away: the main frame (menus,
// toolbar, tabs, the view of the graph filling the screen, status bar) and the palette over it, each drawn
// again on the toolkit's next frame, and the copies to the screen. CPU is the program's processor time an
// expose, server_ms the X server's.
void BM_EditorExpose(benchmark::State& state)
{
    ServerMouse mouse;
    const std::unique_ptr<RunningEditor> running = OpenPackedMission(state, mouse);
    if (running == nullptr)
    {
        return;
    }
    std::vector<wxWindow*> windows;
    for (wxWindow* window : wxTopLevelWindows)
    {
        if (window->IsShownOnScreen())
        {
            windows.push_back(window);
        }
    }
    // Each window's frame clock, and the frames it has drawn.
    std::vector<int> frames(windows.size(), 0);
    std::vector<std::pair<GdkFrameClock*, gulong>> clocks;
    for (std::size_t i = 0; i < windows.size(); ++i)
    {
        GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(windows[i]->GetHandle()));
        clocks.emplace_back(clock, g_signal_connect(clock, "after-paint", G_CALLBACK(CountFrame), &frames[i]));
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || windows.size() < 2)
    {
        state.SkipWithError("no palette over the frame");
    }
    const ServerTime server(mouse);
    for (auto _ : state)
    {
        if (display == nullptr || windows.size() < 2)
        {
            break;
        }
        // The editor is at rest: the next frame of each window is the one that draws what was exposed.
        const std::vector<int> before = frames;
        for (wxWindow* window : windows)
        {
            XClearArea(display, XWindowOf(*window), 0, 0, 0, 0, True);
        }
        XSync(display, False);
        if (!RunningEditor::RunUntil([&] {
                for (std::size_t i = 0; i < frames.size(); ++i)
                {
                    if (frames[i] <= before[i])
                    {
                        return false;
                    }
                }
                return true;
            }))
        {
            state.SkipWithError("the windows were not drawn again");
            break;
        }
        gdk_display_sync(gdk_display_get_default());
    }
    server.Report(state);
    state.counters["windows"] = static_cast<double>(windows.size());
    for (const auto& [clock, handler] : clocks)
    {
        g_signal_handler_disconnect(clock, handler);
    }
    if (display != nullptr)
    {
        XCloseDisplay(display);
    }
}
BENCHMARK(BM_EditorExpose)->Arg(2000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace
