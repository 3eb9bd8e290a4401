#include "platform/mfc/wx/Frame.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <wx/accel.h>
#include <wx/aui/auibook.h>
#include <wx/bitmap.h>
#include <wx/docview.h>
#include <wx/gdicmn.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include "platform/mfc/wx/ScrollView.h"
#include "platform/mfc/wx/WinApp.h"
#include "platform/mfc/wx/WxText.h"

namespace
{

const kxResourceSet* resources = nullptr;

// The status-bar prompt and the tool tip of a command.
std::u16string Prompt(int id)
{
    const std::u16string text = LoadString(id);
    return text.substr(0, text.find(u'\n'));
}

std::u16string ToolTip(int id)
{
    const std::u16string text = LoadString(id);
    const std::size_t feed = text.find(u'\n');
    return feed == std::u16string::npos ? std::u16string() : text.substr(feed + 1);
}

wxMenu* BuildMenu(const kxMenuTemplate& popup)
{
    auto* menu = new wxMenu();
    for (const kxMenuTemplate& item : popup.items)
    {
        if (!item.items.empty())
        {
            menu->AppendSubMenu(BuildMenu(item), WxText(item.text));
        }
        else if (item.id == 0)
        {
            menu->AppendSeparator();
        }
        else
        {
            // MFC's tab before the accelerator's name is wxWidgets' too; the keys themselves come from the
            // accelerator table.
            // The bar toggles show a check mark while their bar is shown.
            const bool toggle = item.id == ID_VIEW_TOOLBAR || item.id == ID_VIEW_STATUS_BAR ||
                                Resources().checkedCommands.count(item.id) != 0;
            menu->Append(WxCommandId(item.id), WxText(item.text), WxText(Prompt(item.id)),
                         toggle ? wxITEM_CHECK : wxITEM_NORMAL);
        }
    }
    return menu;
}

void BindFrameCommands(wxFrame& frame)
{
    // Commands without a handler show disabled.
    for (const int id : Resources().unhandledCommands)
    {
        frame.Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, WxCommandId(id));
    }
}

// The accelerators of the resource on a frame.
void SetAccelerators(wxFrame& frame, int id)
{
    const auto found = Resources().accelerators.find(id);
    if (found == Resources().accelerators.end())
    {
        return;
    }
    std::vector<wxAcceleratorEntry> entries;
    for (const kxAccelerator& accelerator : found->second)
    {
        entries.emplace_back(accelerator.flags, accelerator.key, WxCommandId(accelerator.id));
    }
    frame.SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

// The menu of the frame's menu bar that holds the recent-file list follows the document manager's list for
// as long as the frame lives.
void FollowRecentFiles(wxFrame& frame)
{
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    wxMenu* menu = nullptr;
    if (manager == nullptr || frame.GetMenuBar() == nullptr ||
        frame.GetMenuBar()->FindItem(WxCommandId(ID_FILE_MRU_FILE1), &menu) == nullptr || menu == nullptr)
    {
        return;
    }
    manager->FileHistoryUseMenu(menu);
    frame.Bind(wxEVT_DESTROY,
               [&frame, menu](wxWindowDestroyEvent& event)
               {
                   if (event.GetEventObject() == &frame && wxDocManager::GetDocumentManager() != nullptr)
                   {
                       wxDocManager::GetDocumentManager()->FileHistoryRemoveMenu(menu);
                   }
                   event.Skip();
               });
}

// The resource's menu (with the recent-file list) and accelerators on a frame, and its greyed commands.
void LoadMenuAndKeys(wxFrame& frame, int id)
{
    const auto menu = Resources().menus.find(id);
    if (menu != Resources().menus.end())
    {
        frame.SetMenuBar(BuildMenuBar(menu->second));
        FollowRecentFiles(frame);
    }
    SetAccelerators(frame, id);
    BindFrameCommands(frame);
}

std::u16string IndicatorText(int id)
{
    switch (id)
    {
    case ID_INDICATOR_CAPS:
        return u"CAP";
    case ID_INDICATOR_NUM:
        return u"NUM";
    case ID_INDICATOR_SCRL:
        return u"SCRL";
    default:
        return {};
    }
}

} // namespace

