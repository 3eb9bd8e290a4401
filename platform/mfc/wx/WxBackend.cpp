#include "platform/mfc/wx/WxBackend.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <gtk/gtk.h>

#include "platform/mfc/Dialog.h"
#include "platform/mfc/Prompt.h"
#include "platform/mfc/wx/Frame.h"
#include "platform/mfc/wx/WxDC.h"
#include "platform/mfc/wx/WxText.h"

namespace
{

kxIconPainter iconPainter = nullptr;

// Answers of wx's dialogs as Win32 numbers them; an end result of our own passes unchanged.
int ResultOf(int wxResult)
{
    switch (wxResult)
    {
    case wxID_OK:
        return IDOK;
    case wxID_CANCEL:
        return IDCANCEL;
    case wxID_YES:
        return IDYES;
    case wxID_NO:
        return IDNO;
    default:
        return wxResult;
    }
}

// A modal window may leave the main frame over the tool windows it owns (the toolkit's message box brings
// its parent to the front; without a window manager nothing puts the tool windows back): they go over it
// again once any modal window of the program ends, message boxes, questions, file choosers and dialogs alike.
class ToolWindowsOverModalEnd final : public wxModalDialogHook
{
protected:
    int Enter(wxDialog*) override { return wxID_NONE; }
    void Exit(wxDialog*) override { KeepToolWindowsOnTop(); }
};

ToolWindowsOverModalEnd& ModalEndHook()
{
    static auto* hook = new ToolWindowsOverModalEnd();
    return *hook;
}

bool modalEndHooked = false;

int ShowMessageBox(CWnd* owner, const std::u16string& text, const std::u16string& caption, std::uint32_t type)
{
    long style = 0;
    switch (type & MB_BUTTONMASK)
    {
    case MB_OKCANCEL:
        style |= wxOK | wxCANCEL;
        break;
    case MB_YESNO:
        style |= wxYES_NO;
        break;
    default:
        style |= wxOK;
        break;
    }
    switch (type & MB_ICONMASK)
    {
    case MB_ICONERROR:
        style |= wxICON_ERROR;
        break;
    case MB_ICONQUESTION:
        style |= wxICON_QUESTION;
        break;
    case MB_ICONWARNING:
        style |= wxICON_WARNING;
        break;
    case MB_ICONINFORMATION:
        style |= wxICON_INFORMATION;
        break;
    default:
        break;
    }
    wxMessageDialog box(WxWindowOf(owner), WxText(text), WxText(caption), style);
    return ResultOf(box.ShowModal());
}

void Beep(std::uint32_t)
{
    wxBell();
}

// An edit of several lines holds "\r\n" between them as the Windows control does; GTK's holds "\n".
std::u16string WindowsLines(const std::u16string& text)
{
    std::u16string out;
    for (const char16_t c : text)
    {
        if (c == u'\n')
        {
            out += u'\r';
        }
        out += c;
    }
    return out;
}

std::u16string UnixLines(const std::u16string& text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n'))
        {
            out += text[i];
        }
    }
    return out;
}

// The icon buttons' look: flat boxes, the pressed one darker. The theme's rounded, shaded buttons cost the
// toolkit a fifth of a millisecond each to draw, and the palette shows seventy whenever it is exposed.
void StyleIconButton(wxWindow& button)
{
    static GtkCssProvider* const style = []
    {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider,
                                        ".kx-icon-button { border-radius: 0; box-shadow: none; background-image: none;"
                                        " background-color: #f6f5f4; }"
                                        ".kx-icon-button:hover { background-color: #fbfafa; }"
                                        ".kx-icon-button:checked, .kx-icon-button:active { background-color: #bebab5; }",
                                        -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return provider;
    }();
    if (style != nullptr && button.GetHandle() != nullptr)
    {
        gtk_style_context_add_class(gtk_widget_get_style_context(button.GetHandle()), "kx-icon-button");
    }
}

// What a dialog leaves free of the screen's work area: its title bar and its line of OK and Cancel.
const wxSize kScreenMargin(40, 120);
// Below the last line of controls in a group box.
constexpr int kGroupBottomGap = 4;

