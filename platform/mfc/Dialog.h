#pragma once
// Dialogs as the editor writes them, after MFC: a CDialog is made on a dialog template (the resource: its
// caption and controls), its DoDataExchange ties members to controls through the DDX_ functions, and it is
// shown modally (DoModal) or modelessly (Create). Buttons and boxes reach the dialog as commands
// {control, notification} that the dialog maps to handlers.
//
// A backend (platform/mfc/wx) builds the window from the template, hands the dialog its controls, runs
// OnInitDialog and the modal loop, and reports the commands. Without a backend DoModal answers -1 and
// Create false, as MFC does for a dialog that cannot be made.
//
// The data exchange converts as MFC does: integers as "%d", floats with six significant digits; on OK a
// text that is no number is refused with MFC's message, the control gets the focus and the dialog stays
// open.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/mfc/Prompt.h"

class CDialog;

// Shows a window without activating it.
constexpr int SW_SHOWNA = 8;

// The backend's window behind an object; null while it has none. Dialogs and message boxes made over a
// window with one are owned by it.
class CWnd
{
public:
    virtual ~CWnd() = default;

    void* nativeWindow = nullptr;
};

// The controls a dialog template holds.
enum class kxControlKind
{
    Label,
    Edit,
    // A trackbar: a thumb the user drags over the positions 0 to 100.
    Trackbar,
    CheckBox,
    RadioButton,
    Button,
    // A frame with a caption around its children.
    GroupBox,
    // Its children side by side.
    Row,
    // Its children one under the other.
    Column,
    // A combo box with an edit field and a drop-down list.
    ComboBox,
    // A combo box whose edit field shows the list's entries only.
    DropList,
    // A combo box whose list is always shown under its edit field.
    SimpleCombo,
    // A list box in which each click selects or unselects one entry.
    MultiListBox,
    // A check box drawn as a push button showing an icon.
    IconCheck,
    // An edit of several lines; its text separates them with "\r\n", as a Windows edit control does.
    MultiLineEdit,
    // The program's icon of the identifier (the template's `id` names the icon).
    Icon,
};

// The identifier of controls that send nothing and are never asked for.
constexpr int IDC_STATIC = -1;

struct kxControlTemplate
{
    kxControlKind kind = kxControlKind::Label;
    int id = IDC_STATIC;
    // The caption of a button, box or label; for an edit, combo or list box the label written before it.
    std::u16string text;
    std::vector<kxControlTemplate> children;
};

struct kxDialogTemplate
{
    int id = 0;
    std::u16string caption;
    std::vector<kxControlTemplate> controls;
    // The top-left corner in dialog units on the screen; -1 centres the dialog over its parent.
    int x = -1;
    int y = -1;
    // A close box on the caption, which sends Cancel (a modeless dialog has none otherwise).
    bool systemMenu = false;
};

// Short forms for writing templates.
namespace kxdlg
{
kxControlTemplate Label(std::u16string text);
kxControlTemplate Edit(int id, std::u16string label = {});
kxControlTemplate Trackbar(int id, std::u16string label = {});
kxControlTemplate Check(int id, std::u16string text);
kxControlTemplate Radio(int id, std::u16string text);
kxControlTemplate Button(int id, std::u16string text);
kxControlTemplate Group(std::u16string caption, std::vector<kxControlTemplate> children);
kxControlTemplate Row(std::vector<kxControlTemplate> children);
kxControlTemplate Column(std::vector<kxControlTemplate> children);
kxControlTemplate Combo(kxControlKind kind, int id, std::u16string label = {});
kxControlTemplate MultiList(int id, std::u16string label = {});
kxControlTemplate IconCheck(int id);
kxControlTemplate MultiLineEdit(int id, std::u16string label = {});
kxControlTemplate Icon(int iconId);
// The "OK" and "Cancel" buttons side by side.
kxControlTemplate OkCancel();
} // namespace kxdlg

// Notification codes of the commands.
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr int CBN_EDITCHANGE = 5;
constexpr int CBN_SELENDOK = 9;
// The mouse moved over the control (a button's WM_MOUSEMOVE, passed on as a command).
constexpr int kNotifyMouseMove = 0x200;

constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int CB_ERR = -1;
constexpr int LB_ERR = -1;

// One control of a dialog on screen, as the backend made it. Operations that the control's kind lacks do
// nothing and answer 0, -1 or an empty text.
class kxControlPeer
{
public:
    virtual ~kxControlPeer() = default;

    virtual std::u16string GetText() const = 0;
    virtual void SetText(const std::u16string& text) = 0;
    virtual int GetCheck() const = 0;
    virtual void SetCheck(int state) = 0;
    // Combo and list boxes; indices from 0.
    virtual int AddString(const std::u16string& text) = 0;
    virtual int DeleteString(int index) = 0;
    virtual void ResetContent() = 0;
    virtual int GetCount() const = 0;
    virtual int GetCurSel() const = 0;
    virtual int SetCurSel(int index) = 0;
    virtual std::u16string GetItemText(int index) const = 0;
    // The selection of one entry of a multiple-selection list box.
    virtual int GetSel(int index) const = 0;
    virtual int SetSel(int index, bool select) = 0;
    // The program's icon of that identifier, drawn at the size (IconCheck).
    virtual void SetIcon(int iconId, int width, int height) = 0;
    virtual void SetToolTip(const std::u16string& text) = 0;
    // The keyboard focus, and an edit's text selected.
    virtual void SetFocus() = 0;

    // A trackbar's position.
    virtual int GetPos() const { return 0; }
    virtual void SetPos(int) {}
    // A disabled control is drawn greyed and takes no input.
    virtual void Enable(bool) {}
};

// A dialog's window as the backend made it.
class kxDialogPeer
{
public:
    virtual ~kxDialogPeer() = default;

    // Null for an identifier the template does not hold.
    virtual kxControlPeer* Control(int id) = 0;
    // Ends the modal loop with the result; hides a modeless dialog.
    virtual void EndModal(int result) = 0;
    // Shown without `activate`, the window comes to the front but the keyboard stays where it is.
    virtual void Show(bool show, bool activate = true) = 0;
    // Whether it is shown, or will be as soon as the window that owns it is.
    virtual bool IsShown() const { return false; }
};

class kxDialogBackend
{
public:
    virtual ~kxDialogBackend() = default;

    // Builds the dialog's window over the parent, attaches it (CDialog::AttachPeer), runs OnInitDialog and
    // the modal loop, detaches and destroys the window; the result EndDialog gave, -1 when no window could
    // be made.
    virtual int RunModal(CDialog& dialog, CWnd* parent) = 0;
    // Builds and attaches the window of a modeless dialog and runs OnInitDialog; the window stays hidden
    // until shown.
    virtual bool CreateModeless(CDialog& dialog, CWnd* parent) = 0;
    // Detaches and destroys a modeless dialog's window.
    virtual void DestroyModeless(CDialog& dialog) = 0;
    // Detaches and hides it at once and destroys it once the event being handled is done (a dialog may end
    // itself from one of its own buttons); then the dialog's PostNcDestroy.
    virtual void DestroyModelessLater(CDialog& dialog) = 0;
};

// Installs the backend and returns the one it replaces (null: dialogs cannot be shown).
kxDialogBackend* SetDialogBackend(kxDialogBackend* backend);
kxDialogBackend* DialogBackend();

// The state of one exchange between a dialog's members and its controls.
class CDataExchange
{
public:
    CDataExchange(CDialog& owner, bool save) : dialog(&owner), saveAndValidate(save) {}

    // Control to member when true, member to control when false.
    CDialog* const dialog;
    const bool saveAndValidate;
    // Set by the first refused value; every exchange after it is skipped.
    bool failed = false;
};

class CDialog : public CWnd
{
public:
    CDialog(const kxDialogTemplate& resource, CWnd* parentWindow = nullptr);
    ~CDialog() override;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // IDOK, IDCANCEL or another EndDialog result; -1 when the dialog could not be shown.
    int DoModal();
    // A modeless dialog; false when it could not be made.
    bool Create(CWnd* parentWindow = nullptr);
    // 0 hides; SW_SHOWNA shows without taking the keyboard; any other command shows and activates.
    void ShowWindow(int showCommand);
    bool IsWindowVisible() const;
    // A modeless dialog's window goes; PostNcDestroy follows once it has.
    void DestroyWindow();
    // After the window of a modeless dialog is gone: a dialog that made itself with new deletes itself here.
    virtual void PostNcDestroy() {}

