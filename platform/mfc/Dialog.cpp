#include "platform/mfc/Dialog.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/CodePage.h"

namespace
{

kxDialogBackend* backend = nullptr;

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

std::size_t SkipBlanks(const std::u16string& text, std::size_t at)
{
    while (at < text.size() && IsBlank(text[at]))
    {
        ++at;
    }
    return at;
}

// The text as 8-bit characters, or empty when it holds a character a number cannot hold.
bool NarrowDigits(const std::u16string& text, std::string& out)
{
    out.clear();
    for (const char16_t c : text)
    {
        if (c > 0x7F || c == 0)
        {
            return false;
        }
        out.push_back(static_cast<char>(c));
    }
    return true;
}

void Refuse(CDataExchange* exchange, int id, const char16_t* message)
{
    AfxMessageBox(message);
    if (kxControlPeer* control = exchange->dialog->GetDlgItem(id))
    {
        control->SetFocus();
    }
    exchange->failed = true;
}

bool Skip(CDataExchange* exchange)
{
    return exchange == nullptr || exchange->failed;
}

// A number a control holds without text (a check state, a selected entry), read or written.
template <typename Setter>
void ExchangeState(CDataExchange* exchange, int id, int& value, int (kxControlPeer::*get)() const, Setter set)
{
    if (Skip(exchange))
    {
        return;
    }
    if (kxControlPeer* control = exchange->dialog->GetDlgItem(id))
    {
        if (exchange->saveAndValidate)
        {
            value = (control->*get)();
        }
        else
        {
            (control->*set)(value);
        }
    }
}

} // namespace

namespace kxdlg
{

kxControlTemplate Label(std::u16string text)
{
    return {kxControlKind::Label, IDC_STATIC, std::move(text), {}};
}

kxControlTemplate Edit(int id, std::u16string label)
{
    return {kxControlKind::Edit, id, std::move(label), {}};
}

kxControlTemplate Trackbar(int id, std::u16string label)
{
    return {kxControlKind::Trackbar, id, std::move(label), {}};
}

kxControlTemplate Check(int id, std::u16string text)
{
    return {kxControlKind::CheckBox, id, std::move(text), {}};
}

kxControlTemplate Radio(int id, std::u16string text)
{
    return {kxControlKind::RadioButton, id, std::move(text), {}};
}

kxControlTemplate Button(int id, std::u16string text)
{
    return {kxControlKind::Button, id, std::move(text), {}};
}

kxControlTemplate Group(std::u16string caption, std::vector<kxControlTemplate> children)
{
    return {kxControlKind::GroupBox, IDC_STATIC, std::move(caption), std::move(children)};
}

kxControlTemplate Row(std::vector<kxControlTemplate> children)
{
    return {kxControlKind::Row, IDC_STATIC, {}, std::move(children)};
}

kxControlTemplate Column(std::vector<kxControlTemplate> children)
{
    return {kxControlKind::Column, IDC_STATIC, {}, std::move(children)};
}

kxControlTemplate Combo(kxControlKind kind, int id, std::u16string label)
{
    return {kind, id, std::move(label), {}};
}

kxControlTemplate MultiList(int id, std::u16string label)
{
    return {kxControlKind::MultiListBox, id, std::move(label), {}};
}

kxControlTemplate IconCheck(int id)
{
    return {kxControlKind::IconCheck, id, {}, {}};
}

kxControlTemplate MultiLineEdit(int id, std::u16string label)
{
    return {kxControlKind::MultiLineEdit, id, std::move(label), {}};
}

kxControlTemplate Icon(int iconId)
{
    return {kxControlKind::Icon, iconId, {}, {}};
}

kxControlTemplate OkCancel()
{
    return Row({Button(IDOK, u"OK"), Button(IDCANCEL, u"Cancel")});
}

} // namespace kxdlg

kxDialogBackend* SetDialogBackend(kxDialogBackend* replacement)
{
    kxDialogBackend* previous = backend;
    backend = replacement;
    return previous;
}

kxDialogBackend* DialogBackend()
{
    return backend;
}

CDialog::CDialog(const kxDialogTemplate& dialogResource, CWnd* parentWindow)
    : parent(parentWindow), resource(dialogResource)
{
}

CDialog::~CDialog()
{
    if (modeless && peer != nullptr && backend != nullptr)
    {
        backend->DestroyModeless(*this);
    }
}

int CDialog::DoModal()
{
    if (backend == nullptr)
    {
        return -1;
    }
    return backend->RunModal(*this, parent);
}

