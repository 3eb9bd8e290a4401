/*
 * Runs the dialogs of the nodes that create and modify pedestrians, checking the values shown on
 * opening and those stored after OK or Cancel. The queued steps run one per EditSettings call, and
 * the second opening of a node starts from what the first one left in it. The create dialog takes
 * its types from the global PedestrianNames, which must be filled before the dialog opens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogScript.h"
#include "editor/graph/Document.h"
#include "editor/graph/PedestrianEditors.h"

namespace
{

// An entry's position is the number stored as the mode, so "Stand Fire" is 4. The eleven entries
// cover 0 to 10.
const std::vector<std::string> kModes{"Idle",     "Walk",     "Run",  "Dead",   "Stand Fire",    "Walk Fire",
                                      "Run Fire", "Fire",     "Launch", "Pray", "AI Terrorist 1"};

} // namespace

TEST(CreatePedDialog, TypesModesAndValues)
{
    // The order and the lower-case name are deliberate test data: the dialog sorts without regard
    // to case, giving Cop, granny, Thug. A plain character sort would put granny last.
    PedestrianNames = {u"Thug", u"Cop", u"granny"};
    kxEditCreatePed node;
    node.pedType = u"Thug";
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(ComboEntries(dialog, 1033), (std::vector<std::string>{"Cop", "granny", "Thug"}));
        EXPECT_EQ(ComboSelection(dialog, 1033), 2);
        EXPECT_EQ(ComboEntries(dialog, 1101), kModes);
        EXPECT_EQ(ComboSelection(dialog, 1101), 0);
        EXPECT_EQ(TextOf(dialog, 1100), "25");
        EXPECT_EQ(TextOf(dialog, 1102), "25");
        EXPECT_EQ(TextOf(dialog, 1105), "0.35");
        EXPECT_EQ(TextOf(dialog, 1137), "0");
        // Index 1 of the sorted list is granny, although it was the third name put in.
        Pick(dialog, 1033, 1);
        Pick(dialog, 1101, 4);
        Type(dialog, 1104, "Wave");
        Type(dialog, 1102, "40");
        Type(dialog, 1137, "3");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        Pick(dialog, 1101, 1);
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.pedType, u"granny");
    EXPECT_EQ(node.mode, 4);
    EXPECT_EQ(node.animation, u"Wave");
    EXPECT_FLOAT_EQ(node.maxHealth, 40.0f);
    EXPECT_EQ(node.skin, 3);
    EXPECT_EQ(node.Lines().Line(0), u"Type: granny");
    EXPECT_EQ(node.Lines().Line(1), u"Mode: Stand Fire");
    EXPECT_FALSE(node.EditSettings(nullptr));
    // Cancel dropped the pick of mode 1.
    EXPECT_EQ(node.mode, 4);
    // The list is global, so it is emptied for the tests that follow.
    PedestrianNames.clear();
}

// A mode the list lacks selects nothing, and an OK without a choice keeps it rather than storing -1.
TEST(ModifyPedDialog, FlagsValuesAndAModeOutsideTheList)
{
    kxEditModifyPed node;
    // 14 lies past the last entry, 10.
    node.mode = 14;
    node.healthFlag = 1;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(ComboEntries(dialog, 1101), kModes);
        EXPECT_EQ(ComboSelection(dialog, 1101), -1);
        EXPECT_TRUE(Checked(dialog, 1035));
        EXPECT_FALSE(Checked(dialog, 1033));
        SetCheck(dialog, 1037, true);
        Type(dialog, 1105, "0.9");
        Type(dialog, 1104, "Dance");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        SetCheck(dialog, 1033, true);
        Pick(dialog, 1101, 2);
        SetCheck(dialog, 1035, false);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.mode, 14);
    // The line has no name to show for mode 14, so only the label remains.
    EXPECT_EQ(node.Lines().Line(0), u"Mode: ");
    EXPECT_EQ(node.priorityFlag, 1);
    EXPECT_FLOAT_EQ(node.targetPriority, 0.9f);
    EXPECT_EQ(node.animationName, u"Dance");
    // Typing an animation name does not set the flag to play it; the two are independent.
    EXPECT_EQ(node.playAnimation, 0);
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.setMode, 1);
    EXPECT_EQ(node.mode, 2);
    EXPECT_EQ(node.healthFlag, 0);
    EXPECT_EQ(node.Lines().Line(0), u"Mode: Run");
}
