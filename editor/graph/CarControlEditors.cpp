#include "editor/graph/CarControlEditors.h"

#include "editor/graph/NodeDialogs.h"
#include "engine/core/WideString.h"

std::vector<std::u16string> ControlNames;
std::vector<std::u16string> ControlActionNames;
std::vector<std::u16string> ItemNames;

namespace
{

using namespace kxdlg;

const kxDialogTemplate& ControlItemResource()
{
    static const kxDialogTemplate resource{
        172,
        u"Control Item",
        {Combo(kxControlKind::DropList, 1083), Combo(kxControlKind::DropList, 1084), OkCancel()}};
    return resource;
}

const kxDialogTemplate& GiveItemResource()
{
    static const kxDialogTemplate resource{240, u"Give Item", {Combo(kxControlKind::DropList, 1083), OkCancel()}};
    return resource;
}

const kxDialogTemplate& EntityKilledEventResource()
{
    static const kxDialogTemplate resource{
        261,
        u"Entity Killed Event",
        {Check(1110, u"Refer to Killer"), Check(1101, u"Check for all entities"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& CompareTriggerResource()
{
    static const kxDialogTemplate resource{
        262, u"Compare Trigger", {Group(u"Compare Trigger Settings", {Edit(1081, u"Mode")}), OkCancel()}};
    return resource;
}

const kxDialogTemplate& CreateCharacterResource()
{
    static const kxDialogTemplate resource{
        254,
        u"Create Character",
        {Edit(1097, u"Name"), Combo(kxControlKind::DropList, 1111, u"Weapon type"), Edit(1100, u"HP"),
         Edit(1102, u"Max HP"), Check(1112, u"Spawn"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& CreateCharacterAIResource()
{
    static const kxDialogTemplate resource{260, u"Dialog", {OkCancel()}};
    return resource;
}

const kxDialogTemplate& ModifyCharacterResource()
{
    static const kxDialogTemplate resource{256, u"Dialog", {OkCancel()}};
    return resource;
}

} // namespace

kxEditControlItem::kxEditControlItem()
{
    if (ControlNames.empty())
    {
        ControlNames = {u"Boost", u"Special", u"Weapon", u"Horn"};
        ControlActionNames = {u"Stop", u"Start"};
    }
    lines.SetCount(2);
    Describe();
    BindLinkList(&sourceNodes, kxLinkKind::Subject);
    BindLinkSlot(&aimNode, kxLinkKind::Target);
    linksToAny = true;
}

void kxEditControlItem::Describe()
{
    lines.SetLine(ChoiceName(ControlNames, item), 0);
    lines.SetLine(ChoiceName(ControlActionNames, value), 1);
    SetBluePair(*this);
}

bool kxEditControlItem::HasLinks(kxLinkKind kind) const
{
    return kind == kxLinkKind::Normal || kind == kxLinkKind::Subject ||
           (kind == kxLinkKind::Target && aimNode == 0);
}

bool kxEditControlItem::EditSettings(CWnd*)
{
    return RunSettingsDialog<CControlItemDialog>(*this);
}

kxEditGiveItem::kxEditGiveItem()
{
    if (ItemNames.empty())
    {
        ItemNames = {u"Nothing", u"No special", u"No weapon", u"Boost", u"Rock",  u"Airstrike",
                     u"Flamer",  u"Mines",      u"Minigun",   u"Missile", u"Rocket"};
    }
    lines.SetCount(1);
    Describe();
    BindLinkList(&targetNodes, kxLinkKind::Subject);
    linksToAny = true;
}

void kxEditGiveItem::Describe()
{
    lines.SetLine(ChoiceName(ItemNames, kind), 0);
    SetBluePair(*this);
}

bool kxEditGiveItem::EditSettings(CWnd*)
{
    return RunSettingsDialog<CGiveItemDialog>(*this);
}

kxEditEntityKilledEvent::kxEditEntityKilledEvent()
{
    lines.SetCount(1);
    Describe();
}

void kxEditEntityKilledEvent::Describe()
{
    lines.SetLine(FormatWide("Refer killer = %s", BoolText(referKiller != 0).c_str()), 0);
    SetBluePair(*this);
}

bool kxEditEntityKilledEvent::EditSettings(CWnd*)
{
    return RunSettingsDialog<CEntityKilledEventDialog>(*this);
}

kxEditCompareTrigger::kxEditCompareTrigger()
{
    SetTitle(u"Compare Trigger");
    lines.SetCount(3);
    Describe();
    BindLinkList(&leftNodes, kxLinkKind::Subject);
    BindLinkList(&rightNodes, kxLinkKind::Target);
    BindLinkList(&elseLinks, kxLinkKind::Alternate);
}

void kxEditCompareTrigger::Describe()
{
    lines.SetLine(FormatWide("Operation: %s", kxCompareTrigger::OpText(operation)), 0);
    SetOrangePair(*this);
}

bool kxEditCompareTrigger::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCompareTriggerDialog>(*this);
}

kxEditCreateCharacter::kxEditCreateCharacter()
{
    lines.SetCount(1);
    Describe();
    linksToAny = true;
}

void kxEditCreateCharacter::Describe()
{
    lines.SetLine(name, 0);
    SetBluePair(*this);
}

bool kxEditCreateCharacter::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCreateCharacterDialog>(*this);
}

void kxEditCreateCharacter::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    position = placement.position;
    rotation = placement.rotation;
}

kxEditCreateCharacterAI::kxEditCreateCharacterAI()
{
    SetTitle(u"Create AI Character");
    lines.SetCount(1);
    Describe();
    linksToAny = true;
}

void kxEditCreateCharacterAI::Describe()
{
    SetBluePair(*this);
}

void kxEditCreateCharacterAI::LoadNode(kxDumpReader* reader)
{
    kxCreateCharacterAI::Load(reader);
}

bool kxEditCreateCharacterAI::EditSettings(CWnd*)
{
    return RunUnboundDialog<CCreateCharacterAIDialog>(*this);
}

kxEditModCharacter::kxEditModCharacter()
{
    SetTitle(u"Modify Character");
    lines.SetCount(1);
    Describe();
    linksToAny = true;
}

void kxEditModCharacter::Describe()
{
    lines.SetLine(u"", 0);
    SetBluePair(*this);
}

void kxEditModCharacter::LoadNode(kxDumpReader* reader)
{
    kxModifyCharacter::Load(reader);
}

bool kxEditModCharacter::EditSettings(CWnd*)
{
    return RunUnboundDialog<CModifyCharacterDialog>(*this);
}

CControlItemDialog::CControlItemDialog() : CDialog(ControlItemResource())
{
}

bool CControlItemDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    AddChoices(*this, 1083, ControlNames);
    AddChoices(*this, 1084, ControlActionNames);
    UpdateData(false);
    return true;
}

void CControlItemDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_CBKeptIndex(exchange, 1083, control);
    DDX_CBKeptIndex(exchange, 1084, action);
}

void CControlItemDialog::Read(const kxEditControlItem& node)
{
    control = node.item;
    action = node.value;
}

void CControlItemDialog::Write(kxEditControlItem& node) const
{
    node.item = control;
    node.value = action;
}

CGiveItemDialog::CGiveItemDialog() : CDialog(GiveItemResource())
{
}

bool CGiveItemDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    AddChoices(*this, 1083, ItemNames);
    // Shown again now that the list is filled: the first exchange found it empty and would leave the node's
    // item unselected, so that OK would take no item at all.
    UpdateData(false);
    return true;
}

void CGiveItemDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_CBKeptIndex(exchange, 1083, item);
}

void CGiveItemDialog::Read(const kxEditGiveItem& node)
{
    item = node.kind;
}

void CGiveItemDialog::Write(kxEditGiveItem& node) const
{
    node.kind = item;
}

CEntityKilledEventDialog::CEntityKilledEventDialog() : CDialog(EntityKilledEventResource())
{
}

void CEntityKilledEventDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Check(exchange, 1110, referKiller);
    DDX_Check(exchange, 1101, checkAll);
}

