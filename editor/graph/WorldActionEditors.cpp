/*
 * Edits nodes that act on the game world: damage, sky, music, shown models and spawners. The
 * constructors here set the number of lines before Describe fills them, then bind the link members
 * of nodes that have them. EditSettings names the dialog class to run; its Read copies the node's
 * values into members, DoDataExchange moves those between members and controls, and Write copies
 * them back. Read and Write must stay mirror images, or a setting would change on its way through
 * the dialog.
 */
#include "editor/graph/WorldActionEditors.h"

#include "editor/graph/NodeDialogs.h"
#include "engine/core/WideString.h"

namespace
{

using namespace kxdlg;

const kxDialogTemplate& HurtEntityResource()
{
    // The combo box gets no entries here; CHurtEntityDialog::OnInitDialog adds them. Control ids
    // need to be unique only within one dialog, and 1033 is a check box or an edit in others
    // below.
    static const kxDialogTemplate resource{
        255, u"Hurt Entity", {Edit(1100, u"Damage"), Combo(kxControlKind::ComboBox, 1033, u"Type"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& LoadSkyResource()
{
    static const kxDialogTemplate resource{286, u"Load Sky", {Edit(1097), OkCancel()}};
    return resource;
}

const kxDialogTemplate& PlayMusicResource()
{
    static const kxDialogTemplate resource{
        287, u"Play Music", {Edit(1097), Trackbar(1113), Check(1033, u"Immediate Stop"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& ShowModelResource()
{
    static const kxDialogTemplate resource{241, u"Show Model", {Edit(1100), Check(1033, u"Collision"), OkCancel()}};
    return resource;
}

const kxDialogTemplate& SpawnTrafficResource()
{
    static const kxDialogTemplate resource{
        284,
        u"Spawn Traffic",
        {Edit(1100, u"Spawn In"), Edit(1101, u"Spawn Out"), Edit(1102, u"Remove"), Edit(1103, u"Count"),
         Edit(1033, u"Type"), Check(1034, u"Full Start"), Check(1036, u"Instant Empty"), OkCancel()}};
    return resource;
}

} // namespace

kxEditHurtEntity::kxEditHurtEntity()
{
    lines.SetCount(1);
    Describe();
    // The attacker is a single slot, while the targets are a list and can be many.
    BindLinkSlot(&attackerNode, kxLinkKind::Subject);
    BindLinkList(&targetNodes, kxLinkKind::Target);
    linksToAny = true;
}

void kxEditHurtEntity::Describe()
{
    lines.SetLine(FormatWide("Damage = %.2f", static_cast<double>(amount)), 0);
    SetBluePair(*this);
}

bool kxEditHurtEntity::HasLinks(kxLinkKind) const
{
    // Every kind is offered at all times, even when the attacker's slot is already filled.
    return true;
}

bool kxEditHurtEntity::EditSettings(CWnd*)
{
    return RunSettingsDialog<CHurtEntityDialog>(*this);
}

kxEditLoadSky::kxEditLoadSky()
{
    lines.SetCount(1);
    Describe();
}

void kxEditLoadSky::Describe()
{
    lines.SetLine(skyName, 0);
    SetBluePair(*this);
}

bool kxEditLoadSky::EditSettings(CWnd*)
{
    return RunSettingsDialog<CLoadSkyDialog>(*this);
}

kxEditPlayMusic::kxEditPlayMusic()
{
    lines.SetCount(1);
    Describe();
}

void kxEditPlayMusic::Describe()
{
    lines.SetLine(fileName, 0);
    SetBluePair(*this);
}

bool kxEditPlayMusic::EditSettings(CWnd*)
{
    return RunSettingsDialog<CPlayMusicDialog>(*this);
}

kxEditShowModel::kxEditShowModel()
{
    lines.SetCount(2);
    Describe();
    BindLinkList(&targetNodes, kxLinkKind::Subject);
    linksToAny = true;
}

void kxEditShowModel::Describe()
{
    lines.SetLine(modelName, 0);
    lines.SetLine(FormatWide("Collision = %s", BoolText(collision != 0).c_str()), 1);
    SetBluePair(*this);
}

bool kxEditShowModel::EditSettings(CWnd*)
{
    return RunSettingsDialog<CShowModelDialog>(*this);
}

void kxEditShowModel::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    // The placed position is stored as the model's offset, next to its rotation.
    offset = placement.position;
    rotation = placement.rotation;
}

template <typename Runtime, const kxTypeName& (*TypeName)()>
void kxEditSpawner<Runtime, TypeName>::Describe()
{
    this->lines.SetLine(FormatWide("Count = %d", this->count), 0);
    SetBluePair(*this);
}

template <typename Runtime, const kxTypeName& (*TypeName)()>
bool kxEditSpawner<Runtime, TypeName>::EditSettings(CWnd*)
{
    // The dialog works on the shared kxSpawner, so pedestrians and traffic open the same one,
    // under the title "Spawn Traffic".
    return RunSettingsDialog<CSpawnTrafficDialog>(*this);
}

// The member bodies are defined in this file, so each spawner type is instantiated here; a further
// one needs its own line.
template class kxEditSpawner<kxSpawnPedestrians, &kxEditSpawnPedestriansTypeName>;
template class kxEditSpawner<kxSpawnTraffic, &kxEditSpawnTrafficTypeName>;

CHurtEntityDialog::CHurtEntityDialog() : CDialog(HurtEntityResource())
{
}

bool CHurtEntityDialog::OnInitDialog()
{
    // The base call already moves the members to the controls, but the combo box is still empty
    // then. The choices are added next, and UpdateData(false) shows the members again so that the
    // stored kind can be selected.
    CDialog::OnInitDialog();
    // The position in this list is the value stored as the damage kind: 0 is "Fire" and 2 is
    // "Bullet". Reordering the entries would change the meaning of kinds already saved.
    AddChoices(*this, 1033, {u"Fire", u"Explosion", u"Bullet", u"Hit"});
    UpdateData(false);
    return true;
}

void CHurtEntityDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1100, damage);
    DDX_CBKeptIndex(exchange, 1033, kind);
}

void CHurtEntityDialog::Read(const kxEditHurtEntity& node)
{
    damage = node.amount;
    kind = node.damageKind;
}

void CHurtEntityDialog::Write(kxEditHurtEntity& node) const
{
    node.amount = damage;
    node.damageKind = kind;
}

CLoadSkyDialog::CLoadSkyDialog() : CDialog(LoadSkyResource())
{
}

void CLoadSkyDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1097, sky);
}

void CLoadSkyDialog::Read(const kxEditLoadSky& node)
{
    sky = node.skyName;
}

void CLoadSkyDialog::Write(kxEditLoadSky& node) const
{
    node.skyName = sky;
}

CPlayMusicDialog::CPlayMusicDialog() : CDialog(PlayMusicResource())
{
}

bool CPlayMusicDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The volume slider and the stop check box are shown greyed out, so the user can change only
    // the music's name. Their values still pass through the exchange and Write.
    for (const int id : {1113, 1033})
    {
        if (kxControlPeer* control = GetDlgItem(id))
        {
            control->Enable(false);
        }
    }
    return true;
}

void CPlayMusicDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1097, music);
    DDX_Slider(exchange, 1113, volume);
    DDX_Check(exchange, 1033, immediateStop);
}

