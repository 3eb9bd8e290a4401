/*
 * Gives the car, AI driver, camera and sound creation nodes their text lines, links, placements
 * and settings dialogs. A node's constructor sizes its lines, fills them through Describe and, for
 * the driver, camera and sound, binds links to the node's own fields. In a dialog, Read copies the
 * node's fields into members, DoDataExchange moves members to and from controls by ID, and Write
 * copies them back. A setting thus has to agree in four places: the template, the exchange, Read
 * and Write. Placements reach the node directly through SetPlacement; of these, only the sound's
 * offset can also be typed in a dialog.
 */
#include "editor/graph/CreationEditors.h"

#include "editor/graph/MissionEditor.h"
#include "editor/graph/NodeDialogs.h"
#include "engine/core/WideString.h"

namespace
{

using namespace kxdlg;

// The static is built on the first call and lives until the program ends, so the returned
// reference stays valid for each dialog constructed from it; the other resource functions work the
// same way. Control IDs have meaning only inside one dialog: 1102 is the maximum health here, the
// maximum velocity for the AI driver and the minimum distance for the sound.
const kxDialogTemplate& CreateCarResource()
{
    static const kxDialogTemplate resource{
        210,
        u"Create Car",
        {Combo(kxControlKind::ComboBox, 1099, u"Type"), Edit(1097, u"Velocity "), Edit(1100, u"HP"),
         Edit(1102, u"Max HP"), Check(1036, u"Turn on horn"), Check(1038, u"Turn on lights"), Edit(1103, u"Driver"),
         Edit(1104, u"Priority"), Edit(1137, u"Color"), Check(1039, u"Allow spot"), Edit(1139, u"Boost"),
         OkCancel()}};
    return resource;
}

const kxDialogTemplate& CreateAIDriverResource()
{
    static const kxDialogTemplate resource{
        208,
        u"Create AI Driver",
        {Check(1035, u"Follow Path"), Edit(1101, u"First Path Node"), Edit(1100, u"Weapon Level"),
         Check(1033, u"Spawn near target"), Check(1037, u"Respawn near target"), Check(1034, u"Spawn Rockets"),
         Check(1036, u"Turn on horn"), Check(1038, u"Turn on lights"), Check(1039, u"Non agressive"),
         Edit(1102, u"Max Velocity"), Edit(1103, u"Max Acceleration"), Check(1040, u"Allow weapon control"),
         Check(1041, u"Allow boost control"), Check(1042, u"Crush Traffic"), Edit(1105, u"Driver"),
         Edit(1104, u"Priority"), OkCancel()}};
    return resource;
}

// The blend switches' check boxes, in the order of the dialog's members.
constexpr int kBlendSwitches[8] = {1033, 1034, 1035, 1039, 1036, 1037, 1038, 1040};

// Each blend row holds a time, then its ease-in switch, then its ease-out switch, so position uses
// 1033 and 1036. Blur uses 1039 and 1040, outside the run of the other six, so a switch's ID
// cannot be found by counting up from 1033.
const kxDialogTemplate& CreateCameraResource()
{
    static const kxDialogTemplate resource{
        209,
        u"Create Camera",
        {Edit(1101, u"Mode"), Row({Edit(1106, u"Start FOV"), Edit(1108, u"End FOV")}),
         Row({Edit(1114, u"Start blur"), Edit(1113, u"End blur")}),
         Row({Edit(1102, u"Pos Blend"), Check(1033, u"Blend"), Check(1036, u"Blend")}),
         Row({Edit(1107, u"Rot Blend"), Check(1034, u"Blend"), Check(1037, u"Blend")}),
         Row({Edit(1109, u"FOV Blend"), Check(1035, u"Blend"), Check(1038, u"Blend")}),
         Row({Edit(1110, u"Blur Blend"), Check(1039, u"Blend"), Check(1040, u"Blend")}), OkCancel()}};
    return resource;
}

// The edits without a caption are told apart only by ID: 1101 is the sound name, 1104 to 1106 are
// the offset's x, y and z, and 1102 and 1103 are the minimum and maximum distance.
const kxDialogTemplate& CreateSoundResource()
{
    static const kxDialogTemplate resource{
        217,
        u"Create Sound",
        {Edit(1101), Check(1042, u"Spatial"), Row({Edit(1104), Edit(1105), Edit(1106)}), Edit(1102), Edit(1103),
         Check(1043, u"Looped"), Check(1044, u"Special Volume"), OkCancel()}};
    return resource;
}

} // namespace

