/*
 * Provides the editor nodes that create and modify a pedestrian, together with their dialogs. The
 * nodes inherit their settings from elsewhere and add text lines, colours and link bindings, while
 * each dialog copies the settings in with Read, exchanges them with its controls and copies them
 * out with Write. Both nodes and both dialogs share PedestrianModeNames, which the node
 * constructors fill, so a node has to exist before a dialog can offer any modes. A mode is stored
 * as its position in that list.
 */
#include "editor/graph/PedestrianEditors.h"

#include "editor/graph/Document.h"
#include "editor/graph/NodeDialogs.h"
#include "engine/core/WideString.h"
#include "engine/maths/Maths.h"

// Empty until the first pedestrian node is constructed. The position of a name is the stored mode
// number, so the order must not change.
std::vector<std::u16string> PedestrianModeNames;

namespace
{

using namespace kxdlg;

// Runs from both constructors, ahead of Describe, which would otherwise find no name for the mode
// line. The test for an empty list makes later calls do nothing.
void FillModeNames()
{
    if (PedestrianModeNames.empty())
    {
        PedestrianModeNames = {u"Idle",       u"Walk",      u"Run",     u"Dead",   u"Stand Fire",    u"Walk Fire",
                               u"Run Fire",   u"Fire",      u"Launch",  u"Pray",   u"AI Terrorist 1"};
    }
}

// Mode 2 gives "Mode: Run". A number outside 0 to 10 gives "Mode: " with nothing after it, because
// ChoiceName returns an empty string.
std::u16string ModeLine(std::int32_t mode)
{
    return FormatWide("Mode: %s", ChoiceName(PedestrianModeNames, mode).c_str());
}

const kxDialogTemplate& CreatePedResource()
{
    static const kxDialogTemplate resource{
        234,
        u"Create Pedestrian",
        {Combo(kxControlKind::ComboBox, 1033, u"Type"), Combo(kxControlKind::ComboBox, 1101, u"Mode"),
         Edit(1104, u"Animation"), Edit(1100, u"HP"), Edit(1102, u"Max HP"), Edit(1105, u"Priority"),
         Edit(1137, u"Color"), OkCancel()}};
    return resource;
}

// The value controls have the same identifiers as in the create dialog, but 1033 to 1037 are the
// check boxes here, where 1033 is the type box there. The two sets cannot be mixed.
const kxDialogTemplate& ModifyPedResource()
{
    static const kxDialogTemplate resource{
        257,
        u"Modify Ped",
        {Row({Check(1033, u"Mode"), Combo(kxControlKind::ComboBox, 1101)}),
         Row({Check(1034, u"Animation"), Edit(1104)}), Row({Check(1035, u"HP"), Edit(1100)}),
         Row({Check(1036, u"MaxHP"), Edit(1102)}), Row({Check(1037, u"Priority"), Edit(1105)}), OkCancel()}};
    return resource;
}

} // namespace

kxEditCreatePed::kxEditCreatePed()
{
    FillModeNames();
    lines.SetCount(2);
    Describe();
    BindLinkSlot(&targetNode, kxLinkKind::Target);
}

void kxEditCreatePed::Describe()
{
    lines.SetLine(FormatWide("Type: %s", pedType.c_str()), 0);
    lines.SetLine(ModeLine(mode), 1);
    SetBluePair(*this);
}

// A Target link is offered only while targetNode is 0, since the slot holds a single handle;
// Normal links are offered regardless.
bool kxEditCreatePed::HasLinks(kxLinkKind kind) const
{
    return kind == kxLinkKind::Normal || (kind == kxLinkKind::Target && targetNode == 0);
}

bool kxEditCreatePed::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCreatePedDialog>(*this);
}

void kxEditCreatePed::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    position = placement.position;
    rotation = placement.rotation;
    // Turns the placement half a turn (pi radians, 180 degrees) about the Y axis, so the stored
    // rotation differs from the one passed in. The position is taken as it is.
    rotation.PreRotate(Vec3{0.0f, 1.0f, 0.0f}, kPi);
}

kxEditModifyPed::kxEditModifyPed()
{
    FillModeNames();
    lines.SetCount(1);
    Describe();
    // Subject links go into a list, so several can be held, whereas the Target link has one slot.
    BindLinkList(&pedNodes, kxLinkKind::Subject);
    BindLinkSlot(&targetNode, kxLinkKind::Target);
    linksToAny = true;
}

