/*
 * Lets the user link a mission's start node and edit its settings. The dialog works on its own
 * copies of the node's fields: Read fills them, OnInitDialog fills the boxes and shows the copies,
 * OnOK collects the team selections and Write puts everything back into the node. Read has to run
 * before the dialog opens, because the car selections are made from what it stored. The two
 * control tables tie control identifiers to team and forced car numbers, and both the template and
 * DoDataExchange go through them, so layout and exchange stay in step.
 */
#include "editor/graph/MissionEditor.h"

#include <algorithm>

#include "editor/graph/NodeDialogs.h"
#include "engine/files/FileSystem.h"

namespace
{

using namespace kxdlg;

struct TeamControls
{
    int check;
    const char16_t* caption;
    int nameEdit;
    int list;
};
// The position in this table is the team number stored in a kxStartTeam and the index into the
// dialog's teams. A record with team 2 therefore checks control 1035, Green Team; moving a row
// would attach stored records to another group.
constexpr TeamControls kTeamControls[CMissionDialog::kTeamCount] = {
    {1033, u"Red Team", 1100, 1118},
    {1034, u"Blue Team", 1101, 1090},
    {1035, u"Green Team", 1102, 1089},
    {1036, u"Gold Team", 1104, 1091},
};

// Car name edit, then colour edit, in record order.
constexpr int kForcedCarControls[kxStartTrigger::kForcedCarCount][2] = {
    {1108, 1109}, {1110, 1112}, {1121, 1122}, {1123, 1124}};

// The box is filled in this order and exchanged by index, so the position is the number stored in
// the node: 0 is Equal Type, 4 is Lower Class. Reordering the entries would change the meaning of
// saved missions.
const char16_t* const kAiModes[] = {u"Equal Type", u"Equal Color", u"Equal Class", u"Higher Class", u"Lower Class"};

kxControlTemplate TeamGroup(const TeamControls& team)
{
    return Group(team.caption, {Check(team.check, team.caption), Edit(team.nameEdit, u"Name"), MultiList(team.list)});
}

const kxDialogTemplate& MissionResource()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for every dialog constructed from it.
    static const kxDialogTemplate resource = [] {
        std::vector<kxControlTemplate> forced;
        forced.push_back(Row({Label(u"Forced cars:"), Label(u"Forced colors")}));
        for (const auto& row : kForcedCarControls)
        {
            forced.push_back(Row({Edit(row[0]), Edit(row[1])}));
        }
        return kxDialogTemplate{
            289,
            u"Mission",
            {OkCancel(), Edit(1097, u"Name"), Edit(1103, u"Description"), Edit(1116, u"Internal Name"),
             Edit(1111, u"Image Name"), Row({Check(1115, u"Allow Start"), Check(1119, u"Pause On Start")}),
             Group(u"Multiplay", {Check(1117, u"Multiplay"), Row({TeamGroup(kTeamControls[0]), TeamGroup(kTeamControls[1])}),
                                  Row({TeamGroup(kTeamControls[2]), TeamGroup(kTeamControls[3])})}),
             Group(u"Rush", {Row({Edit(1105, u"Respect"), Edit(1106, u"Money"), Edit(1107, u"Contacts")}),
                             Combo(kxControlKind::DropList, 1138, u"AI Mode"), Check(1120, u"Play once"),
                             Group(u"", std::move(forced))})}};
    }();
    return resource;
}

} // namespace

std::vector<std::u16string> MissionCarTypes()
{
    std::vector<std::u16string> files;
    kxFileSystem::FindFiles(files, u"Vehicles\\*.KXC", false, false);
    std::vector<std::u16string> names;
    for (const std::u16string& file : files)
    {
        // Cuts the four characters of the extension, so "Taxi.KXC" gives "Taxi". The size test
        // keeps the subtraction from wrapping on a shorter name, which becomes an empty string.
        std::u16string carType = file.size() >= 4 ? file.substr(0, file.size() - 4) : std::u16string();
        if (std::find(names.begin(), names.end(), carType) == names.end())
        {
            names.push_back(std::move(carType));
        }
    }
    return names;
}

