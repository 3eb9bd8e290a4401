/*
 * Gives four trigger nodes their captions and settings dialogs. Each constructor sets the title
 * and the number of text lines, then calls Describe for the text and colours; EditSettings runs
 * the matching dialog. In a dialog, Read copies the node's values into plain fields,
 * DoDataExchange moves them between fields and controls, and Write stores them in the node. The
 * control numbers in a template must agree with those in its dialog's DoDataExchange and OnClicked
 * calls.
 */
#include "editor/graph/LogicTriggerEditors.h"

#include "engine/core/WideString.h"

namespace
{

using namespace kxdlg;

const kxDialogTemplate& TimeTriggerResource()
{
    // Built on the first call and kept until the program ends, so it outlasts the dialogs
    // constructed from it.
    static const kxDialogTemplate resource{166, u"Time Trigger", {Edit(1011, u"Time in seconds:"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& CountTriggerResource()
{
    static const kxDialogTemplate resource{
        169, u"Count Trigger",
        {Edit(1081, u"Mode"), Edit(1012, u"Initial Count"), Edit(1013, u"Max Count"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& RandomTriggerResource()
{
    static const kxDialogTemplate resource{213, u"Dialog", {Edit(1006, u"Count"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& KeyTriggerResource()
{
    // Control numbers count only within one dialog: 1081 is a button here but the mode edit in the
    // count trigger's template.
    static const kxDialogTemplate resource{
        212, u"Key trigger",
        {Combo(kxControlKind::SimpleCombo, 1088), Edit(1100),
         Row({Button(1081, u"Add selected"), Button(1080, u"Delete selected")}), OkCancel()}};
    return resource;
}

} // namespace

kxEditTimeTrigger::kxEditTimeTrigger()
{
    SetTitle(u"Time Trigger");
    lines.SetCount(1);
    Describe();
}

void kxEditTimeTrigger::Describe()
{
    // Only the caption is rounded: a duration of 2.346 shows as "Time: 2.35" and keeps its value.
    lines.SetLine(FormatWide("Time: %.2f", static_cast<double>(duration)), 0);
    SetOrangePair(*this);
}

bool kxEditTimeTrigger::EditSettings(CWnd*)
{
    return RunSettingsDialog<CTimeTriggerDialog>(*this);
}

kxEditCountTrigger::kxEditCountTrigger()
{
    SetTitle(u"Count Trigger");
    lines.SetCount(3);
    Describe();
}

void kxEditCountTrigger::Describe()
{
    lines.SetLine(FormatWide("Operation: %s", kxCountTrigger::OpText(operation).c_str()), 0);
    lines.SetLine(FormatWide("Initial Count: %d", start), 1);
    lines.SetLine(FormatWide("Max Count: %d", target), 2);
    SetOrangePair(*this);
}

bool kxEditCountTrigger::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCountTriggerDialog>(*this);
}

kxEditRandomTrigger::kxEditRandomTrigger()
{
    SetTitle(u"Random Trigger");
    lines.SetCount(1);
    Describe();
}

void kxEditRandomTrigger::Describe()
{
    lines.SetLine(FormatWide("Count = %d", count), 0);
    SetOrangePair(*this);
}

bool kxEditRandomTrigger::EditSettings(CWnd*)
{
    return RunSettingsDialog<CRandomTriggerDialog>(*this);
}

kxEditKeyTrigger::kxEditKeyTrigger()
{
    SetTitle(u"Key Trigger");
    lines.SetCount(2);
    Describe();
}

void kxEditKeyTrigger::Describe()
{
    SetOrangePair(*this);
}

bool kxEditKeyTrigger::EditSettings(CWnd*)
{
    return RunSettingsDialog<CKeyTriggerDialog>(*this);
}

CTimeTriggerDialog::CTimeTriggerDialog() : CDialog(TimeTriggerResource())
{
}

void CTimeTriggerDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1011, time);
}

void CTimeTriggerDialog::Read(const kxEditTimeTrigger& node)
{
    time = node.duration;
}

void CTimeTriggerDialog::Write(kxEditTimeTrigger& node) const
{
    node.duration = time;
}

CCountTriggerDialog::CCountTriggerDialog() : CDialog(CountTriggerResource())
{
}

void CCountTriggerDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1081, mode);
    DDX_Text(exchange, 1012, initialCount);
    DDX_Text(exchange, 1013, maxCount);
}

void CCountTriggerDialog::Read(const kxEditCountTrigger& node)
{
    mode = kxCountTrigger::OpText(node.operation);
    initialCount = node.start;
    maxCount = node.target;
}

void CCountTriggerDialog::Write(kxEditCountTrigger& node) const
{
    // The mode is an edit, so the operation travels as text: OpText on the way in, ParseOp on the
    // way back.
    node.operation = kxCountTrigger::ParseOp(mode);
    node.start = initialCount;
    node.target = maxCount;
}

CRandomTriggerDialog::CRandomTriggerDialog() : CDialog(RandomTriggerResource())
{
}

void CRandomTriggerDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1006, count);
}

void CRandomTriggerDialog::Read(const kxEditRandomTrigger& node)
{
    count = node.count;
}

void CRandomTriggerDialog::Write(kxEditRandomTrigger& node) const
{
    node.count = count;
}

CKeyTriggerDialog::CKeyTriggerDialog() : CDialog(KeyTriggerResource())
{
    OnClicked(1081, [this] { AddSelected(); });
    OnClicked(1080, [this] { DeleteSelected(); });
}

bool CKeyTriggerDialog::OnInitDialog()
{
    // The base call comes first because it runs DoDataExchange, which binds keyList to control
    // 1088; AddString needs that binding. Entries then follow the order of keys, so entry i stands
    // for keys[i], a pairing that AddSelected and DeleteSelected rely on.
    CDialog::OnInitDialog();
    for (const std::int32_t key : keys)
    {
        keyList.AddString(FormatWide("%d", key));
    }
    return true;
}

void CKeyTriggerDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Control(exchange, 1088, keyList);
    DDX_Text(exchange, 1100, newKey);
}

void CKeyTriggerDialog::Read(const kxEditKeyTrigger& node)
{
    keys = node.keys;
}

void CKeyTriggerDialog::Write(kxEditKeyTrigger& node) const
{
    node.keys = keys;
}

void CKeyTriggerDialog::AddSelected()
{
    // A text that is no number adds nothing; its message has been shown.
    if (!UpdateData(true))
    {
        return;
    }
    // The number comes from the edit, not from a selected entry, and duplicates are kept: keys {3,
    // 7} with 3 typed become {3, 7, 3}.
    keys.push_back(newKey);
    keyList.AddString(FormatWide("%d", newKey));
    UpdateData(false);
}

void CKeyTriggerDialog::DeleteSelected()
{
    const int selected = keyList.GetCurSel();
    // CB_ERR means that no entry is selected; the second test keeps the erase within the list.
    if (selected == CB_ERR || selected >= static_cast<int>(keys.size()))
    {
        return;
    }
    // The same index leaves both lists: with keys {10, 20, 30} and entry 1 selected, {10, 30}
    // remains and 30 becomes entry 1 in both.
    keys.erase(keys.begin() + selected);
    keyList.DeleteString(selected);
}