void kxEditModifyPed::Describe()
{
    lines.SetLine(ModeLine(mode), 0);
    SetBluePair(*this);
}

// Unlike the create node, this one reports links of every kind even when its target slot is
// filled.
bool kxEditModifyPed::HasLinks(kxLinkKind) const
{
    return true;
}

bool kxEditModifyPed::EditSettings(CWnd*)
{
    return RunSettingsDialog<CModifyPedDialog>(*this);
}

CCreatePedDialog::CCreatePedDialog() : CDialog(CreatePedResource())
{
}

bool CCreatePedDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The types can be sorted because the field stores the text. The modes below must keep their
    // own order, because their field stores the index.
    AddChoices(*this, 1033, SortedChoices(PedestrianNames));
    AddChoices(*this, 1101, PedestrianModeNames);
    // Comes after both boxes are filled, so that the stored type and mode have entries to be
    // matched against.
    UpdateData(false);
    return true;
}

void CCreatePedDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_CBSelectString(exchange, 1033, type);
    // A mode that the list lacks shows as no selection and is kept on saving, so pressing OK does
    // not change it.
    DDX_CBKeptIndex(exchange, 1101, mode);
    DDX_Text(exchange, 1104, animation);
    DDX_Text(exchange, 1100, health);
    DDX_Text(exchange, 1102, maxHealth);
    DDX_Text(exchange, 1105, priority);
    DDX_Text(exchange, 1137, colour);
}

void CCreatePedDialog::Read(const kxEditCreatePed& node)
{
    type = node.pedType;
    mode = node.mode;
    animation = node.animation;
    health = node.health;
    maxHealth = node.maxHealth;
    priority = node.targetPriority;
    colour = node.skin;
}

void CCreatePedDialog::Write(kxEditCreatePed& node) const
{
    node.pedType = type;
    node.mode = mode;
    node.animation = animation;
    node.health = health;
    node.maxHealth = maxHealth;
    node.targetPriority = priority;
    node.skin = colour;
}

CModifyPedDialog::CModifyPedDialog() : CDialog(ModifyPedResource())
{
}

bool CModifyPedDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    AddChoices(*this, 1101, PedestrianModeNames);
    UpdateData(false);
    return true;
}

void CModifyPedDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Check(exchange, 1033, changeMode);
    DDX_CBKeptIndex(exchange, 1101, mode);
    DDX_Check(exchange, 1034, changeAnimation);
    DDX_Text(exchange, 1104, animation);
    DDX_Check(exchange, 1035, changeHealth);
    DDX_Text(exchange, 1100, health);
    DDX_Check(exchange, 1036, changeMaxHealth);
    DDX_Text(exchange, 1102, maxHealth);
    DDX_Check(exchange, 1037, changePriority);
    DDX_Text(exchange, 1105, priority);
}

// Each setting is a pair, a flag that says whether to change it and the value to use. CheckOf
// turns any nonzero flag into 1, the checked state.
void CModifyPedDialog::Read(const kxEditModifyPed& node)
{
    changeMode = CheckOf(node.setMode);
    mode = node.mode;
    changeAnimation = CheckOf(node.playAnimation);
    animation = node.animationName;
    changeHealth = CheckOf(node.healthFlag);
    health = node.health;
    changeMaxHealth = CheckOf(node.maxHealthFlag);
    maxHealth = node.maxHealth;
    changePriority = CheckOf(node.priorityFlag);
    priority = node.targetPriority;
}

// The values are written whether or not their boxes are checked. With "HP" unchecked and 50
// entered, healthFlag becomes 0 and health still becomes 50, so the number is there again when the
// box is checked later.
void CModifyPedDialog::Write(kxEditModifyPed& node) const
{
    node.setMode = FlagOf(changeMode);
    node.mode = mode;
    node.playAnimation = FlagOf(changeAnimation);
    node.animationName = animation;
    node.healthFlag = FlagOf(changeHealth);
    node.health = health;
    node.maxHealthFlag = FlagOf(changeMaxHealth);
    node.maxHealth = maxHealth;
    node.priorityFlag = FlagOf(changePriority);
    node.targetPriority = priority;
}