kxEditCreateCarTrigger::kxEditCreateCarTrigger()
{
    // The count is set before Describe, which writes its line by index.
    lines.SetCount(1);
    Describe();
}

void kxEditCreateCarTrigger::Describe()
{
    lines.SetLine(FormatWide("Type: %s", typeName.c_str()), 0);
    SetBluePair(*this);
}

bool kxEditCreateCarTrigger::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCreateCarDialog>(*this);
}

// Handles the kxOrientation message by filling the sender's payload. It returns the same two
// fields that SetPlacement stores, unconverted, so a placement read here and sent back leaves the
// car where it was.
void kxEditCreateCarTrigger::GetPlacement(kxOrientationPayload* placement)
{
    placement->position = position;
    placement->rotation = rotation;
}

void kxEditCreateCarTrigger::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    position = placement.position;
    rotation = placement.rotation;
}

kxEditCreateAIDriverTrigger::kxEditCreateAIDriverTrigger()
{
    lines.SetCount(3);
    Describe();
    // Both are lists, so one driver node can hold several subject cars and several targets.
    BindLinkList(&carSources, kxLinkKind::Subject);
    BindLinkList(&targetSources, kxLinkKind::Target);
}

void kxEditCreateAIDriverTrigger::Describe()
{
    // "Random spawn" and "Random respawn" show the flags that the dialog captions "Spawn near
    // target" and "Respawn near target". The text BoolText returns is a temporary that lives to
    // the end of the full statement, so its c_str() pointer is still valid while FormatWide reads
    // it; storing that pointer for a later statement would leave it dangling.
    lines.SetLine(FormatWide("Random spawn: %s", BoolText(spawnNearTarget != 0).c_str()), 0);
    lines.SetLine(FormatWide("Random respawn: %s", BoolText(respawnNearTarget != 0).c_str()), 1);
    lines.SetLine(FormatWide("Follow path: %s", BoolText(followPath != 0).c_str()), 2);
    SetBluePair(*this);
}

bool kxEditCreateAIDriverTrigger::HasLinks(kxLinkKind) const
{
    return true;
}

bool kxEditCreateAIDriverTrigger::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCreateAIDriverDialog>(*this);
}

kxEditCreateCameraTrigger::kxEditCreateCameraTrigger()
{
    lines.SetCount(3);
    Describe();
    // The field is called targetNode but is filled by a Subject link, not a Target one. It is a
    // single slot, which is why HasLinks looks at it.
    BindLinkSlot(&targetNode, kxLinkKind::Subject);
}

void kxEditCreateCameraTrigger::Describe()
{
    lines.SetLine(FormatWide("Mode: %d", mode), 0);
    SetBluePair(*this);
}

bool kxEditCreateCameraTrigger::HasLinks(kxLinkKind kind) const
{
    // With targetNode set, Subject gives false and the other kinds still give true; once the slot
    // is 0 again, Subject is offered again.
    return kind != kxLinkKind::Subject || targetNode == 0;
}

bool kxEditCreateCameraTrigger::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCreateCameraDialog>(*this);
}

void kxEditCreateCameraTrigger::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    // One call sets one end of the shot and leaves the other as it was, so placing both ends takes
    // two calls with different flags. For a unit quaternion the conjugate is the inverse rotation,
    // so code that hands a stored rotation back as a placement has to conjugate it again.
    if (placement.flag == 0)
    {
        startPosition = placement.position;
        startRotation = placement.rotation.Conjugate();
    }
    else
    {
        endPosition = placement.position;
        endRotation = placement.rotation.Conjugate();
    }
}

