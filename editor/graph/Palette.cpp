/*
 * Fills the table of palette tools and makes editor nodes from it. BuildPaletteTable joins the
 * fixed row descriptions with a button for each row and a factory for each node tool, and hands
 * every factory its row's caption as name. A factory then makes nodes in two ways: CreateDetached
 * returns a titled node that belongs to no document, while Create also appends it to the factory's
 * document and returns its runtime receiver. The table holds bare pointers; the buttons and
 * factories themselves are owned by the two vectors here. The table must be built before a row's
 * button or factory is used.
 */
#include "editor/graph/Palette.h"

#include <vector>

#include "editor/graph/CarControlEditors.h"
#include "editor/graph/CreationEditors.h"
#include "editor/graph/DestructionHudEditors.h"
#include "editor/graph/Document.h"
#include "editor/graph/GameModeEditors.h"
#include "editor/graph/LogicTriggerEditors.h"
#include "editor/graph/MissionEditor.h"
#include "editor/graph/PedestrianEditors.h"
#include "editor/graph/RushEditors.h"
#include "editor/graph/ScreenScriptEditors.h"
#include "editor/graph/TaxiEditors.h"
#include "editor/graph/TextNoteEditor.h"
#include "editor/graph/VolumeEventEditors.h"
#include "editor/graph/WorldActionEditors.h"

// Only the caption of row 0 is set at start-up. The other rows stay blank, with null button and
// factory, until BuildPaletteTable runs.
kxPaletteEntry PaletteTable[kPaletteRowCount] = {kxPaletteEntry{u"None"}};