kxEditMission::kxEditMission()
{
    nodeKind = kMissionKind;
    SetTitle(u"Mission");
    SetSelectedBodyColour(RGB(255, 0, 0));
    SetBodyColour(RGB(128, 0, 0));
    SetTitleColour(RGB(255, 255, 255));
    SetTextColour(RGB(255, 255, 255));
}

CSize kxEditMission::GetMinSize() const
{
    return CSize{120, 60};
}

// A null target, or one without a runtime object, does not count as a mission, so a Normal link to
// it is accepted. The other link kinds are refused whatever the target is.
bool kxEditMission::CanLinkTo(kxEditNode* target, kxLinkKind kind)
{
    const kxMessageHandler* receiver = target != nullptr ? target->GetRuntimeObject() : nullptr;
    const bool mission = receiver != nullptr && receiver->GetTypeId() == kxEditMissionTypeName().id;
    return kind == kxLinkKind::Normal && !mission;
}

void kxEditMission::AddLink(kxEditNode* target, kxLinkKind)
{
    // A null target is stored as handle 0, and a node linked twice gets two entries.
    links.push_back(target != nullptr ? target->NodeHandle() : 0);
}

void kxEditMission::RemoveLink(kxEditNode* target, kxLinkKind)
{
    const std::int32_t handle = target != nullptr ? target->NodeHandle() : 0;
    // Erases the first match alone, so one of two equal links survives; a handle that is not in
    // the list changes nothing.
    if (const auto found = std::find(links.begin(), links.end(), handle); found != links.end())
    {
        links.erase(found);
    }
}

bool kxEditMission::EditSettings(CWnd*)
{
    return RunSettingsDialog<CMissionDialog>(*this);
}

void kxEditMission::LoadNode(kxDumpReader* reader)
{
    kxStartTrigger::Load(reader);
}

CMissionDialog::CMissionDialog() : CDialog(MissionResource())
{
}

bool CMissionDialog::OnInitDialog()
{
    // The base call runs the first data exchange, in which DDX_Control attaches the list boxes and
    // the combo box. It has to come before any AddString on them.
    CDialog::OnInitDialog();
    for (const std::u16string& carType : MissionCarTypes())
    {
        for (Team& team : teams)
        {
            const int index = team.list.AddString(carType);
            // Read has already put the team's stored car types into cars. The comparison is exact,
            // letter case included.
            if (std::find(team.cars.begin(), team.cars.end(), carType) != team.cars.end())
            {
                team.list.SetSel(index, true);
            }
        }
    }
    for (const char16_t* choice : kAiModes)
    {
        aiModes.AddString(choice);
    }
    // Exchanges once more because the AI mode is selected by index, which has no entry to select
    // while the combo box is still empty.
    UpdateData(false);
    return true;
}

void CMissionDialog::OnOK()
{
    // DoDataExchange attaches the list boxes but does not transfer their selections, so they are
    // gathered here, before the base OnOK reads the other controls and closes the dialog. A team
    // with nothing selected ends with an empty car list.
    for (Team& team : teams)
    {
        team.cars.clear();
        std::vector<int> selected;
        team.list.GetSelItems(kMaxSelectedCars, selected);
        for (const int index : selected)
        {
            team.cars.push_back(team.list.GetText(index));
        }
    }
    CDialog::OnOK();
}

void CMissionDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Control(exchange, 1138, aiModes);
    DDX_Text(exchange, 1097, name);
    DDX_Text(exchange, 1103, description);
    DDX_Text(exchange, 1116, internalName);
    DDX_Text(exchange, 1111, imageName);
    DDX_Check(exchange, 1115, allowStart);
    DDX_Check(exchange, 1119, pauseOnStart);
    DDX_Check(exchange, 1117, multiplay);
    for (int t = 0; t < kTeamCount; ++t)
    {
        DDX_Check(exchange, kTeamControls[t].check, teams[t].check);
        DDX_Text(exchange, kTeamControls[t].nameEdit, teams[t].name);
        DDX_Control(exchange, kTeamControls[t].list, teams[t].list);
    }
    DDX_Text(exchange, 1105, respect);
    DDX_Text(exchange, 1106, money);
    DDX_Text(exchange, 1107, contacts);
    // Saving with no entry selected leaves CB_ERR in aiMode, which Write replaces with the stored
    // mode.
    DDX_CBIndex(exchange, 1138, aiMode);
    DDX_Check(exchange, 1120, playOnce);
    for (std::size_t i = 0; i < forcedCars.size(); ++i)
    {
        DDX_Text(exchange, kForcedCarControls[i][0], forcedCars[i].name);
        DDX_Text(exchange, kForcedCarControls[i][1], forcedCars[i].colour);
    }
}

void CMissionDialog::Read(const kxEditMission& node)
{
    pauseOnStart = node.pauseOnStart != 0 ? 1 : 0;
    allowStart = node.allowStart != 0 ? 1 : 0;
    name = node.name;
    description = node.description;
    internalName = node.internalName;
    imageName = node.imageName;
    multiplay = node.multiplay != 0 ? 1 : 0;
    // The presence of a record is what checks a team. Teams without one keep the member defaults,
    // so Read expects a newly made dialog. Of two records for the same team the later one wins,
    // and numbers outside 0 to 3 are passed over because no group can show them.
    for (const kxStartTeam& record : node.teams)
    {
        if (record.team >= 0 && record.team < kTeamCount)
        {
            Team& team = teams[static_cast<std::size_t>(record.team)];
            team.check = 1;
            team.name = record.name;
            team.cars = record.cars;
        }
    }
    respect = node.respect;
    money = node.money;
    contacts = node.contacts;
    aiMode = node.aiMode;
    storedAiMode = node.aiMode;
    playOnce = node.playOnce != 0 ? 1 : 0;
    for (std::size_t i = 0; i < forcedCars.size(); ++i)
    {
        forcedCars[i].name = node.forcedCars[i].carType;
        // A stored -1 is shown as 0, and Write takes the one off again.
        forcedCars[i].colour = ShownColourNumber(node.forcedCars[i].colour);
    }
}

void CMissionDialog::Write(kxEditMission& node) const
{
    node.pauseOnStart = pauseOnStart != 0 ? 1 : 0;
    node.allowStart = allowStart != 0 ? 1 : 0;
    node.name = name;
    node.description = description;
    node.internalName = internalName;
    node.imageName = imageName;
    node.multiplay = multiplay != 0 ? 1 : 0;
    // With teams 0 and 2 checked and old records for teams 5 and 2, the result is 0, 2, 5: the
    // checked groups first, then the records that the dialog cannot show. The name and cars of an
    // unchecked team are not written.
    std::vector<kxStartTeam> records;
    for (int t = 0; t < kTeamCount; ++t)
    {
        if (teams[static_cast<std::size_t>(t)].check != 0)
        {
            records.push_back(kxStartTeam{t, teams[static_cast<std::size_t>(t)].name, teams[static_cast<std::size_t>(t)].cars});
        }
    }
    // Has to read node.teams before the assignment below replaces it.
    for (const kxStartTeam& record : node.teams)
    {
        if (record.team < 0 || record.team >= kTeamCount)
        {
            records.push_back(record);
        }
    }
    node.teams = std::move(records);
    node.respect = respect;
    node.money = money;
    node.contacts = contacts;
    node.aiMode = aiMode == CB_ERR ? storedAiMode : aiMode;
    node.playOnce = playOnce != 0 ? 1 : 0;
    for (std::size_t i = 0; i < forcedCars.size(); ++i)
    {
        node.forcedCars[i].carType = forcedCars[i].name;
        node.forcedCars[i].colour = StoredColourNumber(forcedCars[i].colour);
    }
}