kxEditCreateSound::kxEditCreateSound()
{
    SetTitle(u"Create Sound");
    lines.SetCount(3);
    Describe();
    // The slot holds one subject. HasLinks tests this same field, so the Subject link is offered
    // exactly while attachNode is 0.
    BindLinkSlot(&attachNode, kxLinkKind::Subject);
}

void kxEditCreateSound::Describe()
{
    lines.SetLine(soundName, 0);
    lines.SetLine(FormatWide("Spatial = %s", BoolText(spatial != 0).c_str()), 1);
    lines.SetLine(FormatWide("Looped = %s", BoolText(looped != 0).c_str()), 2);
    SetBluePair(*this);
}

bool kxEditCreateSound::HasLinks(kxLinkKind kind) const
{
    return kind == kxLinkKind::Normal || (kind == kxLinkKind::Subject && attachNode == 0);
}

bool kxEditCreateSound::EditSettings(CWnd*)
{
    return RunSettingsDialog<CCreateSoundDialog>(*this);
}

void kxEditCreateSound::SetPlacement(const kxTriggerSendOrientationPayload& placement)
{
    // Only the position is used; the rotation and the flag of the placement have no effect on a
    // sound.
    offset = placement.position;
}

CCreateCarDialog::CCreateCarDialog() : CDialog(CreateCarResource())
{
}

bool CCreateCarDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The choices must be in the list before UpdateData(false) runs, because the exchange selects
    // the type by its text and can only find an entry already added. Selecting by text also makes
    // the sorted order harmless: no list position is stored.
    AddChoices(*this, 1099, SortedChoices(MissionCarTypes()));
    UpdateData(false);
    return true;
}

void CCreateCarDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_CBSelectString(exchange, 1099, type);
    DDX_Text(exchange, 1097, velocity);
    DDX_Text(exchange, 1100, health);
    DDX_Text(exchange, 1102, maxHealth);
    DDX_Check(exchange, 1036, horn);
    DDX_Check(exchange, 1038, lights);
    DDX_Text(exchange, 1103, driver);
    DDX_Text(exchange, 1104, priority);
    DDX_Text(exchange, 1137, colour);
    DDX_Check(exchange, 1039, allowSpot);
    DDX_Text(exchange, 1139, boost);
}

void CCreateCarDialog::Read(const kxEditCreateCarTrigger& node)
{
    type = node.typeName;
    // Only z is shown. A node with velocity (3, 0, 20) opens as 20, and Write then stores (0, 0,
    // 20), dropping the sideways part.
    velocity = node.velocity.z;
    health = node.health;
    maxHealth = node.maxHealth;
    horn = CheckOf(node.hornOn);
    lights = CheckOf(node.lightsOn);
    driver = node.driverModel;
    priority = node.priority;
    // The number shown is one above the stored one, so a stored 4 appears as 5. Write has to go
    // through StoredColourNumber to undo this, or the colour would move up by one each time the
    // dialog was accepted.
    colour = ShownColourNumber(node.colour);
    allowSpot = CheckOf(node.allowSpot);
    boost = node.boost;
}

void CCreateCarDialog::Write(kxEditCreateCarTrigger& node) const
{
    node.typeName = type;
    node.velocity = Vec3{0.0f, 0.0f, velocity};
    node.health = health;
    node.maxHealth = maxHealth;
    node.hornOn = FlagOf(horn);
    node.lightsOn = FlagOf(lights);
    node.driverModel = driver;
    node.priority = priority;
    node.colour = StoredColourNumber(colour);
    node.allowSpot = FlagOf(allowSpot);
    node.boost = boost;
}

CCreateAIDriverDialog::CCreateAIDriverDialog() : CDialog(CreateAIDriverResource())
{
}