void CEntityKilledEventDialog::Read(const kxEditEntityKilledEvent& node)
{
    referKiller = node.referKiller;
    checkAll = node.fireMode;
}

void CEntityKilledEventDialog::Write(kxEditEntityKilledEvent& node) const
{
    node.referKiller = referKiller;
    node.fireMode = checkAll;
}

CCompareTriggerDialog::CCompareTriggerDialog() : CDialog(CompareTriggerResource())
{
}

void CCompareTriggerDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1081, mode);
}

void CCompareTriggerDialog::Read(const kxEditCompareTrigger& node)
{
    mode = kxCompareTrigger::OpText(node.operation);
}

void CCompareTriggerDialog::Write(kxEditCompareTrigger& node) const
{
    node.operation = kxCompareTrigger::ParseOp(mode);
}

CCreateCharacterDialog::CCreateCharacterDialog() : CDialog(CreateCharacterResource())
{
}

bool CCreateCharacterDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    AddChoices(*this, 1111, {u"None", u"Rifle-Sniper", u"Rifle-Grenade"});
    UpdateData(false);
    return true;
}

void CCreateCharacterDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1097, name);
    DDX_CBKeptIndex(exchange, 1111, weapon);
    DDX_Text(exchange, 1100, health);
    DDX_Text(exchange, 1102, maxHealth);
    DDX_Check(exchange, 1112, spawn);
}

void CCreateCharacterDialog::Read(const kxEditCreateCharacter& node)
{
    name = node.name;
    weapon = node.weaponType;
    health = node.health;
    maxHealth = node.maxHealth;
    spawn = CheckOf(node.spawn);
}

void CCreateCharacterDialog::Write(kxEditCreateCharacter& node) const
{
    node.name = name;
    node.weaponType = weapon;
    node.health = health;
    node.maxHealth = maxHealth;
    node.spawn = FlagOf(spawn);
}

CCreateCharacterAIDialog::CCreateCharacterAIDialog() : CDialog(CreateCharacterAIResource())
{
}

CModifyCharacterDialog::CModifyCharacterDialog() : CDialog(ModifyCharacterResource())
{
}