namespace
{

// What is fixed about one row. The position in kRows decides the tool number, since row n is read
// from entry n - 1, and the kTool constants rely on that order. A new node tool therefore belongs
// after the link tools, with kPaletteRowCount raised to match. A null makeFactory marks a tool
// that creates no node.
struct RowSpec
{
    const char16_t* caption;
    std::int32_t command;
    std::int32_t icon;
    std::unique_ptr<kxNodeFactory> (*makeFactory)();
};

// Gives each editor class a plain function whose address fits the constant table, so that no
// factory exists until BuildPaletteTable calls it.
template <typename Editor>
std::unique_ptr<kxNodeFactory> FactoryOf()
{
    return std::make_unique<kxNodeFactoryOf<Editor>>();
}

// Rows 1 to 69, in row order.
const RowSpec kRows[kPaletteRowCount - 1] = {
    {u"Edit/Select arrow", 1059, 170, nullptr},
    {u"Make Normal Link", 1056, 173, nullptr},
    {u"Make Target Link", 1058, 172, nullptr},
    {u"Make Subject Link", 1061, 171, nullptr},
    {u"Make Alternate Link", 1063, 173, nullptr},
    {u"Text Note", 1062, 174, &FactoryOf<kxEditTextNote>},
    {u"Dummy Trigger", 1033, 149, &FactoryOf<kxEditDummyTrigger>},
    {u"Time Trigger", 1038, 156, &FactoryOf<kxEditTimeTrigger>},
    {u"Count Trigger", 1054, 204, &FactoryOf<kxEditCountTrigger>},
    {u"Reset Trigger", 1034, 205, &FactoryOf<kxEditResetTrigger>},
    {u"Enable Trigger", 1069, 222, &FactoryOf<kxEditEnableTrigger>},
    {u"Disable Trigger", 1047, 223, &FactoryOf<kxEditDisableTrigger>},
    {u"Volume Trigger", 1043, 181, &FactoryOf<kxEditVolumeTrigger>},
    {u"Key Trigger", 1036, 206, &FactoryOf<kxEditKeyTrigger>},
    {u"Random Trigger", 1042, 207, &FactoryOf<kxEditRandomTrigger>},
    {u"Delay Trigger", 1041, 233, &FactoryOf<kxEditDelayTrigger>},
    {u"Create Car", 1035, 225, &FactoryOf<kxEditCreateCarTrigger>},
    {u"Create Human Driver", 1037, 203, &FactoryOf<kxEditCreateDriverTrigger>},
    {u"Create AI Driver", 1039, 201, &FactoryOf<kxEditCreateAIDriverTrigger>},
    {u"Destroy AI Driver", 1049, 228, &FactoryOf<kxEditDestroyAIDriver>},
    {u"Create Camera", 1040, 202, &FactoryOf<kxEditCreateCameraTrigger>},
    {u"Create Sound", 1070, 230, &FactoryOf<kxEditCreateSound>},
    {u"Destroy Sound", 1048, 226, &FactoryOf<kxEditDestroySound>},
    {u"Create Text Message", 1050, 227, &FactoryOf<kxEditCreateTextMessage>},
    {u"Destroy Entity", 1071, 234, &FactoryOf<kxEditDestroyEntity>},
    {u"Enter Event", 1045, 229, &FactoryOf<kxEditEnterEvent>},
    {u"Leave Event", 1052, 236, &FactoryOf<kxEditLeaveEvent>},
    {u"Entity Killed Event", 1053, 264, &FactoryOf<kxEditEntityKilledEvent>},
    {u"Create Pedestrian", 1064, 261, &FactoryOf<kxEditCreatePed>},
    {u"Modify Ped", 1066, 278, &FactoryOf<kxEditModifyPed>},
    {u"Screen Image", 1073, 239, &FactoryOf<kxEditScreenImage>},
    {u"Create Trigger Target", 1065, 240, &FactoryOf<kxEditTriggerTarget>},
    {u"HUD Link", 1074, 265, &FactoryOf<kxEditHUDLink>},
    {u"Near Event", 1075, 266, &FactoryOf<kxEditNearEvent>},
    {u"Time Scalar", 1076, 267, &FactoryOf<kxEditTimeScalar>},
    {u"Player-Car Trigger", 1077, 268, &FactoryOf<kxEditPlayerCarTrigger>},
    {u"Script Clean", 1078, 269, &FactoryOf<kxEditScriptClean>},
    {u"Script Link", 1079, 270, &FactoryOf<kxEditScriptLink>},
    {u"Give Item", 1080, 263, &FactoryOf<kxEditGiveItem>},
    {u"Control Item", 1081, 271, &FactoryOf<kxEditControlItem>},
    {u"Show Model", 1082, 272, &FactoryOf<kxEditShowModel>},
    {u"Cutscene Bars", 1083, 273, &FactoryOf<kxEditCutSceneBars>},
    {u"Hurt Entity", 1090, 274, &FactoryOf<kxEditHurtEntity>},
    {u"Create Character", 1085, 275, &FactoryOf<kxEditCreateCharacter>},
    {u"Modify Character", 1086, 276, &FactoryOf<kxEditModCharacter>},
    {u"Create AI Character", 1087, 277, &FactoryOf<kxEditCreateCharacterAI>},
    {u"End Game", 1072, 231, &FactoryOf<kxEditEndGame>},
    {u"Compare Trigger", 1044, 1113, &FactoryOf<kxEditCompareTrigger>},
    {u"Spawn Traffic", 1091, 279, &FactoryOf<kxEditSpawnTraffic>},
    {u"Spawn Pedestrians", 1089, 280, &FactoryOf<kxEditSpawnPedestrians>},
    {u"Load Sky", 1068, 281, &FactoryOf<kxEditLoadSky>},
    {u"Play Music", 1084, 282, &FactoryOf<kxEditPlayMusic>},
    {u"Spawn Boss", 1088, 283, &FactoryOf<kxEditSpawnBoss>},
    {u"Script Parameter", 1092, 281, &FactoryOf<kxEditScriptParameter>},
    {u"MP Create Car", 1094, 282, &FactoryOf<kxEditMPCreateCar>},
    {u"MP Score Menu", 1093, 283, &FactoryOf<kxEditMPScoreMenu>},
    {u"Entity Cache", 1095, 283, &FactoryOf<kxEditEntityCache>},
    {u"MP Action", 1096, 283, &FactoryOf<kxEditMPAction>},
    {u"Checkpoint", 1046, 283, &FactoryOf<kxEditCheckpoint>},
    {u"Finish", 1051, 283, &FactoryOf<kxEditFinish>},
    {u"Create Rush player", 1097, 283, &FactoryOf<kxEditRushCreatePlayer>},
    {u"Rush end game", 1099, 283, &FactoryOf<kxEditRushEndGame>},
    {u"Rush start", 1098, 283, &FactoryOf<kxEditRushStart>},
    {u"Create passenger", 1101, 283, &FactoryOf<kxEditCreatePassenger>},
    {u"Dropoff", 1100, 283, &FactoryOf<kxEditDropoff>},
    {u"Taxi event", 1102, 283, &FactoryOf<kxEditTaxiEvent>},
    {u"Taxi Manager", 1103, 283, &FactoryOf<kxEditTaxiManager>},
    {u"Create Taxi Driver", 1104, 283, &FactoryOf<kxEditCreateTaxiDriver>},
    {u"Taxi Character", 1105, 283, &FactoryOf<kxEditTaxiCharacter>},
};

// The rows point into these; both live until the program ends.
std::vector<CPaletteButton> buttons;
// Owns the factories behind the table's raw pointers. The vector may grow freely, because moving a
// unique_ptr leaves the factory itself in place.
std::vector<std::unique_ptr<kxNodeFactory>> factories;
// Guards against a second build, which would add further buttons past the reserved room and a
// second set of factories.
bool tableBuilt = false;

} // namespace