int WxCommandId(int id)
{
    switch (id)
    {
    case ID_FILE_NEW:
        return wxID_NEW;
    case ID_FILE_OPEN:
        return wxID_OPEN;
    case ID_FILE_CLOSE:
        return wxID_CLOSE;
    case ID_FILE_SAVE:
        return wxID_SAVE;
    case ID_FILE_SAVE_AS:
        return wxID_SAVEAS;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
        return wxID_PRINT;
    case ID_FILE_PRINT_PREVIEW:
        return wxID_PREVIEW;
    case ID_APP_EXIT:
        return wxID_EXIT;
    case ID_APP_ABOUT:
        return wxID_ABOUT;
    default:
        break;
    }
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + kMaxRecentFiles)
    {
        return wxID_FILE1 + (id - ID_FILE_MRU_FILE1);
    }
    if (id >= 0x8000 && id < 0x9000)
    {
        return 0x6000 + (id - 0x8000);
    }
    if (id >= 0xE000 && id < 0xEFFF)
    {
        return 0x7000 + (id - 0xE000);
    }
    if (id >= 0xF000 && id < 0xF100)
    {
        return 0x7E00 + (id - 0xF000);
    }
    return id;
}

namespace kxmenu
{

kxMenuTemplate Item(std::u16string text, int id)
{
    return {std::move(text), id, {}};
}

kxMenuTemplate Separator()
{
    return {};
}

kxMenuTemplate Popup(std::u16string text, std::vector<kxMenuTemplate> items)
{
    return {std::move(text), 0, std::move(items)};
}

} // namespace kxmenu

void SetResources(const kxResourceSet* set)
{
    resources = set;
}

const kxResourceSet& Resources()
{
    static const kxResourceSet none;
    return resources != nullptr ? *resources : none;
}

std::u16string LoadString(int id)
{
    const auto found = Resources().strings.find(id);
    return found != Resources().strings.end() ? found->second : std::u16string();
}

wxMenuBar* BuildMenuBar(const kxMenuTemplate& menu)
{
    auto* bar = new wxMenuBar();
    for (const kxMenuTemplate& popup : menu.items)
    {
        bar->Append(BuildMenu(popup), WxText(popup.text));
    }
    return bar;
}

bool CToolBar::CreateEx(CMDIFrameWnd* frame, long, long)
{
    bar = frame->CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT);
    return bar != nullptr;
}

bool CToolBar::LoadToolBar(int id)
{
    const auto found = Resources().toolbars.find(id);
    if (bar == nullptr || found == Resources().toolbars.end())
    {
        return false;
    }
    const kxToolbarTemplate& toolbar = found->second;
    bar->SetToolBitmapSize(wxSize(toolbar.width, toolbar.height));
    for (const int command : toolbar.buttons)
    {
        if (command == ID_SEPARATOR)
        {
            bar->AddSeparator();
            continue;
        }
        wxBitmap picture(toolbar.width, toolbar.height, 24);
        if (toolbar.paintButton != nullptr)
        {
            const wxBitmap painted =
                WxPaintedBitmap(toolbar.paintButton, command, toolbar.width, toolbar.height);
            if (painted.IsOk())
            {
                picture = painted;
            }
        }
        bar->AddTool(WxCommandId(command), wxString(), picture, WxText(ToolTip(command)), wxITEM_NORMAL);
        bar->SetToolLongHelp(WxCommandId(command), WxText(Prompt(command)));
    }
    return bar->Realize();
}

bool CStatusBar::Create(CMDIFrameWnd* frame)
{
    bar = frame->CreateStatusBar(1);
    return bar != nullptr;
}