bool CDialog::Create(CWnd* parentWindow)
{
    if (backend == nullptr || peer != nullptr)
    {
        return false;
    }
    parent = parentWindow;
    modeless = backend->CreateModeless(*this, parent);
    return modeless;
}

void CDialog::ShowWindow(int showCommand)
{
    if (peer != nullptr)
    {
        peer->Show(showCommand != 0, showCommand != SW_SHOWNA);
    }
}

bool CDialog::IsWindowVisible() const
{
    return peer != nullptr && peer->IsShown();
}

void CDialog::DestroyWindow()
{
    if (modeless && peer != nullptr && backend != nullptr)
    {
        modeless = false;
        backend->DestroyModelessLater(*this);
    }
}

bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::OnOK()
{
    if (UpdateData(true))
    {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

bool CDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange exchange(*this, saveAndValidate);
    DoDataExchange(&exchange);
    return !exchange.failed;
}

void CDialog::EndDialog(int result)
{
    if (peer != nullptr)
    {
        peer->EndModal(result);
    }
}

kxControlPeer* CDialog::GetDlgItem(int id) const
{
    return peer != nullptr ? peer->Control(id) : nullptr;
}

void CDialog::OnCommand(int id, int notification)
{
    if (const auto handler = commands.find({id, notification}); handler != commands.end())
    {
        handler->second();
        return;
    }
    if (notification == BN_CLICKED && id == IDOK)
    {
        OnOK();
    }
    else if (notification == BN_CLICKED && id == IDCANCEL)
    {
        OnCancel();
    }
}

void CDialog::MapCommand(int id, int notification, std::function<void()> handler)
{
    commands[{id, notification}] = std::move(handler);
}

void kxDialogControl::SetToolTip(const std::u16string& text)
{
    if (peer != nullptr)
    {
        peer->SetToolTip(text);
    }
}

void kxDialogControl::EnableWindow(bool enable)
{
    if (peer != nullptr)
    {
        peer->Enable(enable);
    }
}

int CButton::GetCheck() const
{
    return peer != nullptr ? peer->GetCheck() : BST_UNCHECKED;
}

void CButton::SetCheck(int state)
{
    if (peer != nullptr)
    {
        peer->SetCheck(state);
    }
}

void CButton::SetIcon(int iconId, int width, int height)
{
    if (peer != nullptr)
    {
        peer->SetIcon(iconId, width, height);
    }
}

int CComboBox::AddString(const std::u16string& text)
{
    return peer != nullptr ? peer->AddString(text) : CB_ERR;
}

int CComboBox::DeleteString(int index)
{
    return peer != nullptr ? peer->DeleteString(index) : CB_ERR;
}

void CComboBox::ResetContent()
{
    if (peer != nullptr)
    {
        peer->ResetContent();
    }
}

int CComboBox::GetCount() const
{
    return peer != nullptr ? peer->GetCount() : 0;
}

int CComboBox::GetCurSel() const
{
    return peer != nullptr ? peer->GetCurSel() : CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    return peer != nullptr ? peer->SetCurSel(index) : CB_ERR;
}

std::u16string CComboBox::GetLBText(int index) const
{
    return peer != nullptr ? peer->GetItemText(index) : std::u16string();
}

std::u16string CComboBox::GetWindowText() const
{
    return peer != nullptr ? peer->GetText() : std::u16string();
}

int CListBox::AddString(const std::u16string& text)
{
    return peer != nullptr ? peer->AddString(text) : LB_ERR;
}

int CListBox::GetCount() const
{
    return peer != nullptr ? peer->GetCount() : 0;
}

std::u16string CListBox::GetText(int index) const
{
    return peer != nullptr ? peer->GetItemText(index) : std::u16string();
}

int CListBox::GetSel(int index) const
{
    return peer != nullptr ? peer->GetSel(index) : 0;
}

int CListBox::SetSel(int index, bool select)
{
    return peer != nullptr ? peer->SetSel(index, select) : LB_ERR;
}

int CListBox::GetSelCount() const
{
    int count = 0;
    for (int i = 0; i < GetCount(); ++i)
    {
        count += GetSel(i) > 0 ? 1 : 0;
    }
    return count;
}

int CListBox::GetSelItems(int maxItems, std::vector<int>& out) const
{
    out.clear();
    for (int i = 0; i < GetCount() && static_cast<int>(out.size()) < maxItems; ++i)
    {
        if (GetSel(i) > 0)
        {
            out.push_back(i);
        }
    }
    return static_cast<int>(out.size());
}

int CSliderCtrl::GetPos() const
{
    return peer != nullptr ? peer->GetPos() : 0;
}

void CSliderCtrl::SetPos(int position)
{
    if (peer != nullptr)
    {
        peer->SetPos(position);
    }
}

// Blanks around an optional sign and at least one digit; a value outside 32 bits is no integer either.
bool ParseDialogInt(const std::u16string& text, std::int32_t& value)
{
    std::string narrow;
    if (!NarrowDigits(text, narrow))
    {
        return false;
    }
    const char* start = narrow.c_str() + SkipBlanks(text, 0);
    if (*start == '\0' || (*start != '+' && *start != '-' && (*start < '0' || *start > '9')))
    {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
    {
        return false;
    }
    if (SkipBlanks(text, static_cast<std::size_t>(end - narrow.c_str())) != text.size())
    {
        return false;
    }
    value = static_cast<std::int32_t>(parsed);
    return true;
}

// As MFC parses: blanks, then a number whose value is 0 only when its text begins with "0", then blanks; a
// value beyond a float's range is refused.
bool ParseDialogFloat(const std::u16string& text, float& value)
{
    std::string narrow;
    if (!NarrowDigits(text, narrow))
    {
        return false;
    }
    const char* start = narrow.c_str() + SkipBlanks(text, 0);
    char* end = nullptr;
    const double parsed = std::strtod(start, &end);
    if (end == start || (parsed == 0.0 && *start != '0') || !std::isfinite(parsed) || std::fabs(parsed) > FLT_MAX)
    {
        return false;
    }
    if (SkipBlanks(text, static_cast<std::size_t>(end - narrow.c_str())) != text.size())
    {
        return false;
    }
    value = static_cast<float>(parsed);
    return true;
}

std::u16string FormatDialogFloat(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.*g", FLT_DIG, static_cast<double>(value));
    return platform::Utf16FromUtf8(buffer);
}

void DDX_Text(CDataExchange* exchange, int id, std::int32_t& value)
{
    if (Skip(exchange))
    {
        return;
    }
    kxControlPeer* control = exchange->dialog->GetDlgItem(id);
    if (!exchange->saveAndValidate)
    {
        if (control != nullptr)
        {
            control->SetText(platform::Utf16FromUtf8(std::to_string(value)));
        }
        return;
    }
    std::int32_t parsed = 0;
    if (control == nullptr || !ParseDialogInt(control->GetText(), parsed))
    {
        Refuse(exchange, id, u"Please enter an integer.");
        return;
    }
    value = parsed;
}

void DDX_Text(CDataExchange* exchange, int id, float& value)
{
    if (Skip(exchange))
    {
        return;
    }
    kxControlPeer* control = exchange->dialog->GetDlgItem(id);
    if (!exchange->saveAndValidate)
    {
        if (control != nullptr)
        {
            control->SetText(FormatDialogFloat(value));
        }
        return;
    }
    float parsed = 0.0f;
    if (control == nullptr || !ParseDialogFloat(control->GetText(), parsed))
    {
        Refuse(exchange, id, u"Please enter a number.");
        return;
    }
    value = parsed;
}

void DDX_Text(CDataExchange* exchange, int id, std::u16string& value)
{
    if (Skip(exchange))
    {
        return;
    }
    if (kxControlPeer* control = exchange->dialog->GetDlgItem(id))
    {
        if (exchange->saveAndValidate)
        {
            value = control->GetText();
        }
        else
        {
            control->SetText(value);
        }
    }
}

void DDX_Check(CDataExchange* exchange, int id, int& value)
{
    ExchangeState(exchange, id, value, &kxControlPeer::GetCheck, &kxControlPeer::SetCheck);
}

void DDX_CBIndex(CDataExchange* exchange, int id, int& index)
{
    ExchangeState(exchange, id, index, &kxControlPeer::GetCurSel, &kxControlPeer::SetCurSel);
}

void DDX_CBString(CDataExchange* exchange, int id, std::u16string& value)
{
    DDX_Text(exchange, id, value);
}

void DDX_Slider(CDataExchange* exchange, int id, int& value)
{
    ExchangeState(exchange, id, value, &kxControlPeer::GetPos, &kxControlPeer::SetPos);
}

void DDX_Control(CDataExchange* exchange, int id, kxDialogControl& control)
{
    if (Skip(exchange) || exchange->saveAndValidate)
    {
        return;
    }
    control.Attach(exchange->dialog->GetDlgItem(id));
}