// Whether the control is the dialog's OK or Cancel button, or a line that holds one.
bool HoldsDialogEnd(const kxControlTemplate& control)
{
    if (control.kind == kxControlKind::Button)
    {
        return control.id == IDOK || control.id == IDCANCEL;
    }
    return control.kind == kxControlKind::Row &&
           std::any_of(control.children.begin(), control.children.end(), HoldsDialogEnd);
}

// One control of a dialog window.
class WxControl final : public kxControlPeer
{
public:
    WxControl(wxWindow* control, kxControlKind controlKind) : window(control), kind(controlKind) {}

    std::u16string GetText() const override
    {
        if (kind == kxControlKind::MultiLineEdit)
        {
            return WindowsLines(TextOf(static_cast<wxTextCtrl*>(window)->GetValue()));
        }
        if (auto* entry = dynamic_cast<wxTextEntry*>(window))
        {
            return TextOf(entry->GetValue());
        }
        if (auto* list = dynamic_cast<wxListBox*>(window))
        {
            const int index = list->GetSelection();
            return index == wxNOT_FOUND ? std::u16string() : TextOf(list->GetString(static_cast<unsigned>(index)));
        }
        return TextOf(window->GetLabel());
    }

    void SetText(const std::u16string& text) override
    {
        if (kind == kxControlKind::MultiLineEdit)
        {
            static_cast<wxTextCtrl*>(window)->ChangeValue(WxText(UnixLines(text)));
        }
        else if (auto* entry = dynamic_cast<wxTextEntry*>(window))
        {
            entry->ChangeValue(WxText(text));
        }
        else if (dynamic_cast<wxListBox*>(window) == nullptr)
        {
            window->SetLabel(WxText(text));
        }
    }

    int GetCheck() const override
    {
        if (auto* check = dynamic_cast<wxCheckBox*>(window))
        {
            return check->GetValue() ? BST_CHECKED : BST_UNCHECKED;
        }
        if (auto* radio = dynamic_cast<wxRadioButton*>(window))
        {
            return radio->GetValue() ? BST_CHECKED : BST_UNCHECKED;
        }
        if (auto* toggle = dynamic_cast<wxToggleButton*>(window))
        {
            return toggle->GetValue() ? BST_CHECKED : BST_UNCHECKED;
        }
        return BST_UNCHECKED;
    }

    void SetCheck(int state) override
    {
        if (auto* check = dynamic_cast<wxCheckBox*>(window))
        {
            check->SetValue(state == BST_CHECKED);
        }
        else if (auto* radio = dynamic_cast<wxRadioButton*>(window))
        {
            radio->SetValue(state == BST_CHECKED);
        }
        else if (auto* toggle = dynamic_cast<wxToggleButton*>(window))
        {
            toggle->SetValue(state == BST_CHECKED);
        }
    }

    int AddString(const std::u16string& text) override
    {
        wxItemContainer* items = Items();
        return items != nullptr ? items->Append(WxText(text)) : CB_ERR;
    }

    int DeleteString(int index) override
    {
        wxItemContainer* items = Items();
        if (items == nullptr || index < 0 || index >= static_cast<int>(items->GetCount()))
        {
            return CB_ERR;
        }
        items->Delete(static_cast<unsigned>(index));
        return static_cast<int>(items->GetCount());
    }

    void ResetContent() override
    {
        if (wxItemContainer* items = Items())
        {
            items->Clear();
        }
    }

    int GetCount() const override
    {
        const wxItemContainer* items = Items();
        return items != nullptr ? static_cast<int>(items->GetCount()) : 0;
    }

    int GetCurSel() const override
    {
        const wxItemContainer* items = Items();
        if (items == nullptr)
        {
            return CB_ERR;
        }
        const int index = items->GetSelection();
        return index == wxNOT_FOUND ? CB_ERR : index;
    }

    int SetCurSel(int index) override
    {
        wxItemContainer* items = Items();
        if (items == nullptr)
        {
            return CB_ERR;
        }
        if (index < 0 || index >= static_cast<int>(items->GetCount()))
        {
            items->SetSelection(wxNOT_FOUND);
            return CB_ERR;
        }
        items->SetSelection(index);
        return index;
    }

    std::u16string GetItemText(int index) const override
    {
        const wxItemContainer* items = Items();
        if (items == nullptr || index < 0 || index >= static_cast<int>(items->GetCount()))
        {
            return {};
        }
        return TextOf(items->GetString(static_cast<unsigned>(index)));
    }

