// The palette's tools as the designer meets them: the link tools and the kinds they draw, and the node
// tools, each placing a node of its own editor class (saved as its runtime class) under the tool's caption.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GraphFixture.h"
#include "editor/graph/Palette.h"

// The table maps each tool to whether it draws links and to the kind it draws. Tools 2 to 5 are
// the four link tools, while the none and select tools and the first node tool must be refused.
// The same pass checks the border in the palette between tools without a factory and tools with
// one, so moving kFirstNodeTool or adding a link tool means changing these cases too.
TEST(Palette, TheLinkToolsDrawTheirKindsAndOtherToolsNone)
{
    // PaletteTable is read directly further down, so it has to be filled first. Both tests build
    // it themselves and therefore don't depend on which one runs before the other.
    BuildPaletteTable();
    const struct
    {
        std::int32_t tool;
        bool link;
        // Compared only when link is true. The empty braces in the other cases just fill the field
        // and expect nothing.
        kxLinkKind kind;
    } cases[] = {
        {kToolNone, false, {}},
        {kToolSelect, false, {}},
        {2, true, kxLinkKind::Normal},
        {3, true, kxLinkKind::Target},
        {4, true, kxLinkKind::Subject},
        {5, true, kxLinkKind::Alternate},
        {kFirstNodeTool, false, {}},
    };
    for (const auto& c : cases)
    {
        // Set afresh on each pass so that the kind of the previous tool can't carry over. For
        // tools 3 to 5 the expected kind differs from this starting value, so a match there shows
        // that the call wrote its result.
        kxLinkKind kind = kxLinkKind::Normal;
        ASSERT_EQ(LinkKindOfTool(c.tool, kind), c.link) << c.tool;
        if (c.link)
        {
            EXPECT_EQ(kind, c.kind) << c.tool;
        }
        // Both sides are yes/no answers that must agree. For tool 5 the right side is true, so the
        // factory must be null; for kFirstNodeTool itself it is false, so a factory must exist.
        EXPECT_EQ(PaletteTable[c.tool].factory == nullptr, c.tool < kFirstNodeTool) << c.tool;
    }
    EXPECT_EQ(PaletteTable[kToolNone].caption, u"None");
}

