/*
 * Checks the dialogs of two rush nodes: plain fields and check boxes for the player, and two
 * editable car lists for the end of the game. Each test opens its dialog twice, first accepting
 * edits and then cancelling others, so the second half shows that the stored values stay
 * untouched. Both nodes leave their description lines empty even after a change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogScript.h"
#include "editor/graph/RushEditors.h"

TEST(RushCreatePlayerDialog, FieldsInAndOutAndNoLines)
{
    kxEditRushCreatePlayer node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1097), "Player 1");
        EXPECT_TRUE(Checked(dialog, 1033));
        EXPECT_TRUE(Checked(dialog, 1034));
        EXPECT_EQ(TextOf(dialog, 1098), "0");
        Type(dialog, 1097, "Ace");
        SetCheck(dialog, 1034, false);
        // A value above 32767 must come back whole, so a signed 16-bit field would not do.
        Type(dialog, 1098, "60123");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        Type(dialog, 1098, "Bob");
        Click(dialog, IDOK);
        // The refused text leaves the dialog open, so the step has to end it with Cancel;
        // otherwise EditSettings would not return.
        EXPECT_TRUE(dialog.IsModal());
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.name, u"Ace");
    EXPECT_EQ(node.allowAI, 1);
    EXPECT_EQ(node.allowCarSelect, 0);
    EXPECT_EQ(node.aiName, 60123);
    EXPECT_EQ(node.Lines().Line(0), u"");
    EXPECT_EQ(node.Lines().Line(1), u"");
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_EQ(node.aiName, 60123);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Please enter an integer.");
}

// The lists are edited on copies: a name added twice is there twice, deleting without a selection does
// nothing, and Cancel after edits leaves the node's lists as they were.
TEST(RushEndGameDialog, CarListsOnCopies)
{
    kxEditRushEndGame node;
    node.earnCars = {u"Coupe"};
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(Entries(dialog, 1144), std::vector<std::string>{"Coupe"});
        EXPECT_TRUE(Entries(dialog, 1149).empty());
        EXPECT_TRUE(Checked(dialog, 1033));
        Type(dialog, 1103, "Taxi");
        Click(dialog, 1145);
        // The text stays in the field after an add, so a second click adds the same name again.
        Click(dialog, 1145);
        Type(dialog, 1104, "Police");
        Click(dialog, 1148);
        // Nothing is selected yet, so this delete must leave Coupe, Taxi, Taxi. With index 0
        // selected, the next one removes Coupe.
        Click(dialog, 1146);
        Find<wxListBox>(dialog, 1144)->SetSelection(0);
        Click(dialog, 1146);
        Type(dialog, 1100, "15");
        Type(dialog, 1101, "-200");
        SetCheck(dialog, 1034, true);
        EXPECT_EQ(Entries(dialog, 1144), (std::vector<std::string>{"Taxi", "Taxi"}));
        EXPECT_EQ(Entries(dialog, 1149), std::vector<std::string>{"Police"});
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        // Touches both lists and a number field before cancelling, so that each kind of edit is
        // shown to be dropped.
        Type(dialog, 1104, "Van");
        Click(dialog, 1148);
        Find<wxListBox>(dialog, 1144)->SetSelection(1);
        Click(dialog, 1146);
        Type(dialog, 1102, "7");
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.earnCars, (std::vector<std::u16string>{u"Taxi", u"Taxi"}));
    EXPECT_EQ(node.loseCars, std::vector<std::u16string>{u"Police"});
    EXPECT_EQ(node.respect, 15);
    EXPECT_EQ(node.money, -200);
    EXPECT_EQ(node.endGame, 1);
    EXPECT_EQ(node.showHighScores, 1);
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_EQ(node.earnCars, (std::vector<std::u16string>{u"Taxi", u"Taxi"}));
    EXPECT_EQ(node.loseCars, std::vector<std::u16string>{u"Police"});
    // The 7 typed before Cancel did not reach the node.
    EXPECT_EQ(node.contacts, 0);
    EXPECT_EQ(node.Lines().Line(0), u"");
}
