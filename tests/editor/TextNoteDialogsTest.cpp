#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogScript.h"
#include "editor/graph/CarControlEditors.h"
#include "editor/graph/TextNoteEditor.h"
#include "editor/graph/VolumeEventEditors.h"

// A note of several lines is one description line holding the whole text.
TEST(TextNoteDialog, TheWholeTextIsTheLine)
{
    kxEditTextNote node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1000), "Text");
        Find<wxTextCtrl>(dialog, 1000)->ChangeValue("First the race,\nthen the chase");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1000), "First the race,\nthen the chase");
        Type(dialog, 1000, "gone");
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.text, u"First the race,\r\nthen the chase");
    EXPECT_EQ(node.Lines().GetCount(), 1);
    EXPECT_EQ(node.Lines().Line(0), u"First the race,\r\nthen the chase");
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_EQ(node.text, u"First the race,\r\nthen the chase");
    EXPECT_EQ(node.BodyColour(false), kOrangeBody);
}

// The near event has the enter event's dialog; the player-car trigger shows it clear and takes nothing from
// it; the character modifier's has no controls. OK answers true in each.
TEST(SharedEventDialogs, NearEventPlayerCarTriggerAndModifyCharacter)
{
    kxEditNearEvent near;
    kxEditPlayerCarTrigger car;
    kxEditModCharacter modify;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        SetCheck(dialog, 1101, true);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        EXPECT_FALSE(Checked(dialog, 1101));
        SetCheck(dialog, 1101, true);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) { Click(dialog, IDOK); });
    user.Then([](wxDialog& dialog) { Click(dialog, IDCANCEL); });
    EXPECT_TRUE(near.EditSettings(nullptr));
    EXPECT_EQ(near.referToTarget, 1);
    EXPECT_EQ(near.Lines().Line(0), u"Refer target = True");
    EXPECT_TRUE(car.EditSettings(nullptr));
    EXPECT_EQ(car.Lines().Line(0), u"");
    EXPECT_TRUE(modify.EditSettings(nullptr));
    EXPECT_FALSE(modify.EditSettings(nullptr));
    EXPECT_EQ(user.captions,
              (std::vector<std::string>{"Enter/Leave Event", "Enter/Leave Event", "Dialog", "Dialog"}));
}