// Each row is followed from the palette entry to its factory and on to a node made by it, so the
// caption, the class id and both class names are checked against one line of the table.
TEST(Palette, EachNodeToolPlacesItsOwnClassUnderItsCaption)
{
    BuildPaletteTable();
    const struct
    {
        // Index into PaletteTable, which is also the tool number. The order of the palette is
        // therefore fixed by this test: a tool inserted in the middle shifts the rows after it.
        int row;
        const char16_t* caption;
        // The two class names are spelled out because neither can be derived from the other by a
        // rule: row 17 pairs kxEditCreateCarTrigger with kxCreateCar, and row 45 pairs
        // kxEditModCharacter with kxModifyCharacter.
        const char16_t* editorClass;
        const char* runtimeClass;
    } rows[] = {
        {6, u"Text Note", u"kxEditTextNote", "kxTextNote"},
        {7, u"Dummy Trigger", u"kxEditDummyTrigger", "kxDummyTrigger"},
        {8, u"Time Trigger", u"kxEditTimeTrigger", "kxTimeTrigger"},
        {9, u"Count Trigger", u"kxEditCountTrigger", "kxCountTrigger"},
        {10, u"Reset Trigger", u"kxEditResetTrigger", "kxResetTrigger"},
        {11, u"Enable Trigger", u"kxEditEnableTrigger", "kxEnableTrigger"},
        {12, u"Disable Trigger", u"kxEditDisableTrigger", "kxDisableTrigger"},
        {13, u"Volume Trigger", u"kxEditVolumeTrigger", "kxVolumeTrigger"},
        {14, u"Key Trigger", u"kxEditKeyTrigger", "kxKeyTrigger"},
        {15, u"Random Trigger", u"kxEditRandomTrigger", "kxRandomTrigger"},
        {16, u"Delay Trigger", u"kxEditDelayTrigger", "kxDelayTrigger"},
        {17, u"Create Car", u"kxEditCreateCarTrigger", "kxCreateCar"},
        {18, u"Create Human Driver", u"kxEditCreateDriverTrigger", "kxCreateHumanDriver"},
        {19, u"Create AI Driver", u"kxEditCreateAIDriverTrigger", "kxCreateAIDriver"},
        {20, u"Destroy AI Driver", u"kxEditDestroyAIDriver", "kxDestroyAIDriver"},
        {21, u"Create Camera", u"kxEditCreateCameraTrigger", "kxCreateCamera"},
        {22, u"Create Sound", u"kxEditCreateSound", "kxCreateSound"},
        {23, u"Destroy Sound", u"kxEditDestroySound", "kxDestroySound"},
        {24, u"Create Text Message", u"kxEditCreateTextMessage", "kxCreateTextMessage"},
        {25, u"Destroy Entity", u"kxEditDestroyEntity", "kxDestroyEntity"},
        {26, u"Enter Event", u"kxEditEnterEvent", "kxEnterEvent"},
        {27, u"Leave Event", u"kxEditLeaveEvent", "kxLeaveEvent"},
        {28, u"Entity Killed Event", u"kxEditEntityKilledEvent", "kxEntityKilledEvent"},
        {29, u"Create Pedestrian", u"kxEditCreatePed", "kxCreatePed"},
        {30, u"Modify Ped", u"kxEditModifyPed", "kxModifyPed"},
        {31, u"Screen Image", u"kxEditScreenImage", "kxScreenImage"},
        {32, u"Create Trigger Target", u"kxEditTriggerTarget", "kxTriggerTarget"},
        {33, u"HUD Link", u"kxEditHUDLink", "kxHUDLink"},
        {34, u"Near Event", u"kxEditNearEvent", "kxNearEvent"},
        {35, u"Time Scalar", u"kxEditTimeScalar", "kxTimeScalar"},
        {36, u"Player-Car Trigger", u"kxEditPlayerCarTrigger", "kxPlayerCarTrigger"},
        {37, u"Script Clean", u"kxEditScriptClean", "kxScriptClean"},
        {38, u"Script Link", u"kxEditScriptLink", "kxScriptLink"},
        {39, u"Give Item", u"kxEditGiveItem", "kxGiveItem"},
        {40, u"Control Item", u"kxEditControlItem", "kxControlItem"},
        {41, u"Show Model", u"kxEditShowModel", "kxShowModel"},
        {42, u"Cutscene Bars", u"kxEditCutSceneBars", "kxCutSceneBars"},
        {43, u"Hurt Entity", u"kxEditHurtEntity", "kxHurtEntity"},
        {44, u"Create Character", u"kxEditCreateCharacter", "kxCreateCharacter"},
        {45, u"Modify Character", u"kxEditModCharacter", "kxModifyCharacter"},
        {46, u"Create AI Character", u"kxEditCreateCharacterAI", "kxCreateCharacterAI"},
        {47, u"End Game", u"kxEditEndGame", "kxEndGame"},
        {48, u"Compare Trigger", u"kxEditCompareTrigger", "kxCompareTrigger"},
        {49, u"Spawn Traffic", u"kxEditSpawnTraffic", "kxSpawnTraffic"},
        {50, u"Spawn Pedestrians", u"kxEditSpawnPedestrians", "kxSpawnPedestrians"},
        {51, u"Load Sky", u"kxEditLoadSky", "kxLoadSky"},
        {52, u"Play Music", u"kxEditPlayMusic", "kxPlayMusic"},
        {53, u"Spawn Boss", u"kxEditSpawnBoss", "kxSpawnBoss"},
        {54, u"Script Parameter", u"kxEditScriptParameter", "kxScriptParameter"},
        {55, u"MP Create Car", u"kxEditMPCreateCar", "kxMPCreateCar"},
        {56, u"MP Score Menu", u"kxEditMPScoreMenu", "kxMPScoreMenu"},
        {57, u"Entity Cache", u"kxEditEntityCache", "kxEntityCache"},
        {58, u"MP Action", u"kxEditMPAction", "kxMPAction"},
        {59, u"Checkpoint", u"kxEditCheckpoint", "kxCheckpoint"},
        {60, u"Finish", u"kxEditFinish", "kxFinish"},
        {61, u"Create Rush player", u"kxEditRushCreatePlayer", "kxRushCreatePlayer"},
        {62, u"Rush end game", u"kxEditRushEndGame", "kxRushEndGame"},
        {63, u"Rush start", u"kxEditRushStart", "kxRushStart"},
        {64, u"Create passenger", u"kxEditCreatePassenger", "kxCreatePassenger"},
        {65, u"Dropoff", u"kxEditDropoff", "kxDropoff"},
        {66, u"Taxi event", u"kxEditTaxiEvent", "kxTaxiEvent"},
        {67, u"Taxi Manager", u"kxEditTaxiManager", "kxTaxiManager"},
        {68, u"Create Taxi Driver", u"kxEditCreateTaxiDriver", "kxCreateTaxiDriver"},
        {69, u"Taxi Character", u"kxEditTaxiCharacter", "kxTaxiCharacter"},
    };
    // Rows 6 to 69 make 64 entries, one for each node tool, so a tool added to the palette without
    // a line here fails. It stops the test because the loop would otherwise index the palette with
    // rows that a shorter table doesn't have.
    ASSERT_EQ(std::size(rows), static_cast<std::size_t>(kPaletteRowCount - kFirstNodeTool));
    for (const auto& r : rows)
    {
        const kxPaletteEntry& entry = PaletteTable[r.row];
        EXPECT_EQ(entry.caption, r.caption) << r.row;
        // Has to stop the test, since the factory is dereferenced from here on.
        ASSERT_NE(entry.factory, nullptr) << r.row;
        // The reader finds the factory under the runtime class that scripts store.
        EXPECT_EQ(entry.factory->classId, static_cast<std::int32_t>(HashTypeName(r.runtimeClass))) << r.row;
        // The node is made without a document, so the test owns it and the pointer frees it at the
        // end of each pass.
        const std::unique_ptr<kxEditNode> node(entry.factory->CreateDetached());
        EXPECT_EQ(node->Title(), r.caption) << r.row;
        std::u16string name;
        node->GetRuntimeObject()->GetTypeName(name);
        EXPECT_EQ(name, r.editorClass) << r.row;
        // The object answers with two identities: its type name is the editor class, but its type
        // id is the hash of the runtime class. For row 6 the name is kxEditTextNote while the id
        // is that of kxTextNote, the same id its factory carries.
        EXPECT_EQ(node->GetRuntimeObject()->GetTypeId(), HashTypeName(r.runtimeClass)) << r.row;
    }
}
