#pragma once
// The frames of a multiple-document application, after MFC's, over wxWidgets' document framework: the main
// frame with its toolbar and status bar, and the child frame that holds one view of one document. The child
// frames are the tabs of the main frame's client area (wxWidgets' AUI notebook): each tab has its close box,
// and tabs can stand side by side, which is what the Window menu's Tile and Cascade arrange. A frame is loaded from resources described as data (its title, menu,
// accelerators and icon share one identifier); the commands keep MFC's identifiers, folded into the range
// wxWidgets accepts by WxCommandId.
//
// A command that nothing handles is shown disabled, as MFC shows it: the application names those commands
// (kxResourceSet::unhandledCommands), since wxWidgets cannot tell.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The toolkit's settings first: the AUI headers test them.
#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/docview.h>

#include "platform/mfc/wx/WxBackend.h"

class wxStatusBar;
class wxToolBar;

// The framework's commands and strings, numbered as MFC numbers them.
constexpr int ID_SEPARATOR = 0;
constexpr int ID_FILE_NEW = 0xE100;
constexpr int ID_FILE_OPEN = 0xE101;
constexpr int ID_FILE_CLOSE = 0xE102;
constexpr int ID_FILE_SAVE = 0xE103;
constexpr int ID_FILE_SAVE_AS = 0xE104;
constexpr int ID_FILE_PRINT_SETUP = 0xE106;
constexpr int ID_FILE_PRINT = 0xE107;
constexpr int ID_FILE_PRINT_DIRECT = 0xE108;
constexpr int ID_FILE_PRINT_PREVIEW = 0xE109;
constexpr int ID_FILE_MRU_FILE1 = 0xE110;
constexpr int ID_EDIT_COPY = 0xE122;
constexpr int ID_EDIT_CUT = 0xE123;
constexpr int ID_EDIT_PASTE = 0xE125;
constexpr int ID_EDIT_UNDO = 0xE12B;
constexpr int ID_WINDOW_NEW = 0xE130;
constexpr int ID_WINDOW_ARRANGE = 0xE131;
constexpr int ID_WINDOW_CASCADE = 0xE132;
constexpr int ID_WINDOW_TILE_HORZ = 0xE133;
constexpr int ID_APP_ABOUT = 0xE140;
constexpr int ID_APP_EXIT = 0xE141;
constexpr int ID_NEXT_PANE = 0xE150;
constexpr int ID_PREV_PANE = 0xE151;
constexpr int ID_INDICATOR_CAPS = 0xE701;
constexpr int ID_INDICATOR_NUM = 0xE702;
constexpr int ID_INDICATOR_SCRL = 0xE703;
constexpr int ID_VIEW_TOOLBAR = 0xE800;
constexpr int ID_VIEW_STATUS_BAR = 0xE801;
// The system menu's Close of a child frame (Ctrl+F4).
constexpr int SC_CLOSE = 0xF060;
constexpr int AFX_IDS_APP_TITLE = 0xE000;
constexpr int AFX_IDS_IDLEMESSAGE = 0xE001;

// The recent-file commands run from ID_FILE_MRU_FILE1 for this many entries at most.
constexpr int kMaxRecentFiles = 9;

// wxWidgets' identifier of an MFC command: the framework's commands that wxWidgets' document manager carries
// out become its stock identifiers; application commands (0x8000 on) move to 0x6000 on, the framework's
// others (0xE000 on) to 0x7000 on and the system menu's (0xF000 on) to 0x7E00 on, past the identifiers
// wxWidgets reserves; smaller ones stay.
int WxCommandId(int id);

// A menu: a pop-up with items, an item with its command, or a separator (no text, no command).
struct kxMenuTemplate
{
    std::u16string text;
    int id = 0;
    std::vector<kxMenuTemplate> items;
};

namespace kxmenu
{
kxMenuTemplate Item(std::u16string text, int id);
kxMenuTemplate Separator();
kxMenuTemplate Popup(std::u16string text, std::vector<kxMenuTemplate> items);
} // namespace kxmenu

// An accelerator: wxWidgets' modifier flags (wxACCEL_CTRL, wxACCEL_SHIFT, wxACCEL_ALT), its key code and
// the command it sends.
struct kxAccelerator
{
    int flags = 0;
    int key = 0;
    int id = 0;
};

// A toolbar: its buttons' size and their commands in order (ID_SEPARATOR for a gap); the painter draws the
// picture of a button's command.
struct kxToolbarTemplate
{
    int width = 16;
    int height = 15;
    std::vector<int> buttons;
    kxIconPainter paintButton = nullptr;
};

// What an application's frames load, by resource identifier.
struct kxResourceSet
{
    std::map<int, kxMenuTemplate> menus;
    std::map<int, std::vector<kxAccelerator>> accelerators;
    std::map<int, kxToolbarTemplate> toolbars;
    // Strings; a command's is its status-bar prompt, then after a line feed its tool tip.
    std::map<int, std::u16string> strings;
    std::set<int> unhandledCommands;
    // Commands whose menu items show a check mark while their update handler checks them, besides the
    // framework's bar toggles.
    std::set<int> checkedCommands;
};