    int GetSel(int index) const override
    {
        auto* list = dynamic_cast<wxListBox*>(window);
        if (list == nullptr || index < 0 || index >= static_cast<int>(list->GetCount()))
        {
            return LB_ERR;
        }
        return list->IsSelected(index) ? 1 : 0;
    }

    int SetSel(int index, bool select) override
    {
        auto* list = dynamic_cast<wxListBox*>(window);
        if (list == nullptr || index < 0 || index >= static_cast<int>(list->GetCount()))
        {
            return LB_ERR;
        }
        list->SetSelection(index, select);
        return 0;
    }

    void SetIcon(int iconId, int width, int height) override
    {
        auto* button = dynamic_cast<wxAnyButton*>(window);
        const wxBitmap bitmap = WxIconBitmap(iconId, width, height);
        if (button != nullptr && bitmap.IsOk())
        {
            button->SetBitmap(bitmap);
        }
    }

    void SetToolTip(const std::u16string& text) override { window->SetToolTip(WxText(text)); }

    void SetFocus() override
    {
        window->SetFocus();
        if (auto* text = dynamic_cast<wxTextCtrl*>(window))
        {
            text->SelectAll();
        }
    }

    int GetPos() const override
    {
        auto* slider = dynamic_cast<wxSlider*>(window);
        return slider != nullptr ? slider->GetValue() : 0;
    }

    void SetPos(int position) override
    {
        // A trackbar keeps a position outside its range at the nearer end.
        if (auto* slider = dynamic_cast<wxSlider*>(window))
        {
            slider->SetValue(std::clamp(position, slider->GetMin(), slider->GetMax()));
        }
    }

    void Enable(bool enable) override { window->Enable(enable); }

private:
    wxItemContainer* Items() const
    {
        if (kind == kxControlKind::ComboBox || kind == kxControlKind::DropList || kind == kxControlKind::SimpleCombo ||
            kind == kxControlKind::MultiListBox)
        {
            return dynamic_cast<wxItemContainer*>(window);
        }
        return nullptr;
    }

    wxWindow* window;
    kxControlKind kind;
};