// The IDs do not follow the order of the members: 1034 is spawnRockets, while the two spawn flags
// are 1033 and 1037. Match each ID with its caption in CreateAIDriverResource when changing a
// line.
void CCreateAIDriverDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Check(exchange, 1035, followPath);
    DDX_Text(exchange, 1101, firstPathNode);
    DDX_Text(exchange, 1100, weaponLevel);
    DDX_Check(exchange, 1033, spawnNearTarget);
    DDX_Check(exchange, 1037, respawnNearTarget);
    DDX_Check(exchange, 1034, spawnRockets);
    DDX_Check(exchange, 1036, horn);
    DDX_Check(exchange, 1038, lights);
    DDX_Check(exchange, 1039, nonAggressive);
    DDX_Text(exchange, 1102, maxVelocity);
    DDX_Text(exchange, 1103, maxAcceleration);
    DDX_Check(exchange, 1040, allowWeaponControl);
    DDX_Check(exchange, 1041, allowBoostControl);
    DDX_Check(exchange, 1042, crushTraffic);
    DDX_Text(exchange, 1105, driver);
    DDX_Text(exchange, 1104, priority);
}

// CheckOf turns a stored flag into the int that DDX_Check works with, and FlagOf in Write turns it
// back. Texts and numbers are copied unchanged; the member driver corresponds to the node's
// driverModel.
void CCreateAIDriverDialog::Read(const kxEditCreateAIDriverTrigger& node)
{
    followPath = CheckOf(node.followPath);
    firstPathNode = node.firstPathNode;
    weaponLevel = node.weaponLevel;
    spawnNearTarget = CheckOf(node.spawnNearTarget);
    respawnNearTarget = CheckOf(node.respawnNearTarget);
    spawnRockets = CheckOf(node.spawnRockets);
    horn = CheckOf(node.hornOn);
    lights = CheckOf(node.lightsOn);
    nonAggressive = CheckOf(node.nonAggressive);
    maxVelocity = node.maxVelocity;
    maxAcceleration = node.maxAcceleration;
    allowWeaponControl = CheckOf(node.allowWeaponControl);
    allowBoostControl = CheckOf(node.allowBoostControl);
    crushTraffic = CheckOf(node.crushTraffic);
    driver = node.driverModel;
    priority = node.priority;
}

void CCreateAIDriverDialog::Write(kxEditCreateAIDriverTrigger& node) const
{
    node.followPath = FlagOf(followPath);
    node.firstPathNode = firstPathNode;
    node.weaponLevel = weaponLevel;
    node.spawnNearTarget = FlagOf(spawnNearTarget);
    node.respawnNearTarget = FlagOf(respawnNearTarget);
    node.spawnRockets = FlagOf(spawnRockets);
    node.hornOn = FlagOf(horn);
    node.lightsOn = FlagOf(lights);
    node.nonAggressive = FlagOf(nonAggressive);
    node.maxVelocity = maxVelocity;
    node.maxAcceleration = maxAcceleration;
    node.allowWeaponControl = FlagOf(allowWeaponControl);
    node.allowBoostControl = FlagOf(allowBoostControl);
    node.crushTraffic = FlagOf(crushTraffic);
    node.driverModel = driver;
    node.priority = priority;
}

CCreateCameraDialog::CCreateCameraDialog() : CDialog(CreateCameraResource())
{
}

void CCreateCameraDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1101, mode);
    DDX_Text(exchange, 1106, startFov);
    DDX_Text(exchange, 1108, endFov);
    // The blur IDs run backwards: 1114 is the start and 1113 the end.
    DDX_Text(exchange, 1114, startBlur);
    DDX_Text(exchange, 1113, endBlur);
    DDX_Text(exchange, 1102, positionBlend);
    DDX_Text(exchange, 1107, rotationBlend);
    DDX_Text(exchange, 1109, fovBlend);
    DDX_Text(exchange, 1110, blurBlend);
    // Index i means the same switch here, in kBlendSwitches and in the arrays of Read and Write.
    // Index 3, for example, is control 1039 and the node's blurEaseIn; index 7 is control 1040 and
    // blurEaseOut. Reordering one of them alone would connect check boxes to the wrong fields.
    for (int i = 0; i < 8; ++i)
    {
        DDX_Check(exchange, kBlendSwitches[i], blendSwitches[i]);
    }
}