bool CStatusBar::SetIndicators(const int* ids, int count)
{
    if (bar == nullptr || count <= 0)
    {
        return false;
    }
    indicators.assign(ids, ids + count);
    shown.assign(indicators.size(), std::u16string());
    std::vector<int> widths;
    for (const int id : indicators)
    {
        widths.push_back(id == ID_SEPARATOR ? -1 : 50);
    }
    bar->SetFieldsCount(count, widths.data());
    bar->SetStatusText(WxText(LoadString(AFX_IDS_IDLEMESSAGE)), 0);
    // The lock keys are read when the program is idle; a pane is written only when its text changes.
    bar->Bind(wxEVT_IDLE,
              [this](wxIdleEvent& event)
              {
                  event.Skip();
                  for (std::size_t pane = 0; pane < indicators.size(); ++pane)
                  {
                      const wxKeyCode key = indicators[pane] == ID_INDICATOR_CAPS   ? WXK_CAPITAL
                                            : indicators[pane] == ID_INDICATOR_NUM  ? WXK_NUMLOCK
                                            : indicators[pane] == ID_INDICATOR_SCRL ? WXK_SCROLL
                                                                                    : WXK_NONE;
                      if (key == WXK_NONE)
                      {
                          continue;
                      }
                      const std::u16string text =
                          wxGetKeyState(key) ? IndicatorText(indicators[pane]) : std::u16string();
                      if (text != shown[pane])
                      {
                          shown[pane] = text;
                          bar->SetStatusText(WxText(text), static_cast<int>(pane));
                      }
                  }
              });
    return true;
}

CMDIFrameWnd::CMDIFrameWnd() = default;

bool CMDIFrameWnd::LoadFrame(int id, long style)
{
    resourceId = id;
    addToTitle = (style & FWS_ADDTOTITLE) != 0;
    baseTitle = LoadString(id);
    if (!Create(wxDocManager::GetDocumentManager(), nullptr, wxID_ANY, WxText(baseTitle), wxDefaultPosition,
                wxSize(1024, 768), style & ~FWS_ADDTOTITLE))
    {
        return false;
    }
    // The menus are the resources' alone: no Window menu of the notebook's own.
    SetWindowMenu(nullptr);
    // Every tab has its close box, as every child frame has one.
    if (wxAuiNotebook* tabs = GetNotebook())
    {
        tabs->SetWindowStyleFlag((tabs->GetWindowStyleFlag() & ~wxAUI_NB_CLOSE_ON_ACTIVE_TAB) |
                                 wxAUI_NB_CLOSE_ON_ALL_TABS);
    }
    LoadMenuAndKeys(*this, id);
    if (const wxBitmap icon = WxIconBitmap(id, 32, 32); icon.IsOk())
    {
        wxIcon frameIcon;
        frameIcon.CopyFromBitmap(icon);
        SetIcon(frameIcon);
    }
    Bind(wxEVT_IDLE, &CMDIFrameWnd::OnIdleUpdate, this);
    // Every changed document is asked about before the document framework closes the first of them, so that
    // Cancel leaves them all open. Bound after the framework's own close, this runs before it.
    Bind(wxEVT_CLOSE_WINDOW,
         [](wxCloseEvent& event)
         {
             CWinApp* app = AfxGetApp();
             if (event.CanVeto() && app != nullptr && !app->SaveAllModified())
             {
                 event.Veto();
                 return;
             }
             event.Skip();
         });
    // Brought to the front (without a window manager, a click in it does that), it keeps the windows it owns
    // over it; a window manager does that for its own part.
    Bind(wxEVT_ACTIVATE,
         [this](wxActivateEvent& event)
         {
             event.Skip();
             if (event.GetActive())
             {
                 RaiseOwnedWindows();
             }
         });
    return OnCreate() != -1;
}