kxNodeFactory::kxNodeFactory(std::int32_t runtimeClassId) : kxClassCreator(runtimeClassId, nullptr)
{
}

// The title is set before the node joins the document. With no document the node is still made,
// but it is in no list, and the caller gets just its runtime receiver. The result is that receiver
// and not the editor node, because this overrides the creator that the dump reader calls.
kxMessageHandler* kxNodeFactory::Create() const
{
    kxEditNode* node = CreateDetached();
    if (document != nullptr)
    {
        document->AppendNode(node);
    }
    return node->GetRuntimeObject();
}

kxEditNode* kxNodeFactory::CreateDetached() const
{
    kxEditNode* node = MakeNode();
    // Without a name the title set by the editor's own constructor stays, which is how the mission
    // root keeps "Mission".
    if (!name.empty())
    {
        node->SetTitle(name);
    }
    return node;
}

void CPaletteButton::SetToolTip(const std::u16string& text)
{
    toolTipText = text;
    CButton::SetToolTip(text);
}

// Works in two passes: the first creates the buttons and factories of rows 1 to 69, the second
// numbers the rows and names the factories. The table is shared by the whole program, and there is
// no locking around the build.
void BuildPaletteTable()
{
    if (tableBuilt)
    {
        return;
    }
    tableBuilt = true;
    // Needed for correctness, not just speed: the table keeps the address of each button, and
    // growing the vector would move the buttons and leave those addresses dangling. Room for 70
    // covers the 69 that are added.
    buttons.reserve(kPaletteRowCount);
    for (int row = 1; row < kPaletteRowCount; ++row)
    {
        // Row 0 has no description, so the rows are shifted by one: row 6, the first node tool,
        // reads kRows[5], "Text Note".
        const RowSpec& spec = kRows[row - 1];
        kxPaletteEntry& entry = PaletteTable[row];
        entry.caption = spec.caption;
        entry.icon = spec.icon;
        entry.command = spec.command;
        buttons.push_back(CPaletteButton(row));
        entry.button = &buttons.back();
        if (spec.makeFactory != nullptr)
        {
            factories.push_back(spec.makeFactory());
            entry.factory = factories.back().get();
        }
    }
    // Starts at 0 so that "None" gets its index too; it has no factory to name. The caption given
    // to a factory becomes the title of the nodes it makes.
    for (int row = 0; row < kPaletteRowCount; ++row)
    {
        PaletteTable[row].index = row;
        if (PaletteTable[row].factory != nullptr)
        {
            PaletteTable[row].factory->name = PaletteTable[row].caption;
        }
    }
}

// Tools are palette row numbers, so 2 to 5 give a kind. For any other tool kind is left untouched,
// and the caller has to test the result before using it.
bool LinkKindOfTool(std::int32_t tool, kxLinkKind& kind)
{
    switch (tool)
    {
    case kToolNormalLink:
        kind = kxLinkKind::Normal;
        return true;
    case kToolTargetLink:
        kind = kxLinkKind::Target;
        return true;
    case kToolSubjectLink:
        kind = kxLinkKind::Subject;
        return true;
    case kToolAlternateLink:
        kind = kxLinkKind::Alternate;
        return true;
    default:
        return false;
    }
}

// The caller owns the factory, which keeps a plain pointer to the document; the document has to
// exist for as long as the factory creates nodes. The name is left empty so that the title is not
// replaced.
std::unique_ptr<kxNodeFactory> MakeRootFactory(CLinkweaveDoc* document)
{
    auto factory = std::make_unique<kxNodeFactoryOf<kxEditMission>>();
    factory->document = document;
    return factory;
}