void CCreateCameraDialog::Read(const kxEditCreateCameraTrigger& node)
{
    mode = node.mode;
    // The node keeps its fields of view in radians: a stored 1.5708 is shown as about 90, and
    // Write converts 90 back. The blend times below are copied without conversion.
    startFov = DegreesOf(node.startFov);
    endFov = DegreesOf(node.endFov);
    startBlur = node.startBlur;
    endBlur = node.endBlur;
    positionBlend = node.positionTime;
    rotationBlend = node.rotationTime;
    fovBlend = node.fovTime;
    blurBlend = node.blurTime;
    // The four ease-in fields come first and the four ease-out fields second, so a channel's two
    // switches lie four places apart: rotation is at 1 and 5.
    const std::int32_t switches[8] = {node.positionEaseIn,  node.rotationEaseIn,  node.fovEaseIn,  node.blurEaseIn,
                                      node.positionEaseOut, node.rotationEaseOut, node.fovEaseOut, node.blurEaseOut};
    for (int i = 0; i < 8; ++i)
    {
        blendSwitches[i] = switches[i];
    }
}

void CCreateCameraDialog::Write(kxEditCreateCameraTrigger& node) const
{
    node.mode = mode;
    node.startFov = RadiansOf(startFov);
    node.endFov = RadiansOf(endFov);
    node.startBlur = startBlur;
    node.endBlur = endBlur;
    node.positionTime = positionBlend;
    node.rotationTime = rotationBlend;
    node.fovTime = fovBlend;
    node.blurTime = blurBlend;
    // These are pointers to the node's fields, in the order Read uses, so the loop below writes
    // straight into the node. The values are stored as the check boxes gave them, without FlagOf.
    std::int32_t* const switches[8] = {&node.positionEaseIn,  &node.rotationEaseIn,  &node.fovEaseIn,
                                       &node.blurEaseIn,      &node.positionEaseOut, &node.rotationEaseOut,
                                       &node.fovEaseOut,      &node.blurEaseOut};
    for (int i = 0; i < 8; ++i)
    {
        *switches[i] = blendSwitches[i];
    }
}

CCreateSoundDialog::CCreateSoundDialog() : CDialog(CreateSoundResource())
{
}

void CCreateSoundDialog::DoDataExchange(CDataExchange* exchange)
{
    DDX_Text(exchange, 1101, sound);
    DDX_Check(exchange, 1042, spatial);
    DDX_Text(exchange, 1104, x);
    DDX_Text(exchange, 1105, y);
    DDX_Text(exchange, 1106, z);
    DDX_Text(exchange, 1102, minDistance);
    DDX_Text(exchange, 1103, maxDistance);
    DDX_Check(exchange, 1043, looped);
    DDX_Check(exchange, 1044, specialVolume);
}

void CCreateSoundDialog::Read(const kxEditCreateSound& node)
{
    sound = node.soundName;
    spatial = CheckOf(node.spatial);
    x = node.offset.x;
    y = node.offset.y;
    z = node.offset.z;
    minDistance = node.minDistance;
    maxDistance = node.maxDistance;
    looped = CheckOf(node.looped);
    // The box captioned "Special Volume" is the node's useEffectsVolume flag.
    specialVolume = CheckOf(node.useEffectsVolume);
}

void CCreateSoundDialog::Write(kxEditCreateSound& node) const
{
    node.soundName = sound;
    node.spatial = FlagOf(spatial);
    // The three edits replace the whole offset, the same field SetPlacement writes, so a typed
    // position and a placed one overwrite each other.
    node.offset = Vec3{x, y, z};
    node.minDistance = minDistance;
    node.maxDistance = maxDistance;
    node.looped = FlagOf(looped);
    node.useEffectsVolume = FlagOf(specialVolume);
}