void CPlayMusicDialog::Read(const kxEditPlayMusic& node)
{
    music = node.fileName;
    // The level becomes a whole percentage for the slider, and the cast drops any fraction: 0.5
    // gives 50 and returns as 0.5, while 0.755 gives 75 and returns as 0.75.
    volume = static_cast<int>(node.level * 100.0f);
    immediateStop = CheckOf(node.releaseAtOnce);
}

void CPlayMusicDialog::Write(kxEditPlayMusic& node) const
{
    node.fileName = music;
    node.level = static_cast<float>(volume) * 0.01f;
    node.releaseAtOnce = FlagOf(immediateStop);
}

CShowModelDialog::CShowModelDialog() : CDialog(ShowModelResource())
{
}

void CShowModelDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1100, model);
    DDX_Check(exchange, 1033, collision);
}

void CShowModelDialog::Read(const kxEditShowModel& node)
{
    model = node.modelName;
    collision = CheckOf(node.collision);
}

void CShowModelDialog::Write(kxEditShowModel& node) const
{
    node.modelName = model;
    node.collision = FlagOf(collision);
}

CSpawnTrafficDialog::CSpawnTrafficDialog() : CDialog(SpawnTrafficResource())
{
}

void CSpawnTrafficDialog::DoDataExchange(CDataExchange* exchange)
{
    // These ids must match those in SpawnTrafficResource, where 1033 is the type's edit and 1034
    // and 1036 are the check boxes.
    DDX_Text(exchange, 1100, spawnIn);
    DDX_Text(exchange, 1101, spawnOut);
    DDX_Text(exchange, 1102, remove);
    DDX_Text(exchange, 1103, count);
    DDX_Text(exchange, 1033, type);
    DDX_Check(exchange, 1034, fullStart);
    DDX_Check(exchange, 1036, instantEmpty);
}

void CSpawnTrafficDialog::Read(const kxSpawner& node)
{
    // The labels and the node's names differ: "Spawn In" is the outer radius, "Spawn Out" the
    // inner one and "Remove" the keep radius.
    spawnIn = node.outerRadius;
    spawnOut = node.innerRadius;
    remove = node.keepRadius;
    count = node.count;
    // The type goes to and from spareValue, and the instant-empty box below uses spareFlag.
    type = node.spareValue;
    fullStart = CheckOf(node.fillAtStart);
    instantEmpty = CheckOf(node.spareFlag);
}

void CSpawnTrafficDialog::Write(kxSpawner& node) const
{
    // The same pairs as in Read, the other way round; swapping two radii in only one of the
    // methods would exchange them each time the dialog is confirmed.
    node.outerRadius = spawnIn;
    node.innerRadius = spawnOut;
    node.keepRadius = remove;
    node.count = count;
    node.spareValue = type;
    node.fillAtStart = FlagOf(fullStart);
    node.spareFlag = FlagOf(instantEmpty);
}
