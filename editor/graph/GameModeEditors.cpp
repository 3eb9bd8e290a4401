/*
 * Joins the multiplayer and race nodes of the mission graph to their description lines, link
 * bindings and settings dialogs. Each node constructor sizes its description lines, calls Describe
 * to fill and colour them, and binds whatever runtime handle fields the graph view should edit as
 * links. For a node with editable settings, a dialog's Read copies the runtime fields into dialog
 * members, DoDataExchange moves them between members and controls, and Write copies them back. The
 * control numbers in a dialog's template must therefore match those in its DoDataExchange.
 */
#include "editor/graph/GameModeEditors.h"

#include "editor/graph/NodeDialogs.h"
#include "engine/core/WideString.h"

// Shared by Describe and the dialog's drop list, and empty until the first kxEditMPAction is
// constructed. Reordering the names changes which text a stored action shows.
std::vector<std::u16string> MPActionNames;

namespace
{

using namespace kxdlg;

// The template is built on the first call and then shared by every dialog of this class. Control
// numbers have meaning only within one template: 1033 is the drop list here but a check box in the
// checkpoint dialog.
const kxDialogTemplate& MPActionResource()
{
    static const kxDialogTemplate resource{
        292, u"MP Action", {Combo(kxControlKind::DropList, 1033), Edit(1101), OkCancel()}};
    return resource;
}

const kxDialogTemplate& MPCreateCarResource()
{
    static const kxDialogTemplate resource{
        290,
        u"MP Create Car",
        {Edit(1097, u"Velocity "), Edit(1100, u"HP"), Edit(1102, u"Max HP"), Check(1036, u"Turn on horn"),
         Check(1038, u"Turn on lights"), Edit(1103, u"Driver"), Edit(1104, u"Priority"),
         Check(1039, u"Random Locations"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& EntityCacheResource()
{
    static const kxDialogTemplate resource{294, u"Dialog", {OkCancel()}};
    return resource;
}

const kxDialogTemplate& ScriptParameterResource()
{
    static const kxDialogTemplate resource{291, u"Script Parameter", {Edit(1097), OkCancel()}};
    return resource;
}

const kxDialogTemplate& CheckpointResource()
{
    static const kxDialogTemplate resource{
        293,
        u"Checkpoint",
        {Edit(1101, u"Mesh"), Edit(1103, u"Sound"), Edit(1102, u"HUD"), Check(1033, u"Always Visible"),
         Edit(1120, u"Time"), Check(1034, u"Hidden"), Check(1035, u"Silent"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& FinishResource()
{
    static const kxDialogTemplate resource{295, u"Finish", {Edit(1119, u"LapCount"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& SpawnBossResource()
{
    static const kxDialogTemplate resource{288, u"Dialog", {Edit(1097), OkCancel()}};
    return resource;
}

} // namespace

kxEditMPAction::kxEditMPAction()
{
    // Must come before Describe, which already looks up a name in this list.
    if (MPActionNames.empty())
    {
        MPActionNames = {u"Add score", u"Del score", u"Add death", u"Del death", u"Add kill", u"Del kill", u"End game"};
    }
    // The line has to exist before Describe runs, because SetLine ignores an index outside the
    // list.
    lines.SetCount(1);
    Describe();
    BindLinkList(&targetSources, kxLinkKind::Subject);
    // The slot holds a single handle, with 0 for no link. It is read only while no list is bound
    // to Target, so binding a list to that kind as well would hide it.
    BindLinkSlot(&parameterSource, kxLinkKind::Target);
    linksToAny = true;
}

void kxEditMPAction::Describe()
{
    lines.SetLine(ChoiceName(MPActionNames, action), 0);
    SetBluePair(*this);
}

// Narrows the base rule so that Target is offered only while its slot is free. With
// parameterSource 0 the answer for Target is true; once it holds handle 12 the answer is false,
// until RemoveLink sets the slot back to 0. Enumerating links does not ask this method, so an
// occupied slot is still visited.
bool kxEditMPAction::HasLinks(kxLinkKind kind) const
{
    return kind == kxLinkKind::Normal || kind == kxLinkKind::Subject ||
           (kind == kxLinkKind::Target && parameterSource == 0);
}

bool kxEditMPAction::EditSettings(CWnd*)
{
    return RunSettingsDialog<CMPActionDialog>(*this);
}

kxEditMPCreateCar::kxEditMPCreateCar()
{
    lines.SetCount(1);
    Describe();
    BindLinkList(&spawnPoints, kxLinkKind::Subject);
}

void kxEditMPCreateCar::Describe()
{
    // The string returned by BoolText is a temporary that lives to the end of this statement, so
    // its pointer stays valid throughout the FormatWide call.
    lines.SetLine(FormatWide("RandomLocations = %s", BoolText(randomLocations != 0).c_str()), 0);
    SetBluePair(*this);
}

bool kxEditMPCreateCar::EditSettings(CWnd*)
{
    return RunSettingsDialog<CMPCreateCarDialog>(*this);
}

kxEditMPScoreMenu::kxEditMPScoreMenu()
{
    lines.SetCount(1);
    Describe();
    BindLinkList(&teams, kxLinkKind::Subject);
}

// Sets only the colours, so the one line reserved by the constructor stays empty while still
// counting towards the box's minimum height.
void kxEditMPScoreMenu::Describe()
{
    SetBluePair(*this);
}

kxEditEntityCache::kxEditEntityCache()
{
    lines.SetCount(2);
    Describe();
    linksToAny = true;
}

void kxEditEntityCache::Describe()
{
    SetBluePair(*this);
}

// This dialog has only its OK and Cancel buttons and exchanges no fields with the node, hence the
// unbound runner.
bool kxEditEntityCache::EditSettings(CWnd*)
{
    return RunUnboundDialog<CEntityCacheDialog>(*this);
}

kxEditScriptParameter::kxEditScriptParameter()
{
    lines.SetCount(1);
    Describe();
}

void kxEditScriptParameter::Describe()
{
    lines.SetLine(parameterName, 0);
    SetBluePair(*this);
}

bool kxEditScriptParameter::EditSettings(CWnd*)
{
    return RunSettingsDialog<CScriptParameterDialog>(*this);
}

kxEditCheckpoint::kxEditCheckpoint()
{
    lines.SetCount(2);
    Describe();
    BindLinkList(&alternateLinks, kxLinkKind::Alternate);
    linksToAny = true;
}

// Both lines come from fields the dialog can change, so they are out of date after Write until
// this runs again. A timeBonus of 12.5 gives "Time = 12.50".
void kxEditCheckpoint::Describe()
{
    lines.SetLine(FormatWide("Time = %.2f", static_cast<double>(timeBonus)), 0);
    lines.SetLine(FormatWide("Hidden = %s", BoolText(hidden != 0).c_str()), 1);
    SetBluePair(*this);
}

bool kxEditCheckpoint::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCheckpointDialog>(*this);
}

// Copies only position and rotation. Neither appears in the description lines, so Describe need
// not run afterwards.
void kxEditCheckpoint::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    position = placement.position;
    rotation = placement.rotation;
}

kxEditFinish::kxEditFinish()
{
    lines.SetCount(2);
    Describe();
    // Three separate lists under three kinds let the user's choice of link kind decide which
    // runtime list receives the target's handle, provided each is the first list bound to its
    // kind.
    BindLinkList(&racerSources, kxLinkKind::Subject);
    BindLinkList(&lapLinks, kxLinkKind::Target);
    BindLinkList(&endLinks, kxLinkKind::Alternate);
    linksToAny = true;
}

// The lap count is not written into the description, so both reserved lines stay empty and
// changing it in the dialog leaves the box's text as it was.
void kxEditFinish::Describe()
{
    SetBluePair(*this);
}

bool kxEditFinish::EditSettings(CWnd*)
{
    return RunSettingsDialog<CFinishDialog>(*this);
}

kxEditSpawnBoss::kxEditSpawnBoss()
{
    lines.SetCount(1);
    Describe();
    // One handle only: adding another Subject link replaces the previous one, whereas Target links
    // accumulate in their list.
    BindLinkSlot(&spare, kxLinkKind::Subject);
    BindLinkList(&targetSources, kxLinkKind::Target);
}

void kxEditSpawnBoss::Describe()
{
    lines.SetLine(kind, 0);
    SetBluePair(*this);
}

bool kxEditSpawnBoss::EditSettings(CWnd*)
{
    return RunSettingsDialog<CSpawnBossDialog>(*this);
}

void kxEditSpawnBoss::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    position = placement.position;
    rotation = placement.rotation;
}

CMPActionDialog::CMPActionDialog() : CDialog(MPActionResource())
{
}

bool CMPActionDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    AddChoices(*this, 1033, MPActionNames);
    // The base class has already exchanged data once, but the drop list was still empty then. This
    // second pass, after the choices are added, lets the stored action select its entry.
    UpdateData(false);
    return true;
}

// Runs in both directions: UpdateData(false) fills the controls from the members, UpdateData(true)
// reads the controls back into them.
void CMPActionDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_CBKeptIndex(exchange, 1033, action);
    DDX_Text(exchange, 1101, value);
}

void CMPActionDialog::Read(const kxEditMPAction& node)
{
    action = node.action;
    value = node.value;
}

void CMPActionDialog::Write(kxEditMPAction& node) const
{
    node.action = action;
    node.value = value;
}

CMPCreateCarDialog::CMPCreateCarDialog() : CDialog(MPCreateCarResource())
{
}

void CMPCreateCarDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1097, velocity);
    DDX_Text(exchange, 1100, health);
    DDX_Text(exchange, 1102, maxHealth);
    DDX_Check(exchange, 1036, horn);
    DDX_Check(exchange, 1038, lights);
    DDX_Text(exchange, 1103, driver);
    DDX_Text(exchange, 1104, priority);
    DDX_Check(exchange, 1039, randomLocations);
}

void CMPCreateCarDialog::Read(const kxEditMPCreateCar& node)
{
    velocity = node.velocity.z;
    health = node.health;
    maxHealth = node.maxHealth;
    horn = CheckOf(node.hornOn);
    lights = CheckOf(node.lightsOn);
    driver = node.driverModel;
    priority = node.priority;
    randomLocations = CheckOf(node.randomLocations);
}

// The dialog edits only the z component of the velocity, and x and y are set to 0. A node with
// velocity (3, 0, 20) is therefore written back as (0, 0, 20) even when another field was the one
// edited.
void CMPCreateCarDialog::Write(kxEditMPCreateCar& node) const
{
    node.velocity = Vec3{0.0f, 0.0f, velocity};
    node.health = health;
    node.maxHealth = maxHealth;
    node.hornOn = FlagOf(horn);
    node.lightsOn = FlagOf(lights);
    node.driverModel = driver;
    node.priority = priority;
    node.randomLocations = FlagOf(randomLocations);
}

CEntityCacheDialog::CEntityCacheDialog() : CDialog(EntityCacheResource())
{
}

CScriptParameterDialog::CScriptParameterDialog() : CDialog(ScriptParameterResource())
{
}

void CScriptParameterDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1097, name);
}

void CScriptParameterDialog::Read(const kxEditScriptParameter& node)
{
    name = node.parameterName;
}

void CScriptParameterDialog::Write(kxEditScriptParameter& node) const
{
    node.parameterName = name;
}

CCheckpointDialog::CCheckpointDialog() : CDialog(CheckpointResource())
{
}

void CCheckpointDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1101, mesh);
    DDX_Text(exchange, 1103, sound);
    DDX_Text(exchange, 1102, hud);
    DDX_Check(exchange, 1033, alwaysVisible);
    DDX_Text(exchange, 1120, time);
    DDX_Check(exchange, 1034, hidden);
    DDX_Check(exchange, 1035, silent);
}

void CCheckpointDialog::Read(const kxEditCheckpoint& node)
{
    mesh = node.modelName;
    sound = node.soundName;
    hud = node.hudName;
    alwaysVisible = CheckOf(node.alwaysVisible);
    time = node.timeBonus;
    hidden = CheckOf(node.hidden);
    silent = CheckOf(node.silent);
}

// Must cover the same fields as Read and DoDataExchange: a field missing from Read would overwrite
// the node with the dialog's initial value here. Flags pass through FlagOf, the counterpart of the
// CheckOf used in Read.
void CCheckpointDialog::Write(kxEditCheckpoint& node) const
{
    node.modelName = mesh;
    node.soundName = sound;
    node.hudName = hud;
    node.alwaysVisible = FlagOf(alwaysVisible);
    node.timeBonus = time;
    node.hidden = FlagOf(hidden);
    node.silent = FlagOf(silent);
}

CFinishDialog::CFinishDialog() : CDialog(FinishResource())
{
}

void CFinishDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1119, lapCount);
}

void CFinishDialog::Read(const kxEditFinish& node)
{
    lapCount = node.lapCount;
}

void CFinishDialog::Write(kxEditFinish& node) const
{
    node.lapCount = lapCount;
}

CSpawnBossDialog::CSpawnBossDialog() : CDialog(SpawnBossResource())
{
}

void CSpawnBossDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1097, kind);
}

void CSpawnBossDialog::Read(const kxEditSpawnBoss& node)
{
    kind = node.kind;
}

// The text is stored exactly as entered, and Describe shows it unchanged as the node's only line.
void CSpawnBossDialog::Write(kxEditSpawnBoss& node) const
{
    node.kind = kind;
}
