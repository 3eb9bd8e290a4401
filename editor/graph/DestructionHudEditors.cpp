/*
 * Provides the editors for removing an AI driver, ending the game, showing a text message and
 * linking nodes to a HUD element. Each node's Describe turns its fields into text lines, and its
 * dialog carries the same fields through Read, DoDataExchange and Write. The HUD link differs in
 * that it stores list indices, whose names come from two shared vectors filled by its constructor.
 * Those vectors serve both its text lines and its dialog's lists, so their order ties the stored
 * numbers to the names shown.
 */
#include "editor/graph/DestructionHudEditors.h"

#include "editor/graph/NodeDialogs.h"
#include "engine/core/WideString.h"

// Both vectors start empty and are filled together by the first kxEditHUDLink constructed; later
// ones reuse them.
std::vector<std::u16string> HudElementNames;
std::vector<std::u16string> HudModeNames;

namespace
{

using namespace kxdlg;

const kxDialogTemplate& DestroyAIDriverResource()
{
    static const kxDialogTemplate resource{220, u"Dialog", {Check(1033, u"Keep Car"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& EndGameResource()
{
    static const kxDialogTemplate resource{221, u"Dialog", {Check(1033, u"Silent"), Check(1034, u"Succes"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& CreateTextMessageResource()
{
    static const kxDialogTemplate resource{
        219,
        u"Create Text Message",
        {Edit(1100, u"Icon Name"), Edit(1101, u"Key"), Check(1033, u"Absolute"), OkCancel()}};
    return resource;
}

// Only the first of the four colour edits has a caption; 1103 to 1106 are red, green, blue and
// alpha, and the exchange loop relies on these IDs being consecutive.
const kxDialogTemplate& HUDLinkResource()
{
    static const kxDialogTemplate resource{
        242,
        u"HUD Link",
        {Combo(kxControlKind::DropList, 1033), Combo(kxControlKind::DropList, 1101),
         Row({Edit(1103, u"Color:"), Edit(1104), Edit(1105), Edit(1106)}), Edit(1111, u"Image"), OkCancel()}};
    return resource;
}

} // namespace

kxEditDestroyAIDriver::kxEditDestroyAIDriver()
{
    SetTitle(u"Destroy AIDriver");
    lines.SetCount(1);
    Describe();
}

void kxEditDestroyAIDriver::Describe()
{
    lines.SetLine(FormatWide("Keep Car : %s", BoolText(keepCar != 0).c_str()), 0);
    SetBluePair(*this);
}

bool kxEditDestroyAIDriver::EditSettings(CWnd*)
{
    return RunSettingsDialog<CDestroyAIDriverDialog>(*this);
}

kxEditEndGame::kxEditEndGame()
{
    SetTitle(u"End Game Message");
    lines.SetCount(2);
    Describe();
}

void kxEditEndGame::Describe()
{
    lines.SetLine(FormatWide("Silent : %s", BoolText(silent != 0).c_str()), 0);
    lines.SetLine(FormatWide("Success : %s", BoolText(success != 0).c_str()), 1);
    SetBluePair(*this);
}

bool kxEditEndGame::EditSettings(CWnd*)
{
    return RunSettingsDialog<CEndGameDialog>(*this);
}

kxEditCreateTextMessage::kxEditCreateTextMessage()
{
    lines.SetCount(3);
    Describe();
}

void kxEditCreateTextMessage::Describe()
{
    lines.SetLine(FormatWide("Icon: %s", icon.c_str()), 0);
    // The key is a number, passed straight to %d, while the icon above is text. A change of the
    // key's type needs a matching change of this format.
    lines.SetLine(FormatWide("Key: %d", key), 1);
    lines.SetLine(FormatWide("Absolute: %s", BoolText(absolute != 0).c_str()), 2);
    SetBluePair(*this);
}

bool kxEditCreateTextMessage::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCreateTextMessageDialog>(*this);
}

kxEditHUDLink::kxEditHUDLink()
{
    // The names must exist before Describe runs below, as it looks up two of them. Testing one
    // vector is enough because both are assigned in the same block.
    if (HudElementNames.empty())
    {
        // A name's position is the number stored in the node: "Map" is 2 and "Arrow" is 4. Add new
        // names at the end, since inserting or reordering would give nodes already saved a
        // different meaning.
        HudElementNames = {u"Space 1", u"Space 2", u"Map", u"Weapon", u"Arrow"};
        HudModeNames = {u"Increment", u"Decrement", u"Inc/Max"};
    }
    lines.SetCount(3);
    Describe();
    // The list is named targetNodes, but Subject links fill it.
    BindLinkList(&targetNodes, kxLinkKind::Subject);
}

void kxEditHUDLink::Describe()
{
    lines.SetLine(imageName, 0);
    // The node's mode indexes the element names and its textKind indexes the mode names, so a node
    // with mode 2 and textKind 0 reads "Map" and "Increment".
    lines.SetLine(ChoiceName(HudElementNames, mode), 1);
    lines.SetLine(ChoiceName(HudModeNames, textKind), 2);
    SetBluePair(*this);
}

bool kxEditHUDLink::EditSettings(CWnd*)
{
    return RunSettingsDialog<CHUDLinkDialog>(*this);
}

CDestroyAIDriverDialog::CDestroyAIDriverDialog() : CDialog(DestroyAIDriverResource())
{
}

void CDestroyAIDriverDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Check(exchange, 1033, keepCar);
}

void CDestroyAIDriverDialog::Read(const kxEditDestroyAIDriver& node)
{
    keepCar = CheckOf(node.keepCar);
}

void CDestroyAIDriverDialog::Write(kxEditDestroyAIDriver& node) const
{
    node.keepCar = FlagOf(keepCar);
}

CEndGameDialog::CEndGameDialog() : CDialog(EndGameResource())
{
}

void CEndGameDialog::DoDataExchange(CDataExchange* exchange)
{
    // The two flags are independent: the exchange lets silent be set with or without success.
    DDX_Check(exchange, 1033, silent);
    DDX_Check(exchange, 1034, success);
}

void CEndGameDialog::Read(const kxEditEndGame& node)
{
    silent = CheckOf(node.silent);
    success = CheckOf(node.success);
}

void CEndGameDialog::Write(kxEditEndGame& node) const
{
    node.silent = FlagOf(silent);
    node.success = FlagOf(success);
}

CCreateTextMessageDialog::CCreateTextMessageDialog() : CDialog(CreateTextMessageResource())
{
}

void CCreateTextMessageDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1100, icon);
    DDX_Text(exchange, 1101, key);
    DDX_Check(exchange, 1033, absolute);
}

void CCreateTextMessageDialog::Read(const kxEditCreateTextMessage& node)
{
    icon = node.icon;
    key = node.key;
    absolute = CheckOf(node.absolute);
}

void CCreateTextMessageDialog::Write(kxEditCreateTextMessage& node) const
{
    node.icon = icon;
    node.key = key;
    node.absolute = FlagOf(absolute);
}

CHUDLinkDialog::CHUDLinkDialog() : CDialog(HUDLinkResource())
{
}

bool CHUDLinkDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The names are added unsorted, in vector order, because the exchange works by index and a
    // list in another order would select and store the wrong entry. Both lists must be filled
    // before UpdateData(false) can select in them.
    AddChoices(*this, 1033, HudElementNames);
    AddChoices(*this, 1101, HudModeNames);
    UpdateData(false);
    return true;
}

void CHUDLinkDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_CBKeptIndex(exchange, 1033, element);
    DDX_CBKeptIndex(exchange, 1101, mode);
    // Component i belongs to control 1103 + i, so i = 2 is control 1105, the blue value.
    for (int i = 0; i < 4; ++i)
    {
        DDX_Text(exchange, 1103 + i, colour[i]);
    }
    DDX_Text(exchange, 1111, image);
}

void CHUDLinkDialog::Read(const kxEditHUDLink& node)
{
    // The names shift by one between dialog and node: the dialog's element is the node's mode, and
    // the dialog's mode is the node's textKind. Copying mode to mode would put an index into the
    // wrong list.
    element = node.mode;
    mode = node.textKind;
    colour[0] = ShownComponent(node.colour.r);
    colour[1] = ShownComponent(node.colour.g);
    colour[2] = ShownComponent(node.colour.b);
    colour[3] = ShownComponent(node.colour.a);
    image = node.imageName;
}

void CHUDLinkDialog::Write(kxEditHUDLink& node) const
{
    node.mode = element;
    node.textKind = mode;
    // Each component goes back through StoredComponent, the counterpart of ShownComponent in Read,
    // and in the same order of red, green, blue and alpha.
    node.colour = Colour{StoredComponent(colour[0]), StoredComponent(colour[1]), StoredComponent(colour[2]),
                         StoredComponent(colour[3])};
    node.imageName = image;
}
