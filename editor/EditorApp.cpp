// The game reads the editor's EditorNodeRegistry and SelectedNodeHandles through EditorHooks, and the editor
// toggles the game's ShowNodeMarkers (game/session/GameState.h).
#include "editor/EditorApp.h"

#include <algorithm>
#include <memory>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/window.h>

#include "editor/EditorInterface.h"
#include "editor/EditorResources.h"
#include "editor/LinkweaveApp.h"
#include "editor/LinkweaveView.h"
#include "editor/MainFrame.h"
#include "editor/PaletteDialog.h"
#include "editor/graph/Document.h"
#include "engine/audio/Audio.h"
#include "engine/core/MLP.h"
#include "engine/core/OsPath.h"
#include "engine/files/FileSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/window/Window.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "platform/core/CodePage.h"
#include "platform/window/Window.h"

namespace
{

// While the engine window is behind the editor nothing wakes the editor's loop when it comes to the front:
// the loop looks again after this long.
constexpr int kBackgroundPollMilliseconds = 20;
// From the work area's right edge (the view's scroll bar and a gap) and top (a title bar, the menus, the
// toolbar and the tabs).
const wxSize kPaletteMargin(40, 150);

CLinkweaveApp theApp;

bool editorStarted = false;

class CAboutDlg final : public CDialog
{
public:
    CAboutDlg() : CDialog(AboutBoxResource()) {}
};

// A name of the game's file system as the path of the file the folder source reads.
std::u16string OsPathOf(const std::u16string& name)
{
    return platform::Utf16FromUtf8(ResolveOsPath(platform::Utf8FromUtf16(name)));
}

class kxMissionEditorCommand final : public kxConsoleCommand
{
public:
    kxMissionEditorCommand() : kxConsoleCommand(u"MISSIONEDITOR") {}

    void Execute(const std::u16string&) override
    {
        ShowNodeMarkers = !ShowNodeMarkers;
        if (editorStarted)
        {
            return;
        }
        editorStarted = true;
        platform::ShowMouseCursor();
        kxWindow::LockCurrent(gEngine->window.get());
        AfxWinMain(StartupArguments.instance, StartupArguments.previousInstance, StartupArguments.commandLine,
                   StartupArguments.showCommand);
        kxWindow::UnlockCurrent();
    }
};

// The palette at the right of the screen's work area, where the maximised main frame shows its graph's far
// side, below the menus, the toolbar and the tabs.
void PlacePalette()
{
    auto* window = static_cast<wxWindow*>(ThePaletteDialog().nativeWindow);
    if (window == nullptr)
    {
        return;
    }
    const wxRect work = wxGetClientDisplayRect();
    const wxSize size = window->GetSize();
    window->Move(std::max(work.x, work.GetRight() + 1 - size.x - kPaletteMargin.x),
                 std::max(work.y, std::min(work.y + kPaletteMargin.y, work.GetBottom() + 1 - size.y)));
}

} // namespace

CLinkweaveApp::CLinkweaveApp()
{
    m_pszAppName = u"Linkweave";
}

bool CLinkweaveApp::InitInstance()
{
    InstallEditorInterface();
    SetRegistryKey(u"Granite Run");
    // A "-ME" start set up no file source; a start from the game finds the game's.
    if (!kxFileSystem::HasSources())
    {
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>());
    }
    // The types are the folders, not the description files beside them.
    PedestrianNames.clear();
    kxFileSystem::FindFiles(PedestrianNames, u"Pedestrians\\*.", false, false);
    LoadStdProfileSettings(4);
    new CMultiDocTemplate(
        DocManager(), IDR_MISSIONTYPE, [] { return std::make_unique<CLinkweaveDoc>(); },
        [](wxDocument* document, wxView* view, wxAuiMDIParentFrame* parent,
           int resourceId) -> CMultiDocTemplate::ChildFrame*
        { return new CChildFrame(document, view, parent, resourceId); },
        [] { return new CLinkweaveView(); });
    auto* frame = new CMainFrame();
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE))
    {
        frame->Destroy();
        return false;
    }
    SetMainWnd(frame);
    frame->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnAppAbout(); }, WxCommandId(ID_APP_ABOUT));
    // The palette is there from the start, whether a mission opens or not, beside the graph's left side
    // where the missions begin.
    CreatePaletteWindow();
    PlacePalette();
    frame->Bind(
        wxEVT_MENU,
        [](wxCommandEvent&)
        {
            CPaletteDialog& palette = ThePaletteDialog();
            palette.ShowWindow(palette.IsWindowVisible() ? SW_HIDE : SW_SHOWNA);
        },
        WxCommandId(ID_VIEW_PALETTE));
    frame->Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Check(ThePaletteDialog().IsWindowVisible()); },
        WxCommandId(ID_VIEW_PALETTE));
    if (GameState != nullptr)
    {
        if (kxFileSystem::Exists(u"Scripts\\AutoLoad.kxScript"))
        {
            OpenDocumentFile(OsPathOf(u"Scripts\\AutoLoad.kxScript"));
        }
    }
    else
    {
        CCommandLineInfo info;
        ParseCommandLine(info);
        if (info.shellCommand == CCommandLineInfo::FileOpen)
        {
            info.fileName = OsPathOf(info.fileName);
        }
        if (!ProcessShellCommand(info))
        {
            return false;
        }
    }
    frame->ShowWindow(m_nCmdShow | SW_MAXIMIZE);
    frame->UpdateWindow();
    return true;
}

int CLinkweaveApp::ExitInstance()
{
    const int result = CWinApp::ExitInstance();
    // Its window goes before wxWidgets does.
    DestroyPaletteDialog();
    return result;
}

bool CLinkweaveApp::OnIdle(long count)
{
    if (gEngine->window == nullptr)
    {
        // With no main window the run is over: wxWidgets is already leaving its loop.
        return m_pMainWnd != nullptr ? CWinApp::OnIdle(count) : false;
    }
    if (!gEngine->Running())
    {
        wxTheApp->ExitMainLoop();
        return CWinApp::OnIdle(count);
    }
    if (gEngine->window->IsForeground())
    {
        if (gEngine->audio != nullptr)
        {
            gEngine->audio->SetAudible(1.0f);
        }
        gEngine->RunFrame();
        WakeIdle();
    }
    else
    {
        if (gEngine->audio != nullptr)
        {
            gEngine->audio->SetAudible(0.0f);
        }
        gEngine->timer.Reset();
        WakeIdle(kBackgroundPollMilliseconds);
    }
    // The engine window's messages, which the game's loop would have pumped: its close, its focus.
    if (gEngine->window != nullptr)
    {
        gEngine->window->PumpMessages();
    }
    return CWinApp::OnIdle(count);
}

void CLinkweaveApp::OnAppAbout()
{
    CAboutDlg about;
    about.DoModal();
}

CLinkweaveApp& TheLinkweaveApp()
{
    return theApp;
}

kxConsoleCommand* MissionEditorCommand()
{
    static kxMissionEditorCommand command;
    return &command;
}

bool MissionEditorStarted()
{
    return editorStarted;
}
