/*
 * Drives the settings dialogs of several mission graph nodes from code and checks what reaches the
 * node. A test queues steps on a DialogScript, and each EditSettings call that opens a dialog runs
 * the next step, so the steps must be queued before the call and in the order of the calls.
 * EditSettings returns true after an accepted OK and false after Cancel or when the node has no
 * dialog. The script also records the captions and message boxes shown, which the tests read at
 * the end. The mission tests add a temporary folder of car files, since that dialog lists the cars
 * it finds there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "editor/graph/GameModeEditors.h"
#include "editor/graph/LogicTriggerEditors.h"
#include "editor/graph/MissionEditor.h"
#include "engine/files/FileSystem.h"
#include "platform/core/CodePage.h"
#include "support/TempDir.h"

namespace
{

// Turns the UTF-16 line into UTF-8, so that it compares with plain literals and prints readably
// when a check fails.
std::string LineOf(const kxEditRuntimeNode& node, int index)
{
    return platform::Utf8FromUtf16(node.Lines().Line(index));
}

} // namespace

TEST(TimeTriggerDialog, TwoAndAHalfShowsWithTwoDecimalsAndCancelChangesNothing)
{
    kxEditTimeTrigger node;
    EXPECT_EQ(LineOf(node, 0), "Time: 0.00");
    EXPECT_EQ(node.BodyColour(false), kOrangeBody);
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1011), "0");
        Type(dialog, 1011, "2.5");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        // The field shows the bare value "2.5", while the node's line formats the same number as
        // "2.50".
        EXPECT_EQ(TextOf(dialog, 1011), "2.5");
        Type(dialog, 1011, "9");
        Click(dialog, IDCANCEL);
    });
    // A text that is no number: the message, the dialog stays, then a number ends it.
    user.Then([](wxDialog& dialog) {
        Type(dialog, 1011, "soon");
        Click(dialog, IDOK);
        EXPECT_TRUE(dialog.IsModal());
        Type(dialog, 1011, "7.25");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_FLOAT_EQ(node.duration, 2.5f);
    EXPECT_EQ(LineOf(node, 0), "Time: 2.50");
    EXPECT_FALSE(node.EditSettings(nullptr));
    // The 9 typed before Cancel must not show up in the line.
    EXPECT_EQ(LineOf(node, 0), "Time: 2.50");
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(LineOf(node, 0), "Time: 7.25");
    // Three captions for three calls: the refused "soon" kept the same dialog open instead of
    // opening a fourth.
    EXPECT_EQ(user.captions, (std::vector<std::string>{"Time Trigger", "Time Trigger", "Time Trigger"}));
    // An ASSERT, because the next line indexes the vector and must not run when it is empty.
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Please enter a number.");
}

TEST(CountTriggerDialog, TheOperationIsItsText)
{
    struct Case
    {
        const char* typed;
        std::int32_t operation;
        const char* line;
    };
    // The typed text is matched against the known operators and stored as a number: "<=" gives 4
    // and "%" gives 6. "=<" matches none and falls back to 0, whose text is "==".
    const Case cases[] = {{"<=", 4, "Operation: <="}, {"%", 6, "Operation: %"}, {"=<", 0, "Operation: =="}};
    for (const Case& c : cases)
    {
        kxEditCountTrigger node;
        node.start = 3;
        DialogScript user;
        user.Then([&c](wxDialog& dialog) {
            // The node starts at "<", not at "==", so the 0 in the last case proves that unknown
            // text is stored as 0 rather than ignored.
            EXPECT_EQ(TextOf(dialog, 1081), "<");
            EXPECT_EQ(TextOf(dialog, 1012), "3");
            Type(dialog, 1081, c.typed);
            Type(dialog, 1013, "-4");
            Click(dialog, IDOK);
        });
        EXPECT_TRUE(node.EditSettings(nullptr));
        EXPECT_EQ(node.operation, c.operation) << c.typed;
        EXPECT_EQ(node.target, -4);
        EXPECT_EQ(LineOf(node, 0), c.line);
        EXPECT_EQ(LineOf(node, 2), "Max Count: -4");
    }
}

// The first dialog adds and deletes and then accepts; the second deletes and then cancels, which
// must leave the accepted list in the node.
TEST(KeyTriggerDialog, KeysAreAddedAndDeletedOnACopy)
{
    kxEditKeyTrigger node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(Entries(dialog, 1088), (std::vector<std::string>{"57", "156", "28"}));
        Type(dialog, 1100, "30");
        // Adding appends, which gives 57, 156, 28, 30. Deleting the entry at index 1 then removes
        // 156 and leaves 57, 28, 30.
        Click(dialog, 1081);
        Find<wxListBox>(dialog, 1088)->SetSelection(1);
        Click(dialog, 1080);
        EXPECT_EQ(Entries(dialog, 1088), (std::vector<std::string>{"57", "28", "30"}));
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        Find<wxListBox>(dialog, 1088)->SetSelection(0);
        Click(dialog, 1080);
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.keys, (std::vector<std::int32_t>{57, 28, 30}));
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_EQ(node.keys, (std::vector<std::int32_t>{57, 28, 30}));
}

// No step is queued, because the call shows a message box instead of a dialog and reports that
// nothing changed.
TEST(NodeDialogs, AClassWithoutDialogSaysSo)
{
    kxEditMPScoreMenu node;
    DialogScript user;
    EXPECT_FALSE(node.EditSettings(nullptr));
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "No settings available for this object.");
    EXPECT_EQ(user.boxes[0].caption, "Settings");
    EXPECT_NE(user.boxes[0].style & wxICON_INFORMATION, 0);
}

// The car types of a folder of ".KXC" files, and a mission's teams, rush values and forced cars.
class MissionDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Three named files and the 70 below make 73 car types, more than the 64 that a team can
        // store.
        for (const char* car : {"Coupe", "Police", "Taxi"})
        {
            dir.Write(std::string("Vehicles/") + car + ".KXC", "");
        }
        for (int i = 0; i < 70; ++i)
        {
            // The names run from Z100 to Z169, so they sort after Coupe, Police and Taxi and keep
            // their number order.
            dir.Write("Vehicles/Z" + std::to_string(100 + i) + ".KXC", "");
        }
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(dir.Path())));
        // Team 0 names a car without a file, and team 7 lies outside the four groups of the
        // dialog, so both show what an OK does with data the dialog can't display.
        node.teams = {kxStartTeam{0, 12, {u"Coupe", u"Ghost"}}, kxStartTeam{2, 14, {u"Taxi"}},
                      kxStartTeam{7, 99, {u"Odd"}}};
        node.forcedCars[0] = kxForcedCar{u"Police", -1};
        node.forcedCars[1] = kxForcedCar{u"Coupe", 3};
        node.aiMode = kxStartTrigger::kHigherClass;
    }
    // The sources are shared by the whole program, so they are removed here, before the next test
    // adds its own and before the folder member is destroyed.
    void TearDown() override { kxFileSystem::RemoveAllSources(); }

    TempDir dir;
    kxEditMission node;
};

TEST_F(MissionDialogTest, TeamsColoursAndTheCarLimit)
{
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(Entries(dialog, 1118).size(), 73u);
        // "Ghost" has no entry in the list, so it can't be selected.
        EXPECT_EQ(SelectedEntries(dialog, 1118), std::vector<std::string>{"Coupe"});
        EXPECT_EQ(TextOf(dialog, 1100), "12");
        // A forced car's colour is shown one higher than it is stored: -1 shows as 0 and 3 shows
        // as 4. Typing 0 below therefore stores -1.
        EXPECT_EQ(TextOf(dialog, 1109), "0");
        EXPECT_EQ(TextOf(dialog, 1112), "4");
        EXPECT_EQ(Find<wxComboBox>(dialog, 1138)->GetSelection(), kxStartTrigger::kHigherClass);
        // Green unchecked, blue checked without cars, gold with all 73 cars.
        SetCheck(dialog, 1035, false);
        SetCheck(dialog, 1034, true);
        SetCheck(dialog, 1036, true);
        auto* gold = Find<wxListBox>(dialog, 1091);
        for (unsigned i = 0; i < gold->GetCount(); ++i)
        {
            gold->SetSelection(static_cast<int>(i), true);
        }
        Type(dialog, 1112, "0");
        Type(dialog, 1105, "250");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    // Three teams become four: team 2 is dropped, teams 1 and 3 are added, and teams 0 and 7 stay.
    ASSERT_EQ(node.teams.size(), 4u);
    EXPECT_EQ(node.teams[0].team, 0);
    EXPECT_EQ(node.teams[0].name, 12);
    // OK rebuilds the cars from the selection, so "Ghost" is gone.
    EXPECT_EQ(node.teams[0].cars, std::vector<std::u16string>{u"Coupe"});
    EXPECT_EQ(node.teams[1].team, 1);
    EXPECT_TRUE(node.teams[1].cars.empty());
    EXPECT_EQ(node.teams[2].team, 3);
    // All 73 were selected but 64 are stored; the front is still Coupe, so the cut is not made at
    // the start.
    ASSERT_EQ(node.teams[2].cars.size(), 64u);
    EXPECT_EQ(node.teams[2].cars.front(), u"Coupe");
    // A team outside the four groups is left as it was.
    EXPECT_EQ(node.teams[3].team, 7);
    EXPECT_EQ(node.forcedCars[0].colour, -1);
    EXPECT_EQ(node.forcedCars[1].colour, -1);
    EXPECT_EQ(node.respect, 250);
    EXPECT_EQ(node.aiMode, kxStartTrigger::kHigherClass);
}

TEST_F(MissionDialogTest, CancelAndARefusedNumberChangeNothing)
{
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        Type(dialog, 1106, "lots");
        Click(dialog, IDOK);
        EXPECT_TRUE(dialog.IsModal());
        // This edit follows the refused OK, to show that Cancel still drops later changes.
        SetCheck(dialog, 1033, false);
        Click(dialog, IDCANCEL);
    });
    EXPECT_FALSE(node.EditSettings(nullptr));
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Please enter an integer.");
    EXPECT_EQ(node.teams.size(), 3u);
    // "Ghost" survives here, unlike after an OK, because Cancel never writes the selection back.
    EXPECT_EQ(node.teams[0].cars, (std::vector<std::u16string>{u"Coupe", u"Ghost"}));
    EXPECT_EQ(user.captions, std::vector<std::string>{"Mission"});
}