// A dialog's window: the wxDialog, its controls by the template's identifiers, and the commands it sends.
class WxDialogWindow final : public kxDialogPeer
{
public:
    WxDialogWindow(CDialog& owner, wxWindow* parent, bool modeless) : dialog(owner)
    {
        const kxDialogTemplate& resource = owner.Template();
        const long style =
            (modeless ? wxCAPTION : wxDEFAULT_DIALOG_STYLE) | (resource.systemMenu ? wxSYSTEM_MENU | wxCLOSE_BOX : 0);
        window = new wxDialog(parent, wxID_ANY, WxText(resource.caption), wxDefaultPosition, wxDefaultSize, style);
        // The controls scroll inside the dialog when it would not fit on the screen; OK and Cancel stay below
        // them, always in reach, wherever the template lists them.
        const std::vector<kxControlTemplate>& items = resource.controls;
        auto* pane = new wxScrolledWindow(window, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxVSCROLL | wxHSCROLL | wxTAB_TRAVERSAL);
        auto* paneSizer = new wxBoxSizer(wxVERTICAL);
        for (const kxControlTemplate& item : items)
        {
            if (!HoldsDialogEnd(item))
            {
                Build(pane, paneSizer, item);
            }
        }
        pane->SetSizer(paneSizer);
        // As large as the controls need, unless the screen is smaller: room is left there for the title bar,
        // OK and Cancel, and the scroll bar then shown.
        const wxSize content = paneSizer->GetMinSize();
        const wxRect screen = wxGetClientDisplayRect();
        const wxSize room(screen.width - kScreenMargin.x, screen.height - kScreenMargin.y);
        const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, pane);
        const bool wide = content.x + scrollBar > room.x;
        // Sideways only when the controls are wider than the screen: otherwise the pane keeps their whole
        // width, and focusing a wide control never scrolls the labels at its left out of view.
        pane->SetScrollRate(wide ? 10 : 0, 10);
        pane->ShowScrollbars(wide ? wxSHOW_SB_DEFAULT : wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
        pane->SetMinClientSize(wxSize(std::min(content.x + (content.y > room.y ? scrollBar : 0), room.x),
                                      std::min(content.y, room.y)));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(pane, 1, wxEXPAND);
        for (const kxControlTemplate& item : items)
        {
            if (HoldsDialogEnd(item))
            {
                Build(window, sizer, item);
            }
        }
        window->SetSizerAndFit(sizer);
        // Enter confirms, as the dialog's default button.
        if (auto* ok = dynamic_cast<wxButton*>(window->FindWindow(wxID_OK)))
        {
            ok->SetDefault();
        }
        if (resource.x >= 0 && resource.y >= 0)
        {
            window->Move(window->ConvertDialogToPixels(wxPoint(resource.x, resource.y)));
        }
        else
        {
            window->Centre();
        }
        const auto clicked = [this](wxCommandEvent& event) {
            // Looked up first: the dialog may end itself from its button.
            wxTopLevelWindow* keyboardOwner = tool ? dynamic_cast<wxTopLevelWindow*>(window->GetParent()) : nullptr;
            const wxWeakRef<wxDialog> clickedWindow(window);
            Send(event.GetId(), BN_CLICKED);
            GiveBackKeyboard(keyboardOwner, clickedWindow);
        };
        window->Bind(wxEVT_BUTTON, clicked);
        window->Bind(wxEVT_CHECKBOX, clicked);
        window->Bind(wxEVT_RADIOBUTTON, clicked);
        window->Bind(wxEVT_TOGGLEBUTTON, clicked);
        window->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
            Send(event.GetId(), CBN_SELCHANGE);
            Send(event.GetId(), CBN_SELENDOK);
        });
        window->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) { Send(event.GetId(), CBN_SELCHANGE); });
        window->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            if (dynamic_cast<wxComboBox*>(event.GetEventObject()) != nullptr)
            {
                Send(event.GetId(), CBN_EDITCHANGE);
            }
        });
        // wx deletes the top-level windows left at its own shutdown, and a dialog's window goes with the
        // window that owns it: a modeless dialog that outlives it then has no window and no controls, and
        // hears of it as of its own end (PostNcDestroy).
        window->Bind(wxEVT_DESTROY, [this, modeless](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == window)
            {
                controls.clear();
                window = nullptr;
                dialog.nativeWindow = nullptr;
                if (modeless)
                {
                    dialog.AttachPeer(nullptr);
                    dialog.PostNcDestroy();
                }
            }
            event.Skip();
        });
        const bool closeBox = resource.systemMenu;
        window->Bind(wxEVT_CLOSE_WINDOW, [this, modeless, closeBox](wxCloseEvent& event) {
            // The close box is Cancel, which decides what becomes of a modeless dialog.
            if (modeless && closeBox && event.CanVeto())
            {
                event.Veto();
                dialog.OnCommand(IDCANCEL, BN_CLICKED);
                return;
            }
            // A modeless dialog has no close box otherwise, but a window manager may give it one: it hides the
            // window, which the program can show again. The framework's close of a modal one is Cancel.
            if (modeless && event.CanVeto())
            {
                event.Veto();
                if (window != nullptr)
                {
                    window->Hide();
                }
                return;
            }
            if (!modeless)
            {
                dialog.OnCommand(IDCANCEL, BN_CLICKED);
                return;
            }
            event.Skip();
        });
    }

    // Deleted at once rather than at the next idle time: its handlers point into this object.
    ~WxDialogWindow() override
    {
        controls.clear();
        if (waitingForOwner && window != nullptr && window->GetParent() != nullptr)
        {
            window->GetParent()->Unbind(wxEVT_SHOW, &WxDialogWindow::OnOwnerShown, this);
        }
        if (window != nullptr)
        {
            wxDialog* doomed = window;
            window = nullptr;
            delete doomed;
        }
    }

    kxControlPeer* Control(int id) override
    {
        const auto found = controls.find(id);
        return found != controls.end() ? found->second.get() : nullptr;
    }

    void EndModal(int result) override
    {
        if (window == nullptr)
        {
            return;
        }
        if (window->IsModal())
        {
            window->EndModal(result);
        }
        else
        {
            window->Hide();
        }
    }

    void Show(bool show, bool activate) override
    {
        if (window == nullptr)
        {
            return;
        }
        if (show)
        {
            tool = !activate;
            // Mapped, it is not given the keyboard by the window manager either.
            gtk_window_set_focus_on_map(GTK_WINDOW(window->GetHandle()), activate);
        }
        // A window manager keeps a dialog over the window that owns it only when that window was on the screen
        // before the dialog: one shown earlier waits for its owner.
        wxWindow* owner = window->GetParent();
        showWithOwner = show && owner != nullptr && !owner->IsShown();
        if (showWithOwner)
        {
            if (!waitingForOwner)
            {
                waitingForOwner = true;
                owner->Bind(wxEVT_SHOW, &WxDialogWindow::OnOwnerShown, this);
            }
            return;
        }
        window->Show(show);
        if (show)
        {
            BringToFront();
        }
    }

    bool IsShown() const override { return window != nullptr && (window->IsShown() || showWithOwner); }

    wxDialog* window = nullptr;