int CMDIFrameWnd::OnCreate()
{
    // The framework's bar toggles.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&)
        {
            if (wxToolBar* bar = GetToolBar())
            {
                bar->Show(!bar->IsShown());
                SendSizeEvent();
            }
        },
        WxCommandId(ID_VIEW_TOOLBAR));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&)
        {
            if (wxStatusBar* bar = GetStatusBar())
            {
                bar->Show(!bar->IsShown());
                SendSizeEvent();
            }
        },
        WxCommandId(ID_VIEW_STATUS_BAR));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Check(GetToolBar() != nullptr && GetToolBar()->IsShown()); },
        WxCommandId(ID_VIEW_TOOLBAR));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event)
        { event.Check(GetStatusBar() != nullptr && GetStatusBar()->IsShown()); },
        WxCommandId(ID_VIEW_STATUS_BAR));
    // The Window menu and the child frame's close, which need an active child frame.
    const auto withChild = [this](int command, std::function<void(kxDocChildFrame&)> action)
    {
        Bind(
            wxEVT_MENU,
            [this, action](wxCommandEvent&)
            {
                if (kxDocChildFrame* child = MDIGetActive())
                {
                    action(*child);
                }
            },
            WxCommandId(command));
        Bind(
            wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(MDIGetActive() != nullptr); },
            WxCommandId(command));
    };
    withChild(ID_WINDOW_NEW,
              [](kxDocChildFrame& child)
              {
                  wxDocument* document = child.GetDocument();
                  wxDocTemplate* type = document != nullptr ? document->GetDocumentTemplate() : nullptr;
                  if (type == nullptr)
                  {
                      return;
                  }
                  if (auto* view = dynamic_cast<CScrollView*>(type->CreateView(document, 0)))
                  {
                      view->OnInitialUpdate();
                  }
              });
    withChild(ID_WINDOW_CASCADE, [this](kxDocChildFrame&) { MDICascade(); });
    withChild(ID_WINDOW_TILE_HORZ, [this](kxDocChildFrame&) { MDITile(); });
    withChild(ID_WINDOW_ARRANGE, [this](kxDocChildFrame&) { ArrangeIcons(); });
    withChild(SC_CLOSE, [](kxDocChildFrame& child) { child.Close(); });
    return 0;
}

kxDocChildFrame* CMDIFrameWnd::MDIGetActive() const
{
    return dynamic_cast<kxDocChildFrame*>(GetActiveChild());
}

bool CMDIFrameWnd::TranslateAccelerator(const wxKeyEvent& key)
{
    int command = -1;
    for (wxWindow* window : {static_cast<wxWindow*>(MDIGetActive()), static_cast<wxWindow*>(this)})
    {
        const wxAcceleratorTable* table = window != nullptr ? window->GetAcceleratorTable() : nullptr;
        if (command == -1 && table != nullptr && table->IsOk())
        {
            command = table->GetCommand(key);
        }
    }
    if (command != -1)
    {
        // A command nothing carries out leaves the key to the window that has it: an edit box copies with it.
        wxUpdateUIEvent update(command);
        update.SetEventObject(this);
        if (ProcessWindowEvent(update) && update.GetSetEnabled() && !update.GetEnabled())
        {
            return false;
        }
        wxCommandEvent menu(wxEVT_MENU, command);
        menu.SetEventObject(this);
        ProcessWindowEvent(menu);
        return true;
    }
    // The keys of the menu items that have no accelerator entry (the toolkit's Ctrl+Q of Exit).
    const auto modifiers = static_cast<GdkModifierType>((key.ControlDown() ? GDK_CONTROL_MASK : 0) |
                                                        (key.ShiftDown() ? GDK_SHIFT_MASK : 0) |
                                                        (key.AltDown() ? GDK_MOD1_MASK : 0));
    return GetHandle() != nullptr &&
           gtk_accel_groups_activate(G_OBJECT(GetHandle()), key.GetRawKeyCode(), modifiers) != FALSE;
}

