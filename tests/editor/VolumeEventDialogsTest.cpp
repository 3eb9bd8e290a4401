/*
 * Runs the volume trigger's and the enter and leave events' dialogs from a script and checks what
 * reaches the nodes. Each Then step handles one dialog, in the order of the EditSettings calls
 * below it, so steps and calls must stay paired. A step reads the controls, edits them and closes
 * the dialog; the checks afterwards read the node's fields, its description lines and the
 * captions.
 */
#include <gtest/gtest.h>

#include <string>

#include "DialogScript.h"
#include "editor/graph/VolumeEventEditors.h"

// The centre, radius and flag in and out; the volume type's radio buttons change nothing; Cancel after
// edits leaves the node as it was.
TEST(VolumeTriggerDialog, FieldsInAndOutAndTheTypePassesThrough)
{
    kxEditVolumeTrigger node;
    node.volumeKind = 2;
    node.centre = Vec3{1.5f, -2.0f, 300.0f};
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1104), "1.5");
        EXPECT_EQ(TextOf(dialog, 1105), "-2");
        EXPECT_EQ(TextOf(dialog, 1106), "300");
        // The radius is not set above, so 10 is a new node's own value.
        EXPECT_EQ(TextOf(dialog, 1107), "10");
        EXPECT_TRUE(Checked(dialog, 1033));
        Find<wxRadioButton>(dialog, 1085)->SetValue(true);
        Type(dialog, 1104, "7");
        // A negative radius is taken as typed, without clamping; the description line then gives
        // it two decimals, -25.50.
        Type(dialog, 1107, "-25.5");
        SetCheck(dialog, 1033, false);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        Type(dialog, 1107, "3");
        SetCheck(dialog, 1033, true);
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.centre, (Vec3{7.0f, -2.0f, 300.0f}));
    EXPECT_FLOAT_EQ(node.radius, -25.5f);
    EXPECT_EQ(node.autoDestroy, 0);
    EXPECT_EQ(node.volumeKind, 2);
    EXPECT_EQ(node.Lines().Line(0), u"Radius: -25.50");
    EXPECT_EQ(node.Lines().Line(1), u"Auto destroy : False");
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_FLOAT_EQ(node.radius, -25.5f);
    EXPECT_EQ(node.autoDestroy, 0);
    EXPECT_EQ(user.captions, (std::vector<std::string>{"Volume Trigger", "Volume Trigger"}));
}

// One node starts at 0 and the other at 1, so the box is seen opening both ways; Cancel keeps the
// 1 although the box was cleared.
TEST(EnterLeaveEventDialog, TheCheckBoxIsTheReferToTargetValue)
{
    kxEditEnterEvent enter;
    kxEditLeaveEvent leave;
    leave.referToTarget = 1;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_FALSE(Checked(dialog, 1101));
        SetCheck(dialog, 1101, true);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        EXPECT_TRUE(Checked(dialog, 1101));
        SetCheck(dialog, 1101, false);
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(enter.EditSettings(nullptr));
    EXPECT_EQ(enter.referToTarget, 1);
    EXPECT_EQ(enter.Lines().Line(0), u"Refer target = True");
    EXPECT_FALSE(leave.EditSettings(nullptr));
    EXPECT_EQ(leave.referToTarget, 1);
    EXPECT_EQ(user.captions, (std::vector<std::string>{"Enter/Leave Event", "Enter/Leave Event"}));
}