private:
    void OnOwnerShown(wxShowEvent& event)
    {
        event.Skip();
        if (event.IsShown() && showWithOwner && window != nullptr)
        {
            showWithOwner = false;
            window->Show();
            BringToFront();
        }
    }

    void BringToFront()
    {
        if (tool)
        {
            RaiseWithoutFocus(*window);
        }
        else
        {
            window->Raise();
        }
    }

    // A tool window clicked keeps no keyboard: the window that owns it (null: none) gets it back, when the
    // window manager took it away with the click, and the tool window stays over it.
    static void GiveBackKeyboard(wxTopLevelWindow* owner, const wxWeakRef<wxDialog>& toolWindow)
    {
        if (owner != nullptr && owner->IsShown() && !owner->IsActive())
        {
            owner->Raise();
            if (toolWindow)
            {
                RaiseWithoutFocus(*toolWindow);
            }
        }
    }

    int WxId(int id)
    {
        int wxId = id;
        if (id == IDOK)
        {
            wxId = wxID_OK;
        }
        else if (id == IDCANCEL)
        {
            wxId = wxID_CANCEL;
        }
        else if (id == IDC_STATIC)
        {
            return wxID_ANY;
        }
        else if (id <= 0 || (id >= wxID_LOWEST && id <= wxID_HIGHEST) || id >= 0x7fff)
        {
            wxId = wxWindow::NewControlId();
        }
        templateIds[wxId] = id;
        return wxId;
    }

    void Send(int wxId, int notification)
    {
        const auto found = templateIds.find(wxId);
        if (found != templateIds.end())
        {
            dialog.OnCommand(found->second, notification);
        }
    }

    void Keep(int id, wxWindow* control, kxControlKind kind)
    {
        if (id != IDC_STATIC)
        {
            controls[id] = std::make_unique<WxControl>(control, kind);
        }
    }

    // A control that carries its own caption.
    void AddPlain(wxSizer* sizer, const kxControlTemplate& control, wxWindow* made)
    {
        Keep(control.id, made, control.kind);
        sizer->Add(made, 0, wxALL, 3);
    }

    // A labelled control: its label before it on one line.
    void AddLabelled(wxWindow* parent, wxSizer* sizer, const std::u16string& label, wxWindow* control)
    {
        if (label.empty())
        {
            sizer->Add(control, 0, wxEXPAND | wxALL, 3);
            return;
        }
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        line->Add(new wxStaticText(parent, wxID_ANY, WxText(label)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        line->Add(control, 1, wxALIGN_CENTER_VERTICAL);
        sizer->Add(line, 0, wxEXPAND | wxALL, 3);
    }

    void Build(wxWindow* parent, wxSizer* sizer, const kxControlTemplate& control)
    {
        const wxString text = WxText(control.text);
        switch (control.kind)
        {
        case kxControlKind::Label:
            sizer->Add(new wxStaticText(parent, WxId(control.id), text), 0, wxALL, 3);
            break;
        case kxControlKind::Edit:
        {
            auto* edit = new wxTextCtrl(parent, WxId(control.id), wxString(), wxDefaultPosition, wxSize(140, -1));
            Keep(control.id, edit, control.kind);
            AddLabelled(parent, sizer, control.text, edit);
            break;
        }
        case kxControlKind::Trackbar:
        {
            // A Windows trackbar's range is 0 to 100 until it is told otherwise.
            auto* slider = new wxSlider(parent, WxId(control.id), 0, 0, 100, wxDefaultPosition, wxSize(140, -1));
            Keep(control.id, slider, control.kind);
            AddLabelled(parent, sizer, control.text, slider);
            break;
        }
        case kxControlKind::CheckBox:
            AddPlain(sizer, control, new wxCheckBox(parent, WxId(control.id), text));
            break;
        case kxControlKind::RadioButton:
            AddPlain(sizer, control, new wxRadioButton(parent, WxId(control.id), text));
            break;
        case kxControlKind::Button:
            AddPlain(sizer, control, new wxButton(parent, WxId(control.id), text));
            break;
        case kxControlKind::GroupBox:
        {
            auto* group = new wxStaticBoxSizer(wxVERTICAL, parent, text);
            for (const kxControlTemplate& child : control.children)
            {
                Build(group->GetStaticBox(), group, child);
            }
            // The toolkit draws the box's label taller than wxWidgets reckons: the last line of controls
            // would run into the box's bottom edge.
            group->AddSpacer(kGroupBottomGap);
            sizer->Add(group, 0, wxEXPAND | wxALL, 3);
            break;
        }
        case kxControlKind::Row:
        case kxControlKind::Column:
        {
            auto* line = new wxBoxSizer(control.kind == kxControlKind::Row ? wxHORIZONTAL : wxVERTICAL);
            for (const kxControlTemplate& child : control.children)
            {
                Build(parent, line, child);
            }
            sizer->Add(line, 0, wxEXPAND);
            break;
        }
        case kxControlKind::ComboBox:
        case kxControlKind::DropList:
        {
            const long style = control.kind == kxControlKind::DropList ? wxCB_READONLY : wxCB_DROPDOWN;
            auto* combo = new wxComboBox(parent, WxId(control.id), wxString(), wxDefaultPosition, wxSize(140, -1),
                                         0, nullptr, style);
            Keep(control.id, combo, control.kind);
            AddLabelled(parent, sizer, control.text, combo);
            break;
        }
        case kxControlKind::SimpleCombo:
        case kxControlKind::MultiListBox:
        {
            const long style = control.kind == kxControlKind::MultiListBox ? wxLB_MULTIPLE : wxLB_SINGLE;
            auto* list = new wxListBox(parent, WxId(control.id), wxDefaultPosition, wxSize(140, 110), 0, nullptr,
                                       style);
            Keep(control.id, list, control.kind);
            AddLabelled(parent, sizer, control.text, list);
            break;
        }
        case kxControlKind::MultiLineEdit:
        {
            auto* edit = new wxTextCtrl(parent, WxId(control.id), wxString(), wxDefaultPosition, wxSize(140, 130),
                                        wxTE_MULTILINE);
            Keep(control.id, edit, control.kind);
            AddLabelled(parent, sizer, control.text, edit);
            break;
        }
        case kxControlKind::Icon:
        {
            const wxBitmap bitmap = WxIconBitmap(control.id, 32, 32);
            sizer->Add(new wxStaticBitmap(parent, wxID_ANY, bitmap.IsOk() ? bitmap : wxBitmap(32, 32)), 0, wxALL, 6);
            break;
        }
        case kxControlKind::IconCheck:
        {
            const int id = control.id;
            auto* button = new wxBitmapToggleButton(parent, WxId(id), wxBitmap(16, 16), wxDefaultPosition,
                                                    wxSize(30, 24));
            StyleIconButton(*button);
            button->Bind(wxEVT_MOTION, [this, id](wxMouseEvent& event) {
                dialog.OnCommand(id, kNotifyMouseMove);
                event.Skip();
            });
            Keep(id, button, control.kind);
            sizer->Add(button, 0, wxALL, 1);
            break;
        }
        }
    }

    CDialog& dialog;
    std::map<int, std::unique_ptr<WxControl>> controls;
    std::map<int, int> templateIds;
    // Shown as soon as the window that owns it is.
    bool showWithOwner = false;
    bool waitingForOwner = false;
    // Shown without taking the keyboard, as a tool window of the window that owns it.
    bool tool = false;
};

class WxDialogBackend final : public kxDialogBackend
{
public:
    int RunModal(CDialog& dialog, CWnd* parent) override
    {
        WxDialogWindow window(dialog, WxWindowOf(parent), false);
        dialog.nativeWindow = window.window;
        dialog.AttachPeer(&window);
        dialog.OnInitDialog();
        const int result = ResultOf(window.window->ShowModal());
        dialog.AttachPeer(nullptr);
        dialog.nativeWindow = nullptr;
        return result;
    }

    bool CreateModeless(CDialog& dialog, CWnd* parent) override
    {
        // A dialog made without parent belongs to the application's main window, as MFC gives it one, and
        // so stays over it.
        wxWindow* owner = WxWindowOf(parent);
        if (owner == nullptr && wxTheApp != nullptr)
        {
            owner = dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow());
        }
        auto window = std::make_unique<WxDialogWindow>(dialog, owner, true);
        // As MFC routes a modeless dialog's keys through the main window's accelerators: Ctrl+S saves
        // wherever the keyboard is.
        window->window->Bind(wxEVT_CHAR_HOOK,
                             [](wxKeyEvent& event)
                             {
                                 auto* frame = wxTheApp != nullptr
                                                   ? dynamic_cast<CMDIFrameWnd*>(wxTheApp->GetTopWindow())
                                                   : nullptr;
                                 if (frame == nullptr || !frame->IsEnabled() || !frame->TranslateAccelerator(event))
                                 {
                                     event.Skip();
                                 }
                             });
        dialog.nativeWindow = window->window;
        dialog.AttachPeer(window.get());
        modeless[&dialog] = std::move(window);
        dialog.OnInitDialog();
        return true;
    }

    void DestroyModeless(CDialog& dialog) override
    {
        dialog.AttachPeer(nullptr);
        dialog.nativeWindow = nullptr;
        modeless.erase(&dialog);
    }

    void DestroyModelessLater(CDialog& dialog) override
    {
        const auto found = modeless.find(&dialog);
        if (found == modeless.end())
        {
            return;
        }
        std::shared_ptr<WxDialogWindow> window(std::move(found->second));
        modeless.erase(found);
        dialog.AttachPeer(nullptr);
        dialog.nativeWindow = nullptr;
        window->Show(false, true);
        CDialog* ended = &dialog;
        wxTheApp->CallAfter([window, ended]() mutable {
            window.reset();
            ended->PostNcDestroy();
        });
    }

private:
    std::map<CDialog*, std::unique_ptr<WxDialogWindow>> modeless;
};