void CMDIFrameWnd::MDICascade()
{
    wxAuiNotebook* tabs = GetNotebook();
    if (tabs == nullptr || tabs->GetPageCount() < 2)
    {
        return;
    }
    // Every page taken out and put back in order lands in one group of tabs.
    wxWindow* active = GetActiveChild();
    std::vector<std::pair<wxWindow*, wxString>> pages;
    tabs->Freeze();
    while (tabs->GetPageCount() > 0)
    {
        const std::size_t last = tabs->GetPageCount() - 1;
        pages.emplace(pages.begin(), tabs->GetPage(last), tabs->GetPageText(last));
        tabs->RemovePage(last);
    }
    for (const auto& [page, text] : pages)
    {
        tabs->AddPage(page, text, page == active);
    }
    tabs->Thaw();
}

void CMDIFrameWnd::MDITile()
{
    wxAuiNotebook* tabs = GetNotebook();
    if (tabs == nullptr || tabs->GetPageCount() < 2)
    {
        return;
    }
    // One group of tabs under the other, each page in a group of its own.
    MDICascade();
    for (std::size_t page = tabs->GetPageCount() - 1; page > 0; --page)
    {
        tabs->Split(page, wxBOTTOM);
    }
}

void CMDIFrameWnd::ShowWindow(int showCommand)
{
    shownWith = showCommand;
    // Shown under its whole title, as MFC titles a frame before it shows it: the idle time that keeps the titles
    // after that may come late, and what looks for the window by its name would not find it meanwhile.
    UpdateTitles();
    switch (showCommand)
    {
    case SW_HIDE:
        Hide();
        return;
    case SW_SHOWMINIMIZED:
    case 6:
    case SW_SHOWMINNOACTIVE:
        Show();
        Iconize(true);
        return;
    case SW_MAXIMIZE:
        // The work area first: without a window manager (a bare X server) maximising changes nothing. The
        // toolkit would hold the window back until a window manager has told the size of its decorations,
        // which a maximised window does not need, and lay it out at a size of a few pixels meanwhile.
        SetSize(wxGetClientDisplayRect());
        m_deferShow = false;
        Show();
        Maximize(true);
        break;
    default:
        Show();
        break;
    }
    RaiseOwnedWindows();
}

void CMDIFrameWnd::RaiseOwnedWindows()
{
    for (wxWindow* child : GetChildren())
    {
        if (child->IsTopLevel() && child->IsShown())
        {
            RaiseWithoutFocus(*child);
        }
    }
}

void CMDIFrameWnd::UpdateWindow()
{
    Update();
}

void CMDIFrameWnd::UpdateTitles()
{
    wxAuiNotebook* tabs = GetNotebook();
    for (std::size_t page = 0; tabs != nullptr && page < tabs->GetPageCount(); ++page)
    {
        auto* child = dynamic_cast<kxDocChildFrame*>(tabs->GetPage(page));
        wxDocument* document = child != nullptr ? child->GetDocument() : nullptr;
        if (document == nullptr)
        {
            continue;
        }
        wxString title = document->GetUserReadableName();
        const wxViewVector views = document->GetViewsVector();
        if (views.size() > 1)
        {
            const auto at = std::find(views.begin(), views.end(), child->GetView());
            title += wxString::Format(":%d", static_cast<int>(at - views.begin()) + 1);
        }
        if (document->IsModified())
        {
            title += "*";
        }
        if (child->GetTitle() != title)
        {
            child->SetTitle(title);
        }
    }
    if (addToTitle)
    {
        std::u16string title = baseTitle;
        if (wxAuiMDIChildFrame* child = GetActiveChild())
        {
            title += u" - " + TextOf(child->GetTitle());
        }
        if (GetTitle() != WxText(title))
        {
            SetTitle(WxText(title));
        }
    }
}

void CMDIFrameWnd::OnIdleUpdate(wxIdleEvent& event)
{
    event.Skip();
    UpdateTitles();
}

CMDIChildWnd::CMDIChildWnd(wxDocument* document, wxView* view, wxAuiMDIParentFrame* parent, int resourceId)
{
    // Made here rather than by the base's constructor, so that the window's realisation reaches this class.
    Create(document, view, parent, wxID_ANY, wxString());
    LoadMenuAndKeys(*this, resourceId);
}
