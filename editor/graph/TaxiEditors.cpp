/*
 * Gives the taxi mode's nodes their summary line, their link bindings and their settings dialogs.
 * The constructors tie link kinds to the nodes' own slots and lists, and Describe rewrites the
 * summary from the current values. Each dialog copies values in Read, exchanges them with numbered
 * controls in DoDataExchange and stores them in Write. The passenger dialog is the largest: one
 * table of control numbers drives both its layout and its exchange, and it keeps a pointer to its
 * node so that a button can work out the times.
 */
#include "editor/graph/TaxiEditors.h"

#include <iterator>

#include "editor/graph/NodeDialogs.h"
#include "engine/core/WideString.h"

namespace
{

using namespace kxdlg;

// The edits of each passenger event's line and voice, in kind order, with their labels.
struct EventControls
{
    // Control numbers of two edits: line is exchanged with the event's messageId, sound with its
    // soundPattern.
    int line;
    int sound;
    const char16_t* lineLabel;
    const char16_t* soundLabel;
};
// The position in the table is the event kind: row k belongs to events.records[k] of the node, so
// moving a row would attach its edits to another event. Rows 5, 6 and 7 carry the same labels and
// differ only in position and control numbers. A kPassengerEventCount above the number of rows
// would still compile and leave the last rows with control number 0 and no labels.
constexpr EventControls kEventControls[kPassengerEventCount] = {
    {1146, 1157, u"Start text", u"Start sound"},
    {1145, 1152, u"Player pickup text", u"Player pickup sound"},
    {1153, 1156, u"Enemy pickup text", u"Enemy pickup sound"},
    {1159, 1160, u"Lose passenger text", u"Lose passenger sound"},
    {1161, 1162, u"Win passenger text", u"Win passenger sound"},
    {1171, 1172, u"Player deliver text", u"Player deliver sound"},
    {1181, 1182, u"Player deliver text", u"Player deliver sound"},
    {1183, 1184, u"Player deliver text", u"Player deliver sound"},
    {1177, 1178, u"Enemy deliver text", u"Enemy deliver sound"},
    {1185, 1186, u"Failed player text", u"Failed player sound"},
    {1187, 1188, u"Failed enemy text", u"Failed enemy sound"},
    {1189, 1190, u"Failed mad text", u"Failed mad sound"},
};

const kxDialogTemplate& CreatePassengerResource()
{
    // The lambda runs once, on the first call, because the right-hand column has to be built in a
    // loop before the template can be put together. Each event becomes one row with its text edit
    // beside its sound edit, in table order.
    static const kxDialogTemplate resource = [] {
        std::vector<kxControlTemplate> events;
        for (const EventControls& event : kEventControls)
        {
            events.push_back(Row({Edit(event.line, event.lineLabel), Edit(event.sound, event.soundLabel)}));
        }
        return kxDialogTemplate{
            299,
            u"Create passenger",
            {Row({Column({Edit(1139, u"Mesh"), Edit(1137, u"Color"),
                          Check(1140, u"Auto calculate (Time/Far is per km)"), Edit(1141, u"Min time"),
                          Edit(1142, u"Max time"), Edit(1143, u"Min fair"), Edit(1144, u"Max fair"),
                          Edit(1154, u"Happiness"), Edit(1155, u"Happiness scale"),
                          Button(1080, u"Calculate destination / normal times")}),
                  Column(std::move(events))}),
             OkCancel()}};
    }();
    return resource;
}

const kxDialogTemplate& DropoffResource()
{
    static const kxDialogTemplate resource{
        300,
        u"Dropoff",
        {Edit(1097, u"Name"), Edit(1101, u"Mesh"), Edit(1142, u"FairScale"), Edit(1102, u"HUD"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& TaxiManagerResource()
{
    static const kxDialogTemplate resource{302, u"Taxi Event", {Edit(1143), Check(1033, u"Auto Finish"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& TaxiEventResource()
{
    static const kxDialogTemplate resource{301, u"Taxi Event", {Combo(kxControlKind::ComboBox, 1033), OkCancel()}};
    return resource;
}

const kxDialogTemplate& CreateTaxiDriverResource()
{
    static const kxDialogTemplate resource{
        304,
        u"Create Taxi Driver",
        {Check(1033, u"Pursuit after player pickup"), Edit(1100, u"Max Accel"), Edit(1101, u"Max Vel"),
         Edit(1102, u"Agressiveness"), Check(1034, u"No passengers"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& TaxiCharacterResource()
{
    static const kxDialogTemplate resource{303, u"Taxi Character", {Edit(1097), OkCancel()}};
    return resource;
}

} // namespace

kxEditCreatePassenger::kxEditCreatePassenger()
{
    lines.SetCount(1);
    Describe();
    // Normal is unbound before it is bound again, so that such a link lands in the single
    // destination slot and not where the base put it. In the other order the unbinding would hit
    // the new slot.
    UnbindLinks(kxLinkKind::Normal);
    BindLinkSlot(&destination, kxLinkKind::Normal);
    BindLinkList(&links, kxLinkKind::Subject);
    linksToAny = true;
}

void kxEditCreatePassenger::Describe()
{
    lines.SetLine(meshName, 0);
    SetBluePair(*this);
}

bool kxEditCreatePassenger::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCreatePassengerDialog>(*this);
}

void kxEditCreatePassenger::GetPlacement(kxOrientationPayload* placement)
{
    // The passenger's place is the pickup point. SetPlacement writes the same two fields
    // unchanged, so a position and rotation read here and set again leave the node as it was.
    placement->position = pickupPosition;
    placement->rotation = orientation;
}

void kxEditCreatePassenger::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    pickupPosition = placement.position;
    orientation = placement.rotation;
}

kxEditDropoff::kxEditDropoff()
{
    lines.SetCount(1);
    Describe();
    // Alternate links go to failureLinks, a list of their own, apart from the links of the other
    // kinds.
    BindLinkList(&failureLinks, kxLinkKind::Alternate);
    linksToAny = true;
}

void kxEditDropoff::Describe()
{
    lines.SetLine(FormatWide("Name = %d", nameId), 0);
    SetBluePair(*this);
}

bool kxEditDropoff::EditSettings(CWnd*)
{
    return RunSettingsDialog<CDropoffDialog>(*this);
}

void kxEditDropoff::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    // Both values are taken as they come, without the half turn that a created pedestrian gets.
    position = placement.position;
    orientation = placement.rotation;
}

kxEditTaxiManager::kxEditTaxiManager()
{
    lines.SetCount(1);
    Describe();
    BindLinkList(&carNodes, kxLinkKind::Subject);
    BindLinkList(&failureLinks, kxLinkKind::Alternate);
}

void kxEditTaxiManager::Describe()
{
    lines.SetLine(FormatWide("TargetCash = %d", targetCash), 0);
    SetBluePair(*this);
}

bool kxEditTaxiManager::EditSettings(CWnd*)
{
    return RunSettingsDialog<CTaxiManagerDialog>(*this);
}

kxEditTaxiEvent::kxEditTaxiEvent()
{
    lines.SetCount(1);
    Describe();
}

void kxEditTaxiEvent::Describe()
{
    // Shows the index and not the event's name: a kind of 3 reads "Type = 3" and stands for the
    // fourth entry of the dialog's list.
    lines.SetLine(FormatWide("Type = %d", kind), 0);
    SetBluePair(*this);
}

bool kxEditTaxiEvent::AcceptLink(kxEditNode* source, kxLinkKind linkKind)
{
    // Only a Subject link from a node whose runtime object is a kxCreatePassenger is accepted. The
    // type ids must be equal, so an object with another id is refused even if its class were
    // derived from that one. A null source and a source without a runtime object both leave
    // receiver null and give false. The test only answers; it stores no link.
    const kxMessageHandler* receiver = source != nullptr ? source->GetRuntimeObject() : nullptr;
    return linkKind == kxLinkKind::Subject && receiver != nullptr &&
           receiver->GetTypeId() == kxCreatePassenger::StaticTypeName().id;
}

bool kxEditTaxiEvent::EditSettings(CWnd*)
{
    return RunSettingsDialog<CTaxiEventDialog>(*this);
}

kxEditCreateTaxiDriver::kxEditCreateTaxiDriver()
{
    lines.SetCount(1);
    Describe();
    // The two kinds must not be swapped: Subject links name the cars and Target links the
    // passengers.
    BindLinkList(&carNodes, kxLinkKind::Subject);
    BindLinkList(&passengerNodes, kxLinkKind::Target);
}

void kxEditCreateTaxiDriver::Describe()
{
    // No text is set, so the one line reserved in the constructor stays empty.
    SetBluePair(*this);
}

bool kxEditCreateTaxiDriver::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCreateTaxiDriverDialog>(*this);
}

kxEditTaxiCharacter::kxEditTaxiCharacter()
{
    lines.SetCount(1);
    Describe();
}

void kxEditTaxiCharacter::Describe()
{
    lines.SetLine(name, 0);
    SetBluePair(*this);
}

bool kxEditTaxiCharacter::EditSettings(CWnd*)
{
    return RunSettingsDialog<CTaxiCharacterDialog>(*this);
}

CCreatePassengerDialog::CCreatePassengerDialog() : CDialog(CreatePassengerResource())
{
    // The handler runs at the click, by which time Read has set the node that OnCalculateTimes
    // needs.
    OnClicked(1080, [this] { OnCalculateTimes(); });
}

void CCreatePassengerDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1139, mesh);
    DDX_Text(exchange, 1137, colour);
    DDX_Check(exchange, 1140, autoCalculate);
    DDX_Text(exchange, 1141, minTime);
    DDX_Text(exchange, 1142, maxTime);
    DDX_Text(exchange, 1143, minFare);
    DDX_Text(exchange, 1144, maxFare);
    DDX_Text(exchange, 1154, happiness);
    DDX_Text(exchange, 1155, happinessScale);
    // Row k of the table is exchanged with lines[k] and sounds[k]: k = 3 ties edit 1159 to
    // lines[3] and edit 1160 to sounds[3]. Read and Write run to lines.size() instead, so the
    // table, both arrays and the node's records need the same length.
    for (std::size_t k = 0; k < std::size(kEventControls); ++k)
    {
        DDX_Text(exchange, kEventControls[k].line, lines[k]);
        DDX_Text(exchange, kEventControls[k].sound, sounds[k]);
    }
}

void CCreatePassengerDialog::Read(const kxEditCreatePassenger& source)
{
    // The address is kept, not a copy, so the node must outlive the dialog's use of it. Here the
    // parameter is called source because node is the member.
    node = &source;
    mesh = source.meshName;
    colour = source.colour;
    autoCalculate = CheckOf(source.autoCalculate);
    minTime = source.minTime;
    maxTime = source.maxTime;
    minFare = source.minFare;
    maxFare = source.maxFare;
    happiness = source.happiness;
    happinessScale = source.happinessScale;
    for (std::size_t k = 0; k < lines.size(); ++k)
    {
        // These lines are the message ids of the events, not the summary lines that the editor
        // node shows.
        lines[k] = source.events.records[k].messageId;
        sounds[k] = source.events.records[k].soundPattern;
    }
}

void CCreatePassengerDialog::Write(kxEditCreatePassenger& target) const
{
    target.meshName = mesh;
    target.colour = colour;
    target.autoCalculate = FlagOf(autoCalculate);
    target.minTime = minTime;
    target.maxTime = maxTime;
    target.minFare = minFare;
    target.maxFare = maxFare;
    target.happiness = happiness;
    target.happinessScale = happinessScale;
    for (std::size_t k = 0; k < lines.size(); ++k)
    {
        // Only the id and the sound of each record are written; anything else in it is left alone.
        target.events.records[k].messageId = lines[k];
        target.events.records[k].soundPattern = sounds[k];
    }
}

void CCreatePassengerDialog::OnCalculateTimes()
{
    std::int32_t shortest = 0;
    std::int32_t longest = 0;
    // Without a node, or when CalculateTimes returns false, the two times stay as they were. The
    // calculation is given only the node, so it works from the stored settings and not from values
    // typed into the open dialog.
    if (node == nullptr || !node->CalculateTimes(shortest, longest))
    {
        return;
    }
    // The whole-number results become the dialog's float times, 90 turning into 90.0. They reach
    // the node only through Write.
    minTime = static_cast<float>(shortest);
    maxTime = static_cast<float>(longest);
    UpdateData(false);
}

CDropoffDialog::CDropoffDialog() : CDialog(DropoffResource())
{
}

void CDropoffDialog::DoDataExchange(CDataExchange* exchange)
{
    // The numbers belong to this dialog alone: 1142 is the fare scale here and the maximum time in
    // the passenger dialog.
    DDX_Text(exchange, 1097, nameId);
    DDX_Text(exchange, 1101, mesh);
    DDX_Text(exchange, 1142, fareScale);
}

void CDropoffDialog::Read(const kxEditDropoff& node)
{
    nameId = node.nameId;
    mesh = node.meshName;
    fareScale = node.fareScale;
}

void CDropoffDialog::Write(kxEditDropoff& node) const
{
    node.nameId = nameId;
    node.meshName = mesh;
    node.fareScale = fareScale;
}

CTaxiManagerDialog::CTaxiManagerDialog() : CDialog(TaxiManagerResource())
{
}

void CTaxiManagerDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1143, targetCash);
    DDX_Check(exchange, 1033, autoFinish);
}

void CTaxiManagerDialog::Read(const kxEditTaxiManager& node)
{
    targetCash = node.targetCash;
    autoFinish = CheckOf(node.autoFinish);
}

void CTaxiManagerDialog::Write(kxEditTaxiManager& node) const
{
    node.targetCash = targetCash;
    node.autoFinish = FlagOf(autoFinish);
}

CTaxiEventDialog::CTaxiEventDialog() : CDialog(TaxiEventResource())
{
}

bool CTaxiEventDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (kxControlPeer* list = GetDlgItem(1033))
    {
        // The list is emptied first so that the names added below start at index 0, which keeps a
        // list index equal to an event kind.
        list->ResetContent();
    }
    AddChoices(*this, 1033, std::vector<std::u16string>(std::begin(kPassengerEventNames), std::end(kPassengerEventNames)));
    // A second exchange is needed because the one in the base call ran before the names were in
    // the list, when there was no entry for kind to select.
    UpdateData(false);
    return true;
}

void CTaxiEventDialog::DoDataExchange(CDataExchange* exchange)
{
    // The index itself is exchanged, not the text, so the order of kPassengerEventNames decides
    // which number is stored in the node.
    DDX_CBIndex(exchange, 1033, kind);
}

void CTaxiEventDialog::Read(const kxEditTaxiEvent& node)
{
    kind = node.kind;
}

void CTaxiEventDialog::Write(kxEditTaxiEvent& node) const
{
    node.kind = kind;
}

CCreateTaxiDriverDialog::CCreateTaxiDriverDialog() : CDialog(CreateTaxiDriverResource())
{
}

void CCreateTaxiDriverDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Check(exchange, 1033, pursuit);
    DDX_Text(exchange, 1100, maxAcceleration);
    DDX_Text(exchange, 1101, maxVelocity);
    DDX_Text(exchange, 1102, aggressiveness);
    DDX_Check(exchange, 1034, noPassengers);
}

void CCreateTaxiDriverDialog::Read(const kxEditCreateTaxiDriver& node)
{
    // Both check boxes pass through CheckOf here and FlagOf in Write, while the three numbers are
    // copied without any conversion or limit.
    pursuit = CheckOf(node.pursuit);
    maxAcceleration = node.maxAcceleration;
    maxVelocity = node.maxVelocity;
    aggressiveness = node.aggressiveness;
    noPassengers = CheckOf(node.noPassengers);
}

void CCreateTaxiDriverDialog::Write(kxEditCreateTaxiDriver& node) const
{
    node.pursuit = FlagOf(pursuit);
    node.maxAcceleration = maxAcceleration;
    node.maxVelocity = maxVelocity;
    node.aggressiveness = aggressiveness;
    node.noPassengers = FlagOf(noPassengers);
}

CTaxiCharacterDialog::CTaxiCharacterDialog() : CDialog(TaxiCharacterResource())
{
}

void CTaxiCharacterDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1097, name);
}

void CTaxiCharacterDialog::Read(const kxEditTaxiCharacter& node)
{
    name = node.name;
}

void CTaxiCharacterDialog::Write(kxEditTaxiCharacter& node) const
{
    node.name = name;
}