void SetResources(const kxResourceSet* resources);
const kxResourceSet& Resources();
// The string, empty when there is none.
std::u16string LoadString(int id);

// Frame styles, as the Windows interface names them; FWS_ADDTOTITLE adds the active document's title to
// the main frame's.
constexpr long WS_OVERLAPPEDWINDOW = wxDEFAULT_FRAME_STYLE;
constexpr long FWS_ADDTOTITLE = 0x8000L;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWMINNOACTIVE = 7;

// Toolbar and status-bar styles the main frame passes; wxWidgets docks toolbars at the top and shows tool
// tips and status prompts of its own accord.
constexpr long CBRS_ALIGN_ANY = 0xF000L;
constexpr long TBSTYLE_FLAT = 0x0800L;
constexpr long CBRS_TOP = 0x2000L;
constexpr long CBRS_BOTTOM = 0x8000L;
constexpr long CBRS_GRIPPER = 0x00400000L;
constexpr long CBRS_TOOLTIPS = 0x0010L;
constexpr long CBRS_FLYBY = 0x0020L;
constexpr long CBRS_SIZE_DYNAMIC = 0x0080L;
constexpr long WS_CHILD = 0x40000000L;
constexpr long WS_VISIBLE = 0x10000000L;

class CMDIFrameWnd;

// The document framework's frames over the AUI notebook's MDI frames.
using kxDocParentFrame = wxDocParentFrameAny<wxAuiMDIParentFrame>;
using kxDocChildFrame = wxDocChildFrameAny<wxAuiMDIChildFrame, wxAuiMDIParentFrame>;

class CToolBar
{
public:
    bool CreateEx(CMDIFrameWnd* frame, long extendedStyle, long style);
    // The toolbar resource's buttons with their pictures and tool tips.
    bool LoadToolBar(int id);
    void EnableDocking(long) {}

    wxToolBar* bar = nullptr;
};

class CStatusBar
{
public:
    bool Create(CMDIFrameWnd* frame);
    // One pane per identifier: ID_SEPARATOR is the prompt pane, the indicators show their key's state.
    bool SetIndicators(const int* ids, int count);

    wxStatusBar* bar = nullptr;
    std::vector<int> indicators;

private:
    std::vector<std::u16string> shown;
};

// The main frame. LoadFrame makes the window from the resource and runs OnCreate. Closing it asks about every
// changed document before any closes (Cancel closes none). It carries out the Window
// menu: New Window (another view of the active document in a tab of its own), Cascade (every tab in one
// group), Tile (each tab in a group of its own, one under the other) and Arrange Icons (nothing is ever
// iconised among tabs), and the close of the active child frame (SC_CLOSE).
class CMDIFrameWnd : public kxDocParentFrame
{
public:
    CMDIFrameWnd();

    // The window with the resource's title, menu, accelerators and icon; false (and no window) when OnCreate
    // answers -1.
    bool LoadFrame(int id, long style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE);
    // 0, or -1 to refuse the window.
    virtual int OnCreate();
    void EnableDocking(long) {}
    void DockControlBar(CToolBar*) {}
    // SW_MAXIMIZE (3, also 1 | 3) maximises, SW_HIDE hides, the minimised commands iconise. The windows it
    // owns (tool windows, modeless dialogs) stay over it, as Windows keeps them.
    void ShowWindow(int showCommand);
    void RaiseOwnedWindows();
    void UpdateWindow();

    void MDICascade();
    void MDITile();
    // The active child frame, or null.
    kxDocChildFrame* MDIGetActive() const;
    // Carries out the command of the key in the active child frame's accelerators, the frame's or its menus',
    // as when the frame had the keyboard; false when the key is none of them or its command is disabled.
    bool TranslateAccelerator(const wxKeyEvent& key);

    // The command last shown with.
    int shownWith = -1;

protected:
    int resourceId = 0;

private:
    void OnIdleUpdate(wxIdleEvent& event);
    // Every tab titled with its document's name, ":n" when the document has n views or more, and "*" while
    // the document differs from its file; the frame with the resource's title and, under FWS_ADDTOTITLE,
    // " - " and the active tab's.
    void UpdateTitles();

    bool addToTitle = false;
    std::u16string baseTitle;
};

// The child frame of one view of one document; its menu is the document template's resource.
class CMDIChildWnd : public kxDocChildFrame
{
public:
    CMDIChildWnd(wxDocument* document, wxView* view, wxAuiMDIParentFrame* parent, int resourceId);

    // A tab is a window inside the main frame, not one of the window manager's: the realisation of a top-level
    // window (its decorations, its resize grip) does not apply to it, and GTK refuses it with a warning.
    void GTKHandleRealized() override { wxWindow::GTKHandleRealized(); }
};

// The menu bar of a menu resource: its pop-ups with their items' commands and status prompts.
wxMenuBar* BuildMenuBar(const kxMenuTemplate& menu);