// Never destroyed: modeless dialogs that are static objects of the program leave it at exit.
WxDialogBackend& DialogBackendObject()
{
    static auto* backend = new WxDialogBackend();
    return *backend;
}

} // namespace

void InstallWxBackend()
{
    SetPromptBackend(kxPromptBackend{&ShowMessageBox, &Beep});
    SetDialogBackend(&DialogBackendObject());
    if (!std::exchange(modalEndHooked, true))
    {
        ModalEndHook().Register();
    }
}

void RemoveWxBackend()
{
    SetPromptBackend(kxPromptBackend{});
    SetDialogBackend(nullptr);
    if (std::exchange(modalEndHooked, false))
    {
        ModalEndHook().Unregister();
    }
}

void KeepToolWindowsOnTop()
{
    if (auto* frame = wxTheApp != nullptr ? dynamic_cast<CMDIFrameWnd*>(wxTheApp->GetTopWindow()) : nullptr)
    {
        frame->RaiseOwnedWindows();
    }
}

void SetIconPainter(kxIconPainter painter)
{
    iconPainter = painter;
}

wxBitmap WxIconBitmap(int iconId, int width, int height)
{
    return WxPaintedBitmap(iconPainter, iconId, width, height);
}

wxBitmap WxPaintedBitmap(kxIconPainter painter, int iconId, int width, int height)
{
    if (painter == nullptr || width <= 0 || height <= 0)
    {
        return wxBitmap();
    }
    wxBitmap bitmap(width, height, 24);
    bool painted = false;
    {
        wxMemoryDC memory(bitmap);
        memory.SetBackground(*wxWHITE_BRUSH);
        memory.Clear();
        kxWxDC dc(memory);
        painted = painter(iconId, dc, width, height);
    }
    return painted ? bitmap : wxBitmap();
}

void RaiseWithoutFocus(wxWindow& window)
{
    if (GtkWidget* widget = window.GetHandle())
    {
        if (GdkWindow* drawn = gtk_widget_get_window(widget))
        {
            gdk_window_raise(drawn);
        }
    }
}

wxWindow* WxWindowOf(CWnd* window)
{
    return window != nullptr ? static_cast<wxWindow*>(window->nativeWindow) : nullptr;
}