    // The controls get the members' values (UpdateData(false)); true gives the first control the focus.
    virtual bool OnInitDialog();
    // The members get the controls' values; the dialog ends with IDOK only when every value was taken.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* exchange);
    // False when a value was refused (its message already shown).
    bool UpdateData(bool saveAndValidate = true);
    void EndDialog(int result);

    // Null while the dialog has no window or for an identifier it does not hold.
    kxControlPeer* GetDlgItem(int id) const;
    const kxDialogTemplate& Template() const { return resource; }
    kxDialogPeer* Peer() const { return peer; }

    // The backend reports each command here: a mapped handler runs; otherwise OK and Cancel clicked run
    // OnOK and OnCancel.
    void OnCommand(int id, int notification);

    // For the backend: the window made for this dialog, or null when it goes.
    void AttachPeer(kxDialogPeer* window) { peer = window; }

protected:
    void MapCommand(int id, int notification, std::function<void()> handler);
    void OnClicked(int id, std::function<void()> handler) { MapCommand(id, BN_CLICKED, std::move(handler)); }

    CWnd* parent = nullptr;

private:
    const kxDialogTemplate& resource;
    kxDialogPeer* peer = nullptr;
    bool modeless = false;
    std::map<std::pair<int, int>, std::function<void()>> commands;
};

// A control of a dialog, reached through the dialog's window once DDX_Control (or Attach) has bound it.
class kxDialogControl : public CWnd
{
public:
    void Attach(kxControlPeer* control) { peer = control; }
    kxControlPeer* Peer() const { return peer; }
    void SetToolTip(const std::u16string& text);
    void EnableWindow(bool enable);

protected:
    kxControlPeer* peer = nullptr;
};

class CButton : public kxDialogControl
{
public:
    int GetCheck() const;
    void SetCheck(int state);
    void SetIcon(int iconId, int width, int height);
};

class CComboBox : public kxDialogControl
{
public:
    int AddString(const std::u16string& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    std::u16string GetLBText(int index) const;
    std::u16string GetWindowText() const;
};

class CListBox : public kxDialogControl
{
public:
    int AddString(const std::u16string& text);
    int GetCount() const;
    std::u16string GetText(int index) const;
    int GetSel(int index) const;
    int SetSel(int index, bool select = true);
    int GetSelCount() const;
    // Up to `maxItems` indices of selected entries, in list order; their number.
    int GetSelItems(int maxItems, std::vector<int>& out) const;
};

// A trackbar over the positions 0 to 100.
class CSliderCtrl : public kxDialogControl
{
public:
    int GetPos() const;
    void SetPos(int position);
};

// The exchanges. Saving parses the control's text into the member (refusing a text that is no number);
// loading writes the member into the control.
void DDX_Text(CDataExchange* exchange, int id, std::int32_t& value);
void DDX_Text(CDataExchange* exchange, int id, float& value);
void DDX_Text(CDataExchange* exchange, int id, std::u16string& value);
// 0 unchecked, 1 checked.
void DDX_Check(CDataExchange* exchange, int id, int& value);
// The selected entry of a combo box (-1 none).
void DDX_CBIndex(CDataExchange* exchange, int id, int& index);
// The text of a combo box's edit field.
void DDX_CBString(CDataExchange* exchange, int id, std::u16string& value);
// A trackbar's position.
void DDX_Slider(CDataExchange* exchange, int id, int& value);
// Binds the control object to the dialog's control (when loading).
void DDX_Control(CDataExchange* exchange, int id, kxDialogControl& control);

// The conversions of the exchange, shared with the tests: false for a text that is no number.
bool ParseDialogInt(const std::u16string& text, std::int32_t& value);
bool ParseDialogFloat(const std::u16string& text, float& value);
std::u16string FormatDialogFloat(float value);
