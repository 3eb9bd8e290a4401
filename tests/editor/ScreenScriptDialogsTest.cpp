/*
 * Tests the dialogs of the screen and script nodes: image, time scale, script clean-up and script
 * link. Each test types into the fields, accepts, and compares both the stored members and the
 * description lines built from them. The image and link tests then open the dialog again and
 * cancel, to show that the edits are dropped.
 */
#include <gtest/gtest.h>

#include <string>

#include "DialogScript.h"
#include "editor/graph/ScreenScriptEditors.h"

// The colour is shown from 0 to 255 and stored back times the float nearest to 1/255, so 128 shows 128 again.
TEST(ScreenImageDialog, TheColourIsShownFrom0To255)
{
    kxEditScreenImage node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        // The four colour fields, red first and alpha last; a new node shows full strength in
        // each.
        for (const int id : {1103, 1104, 1105, 1106})
        {
            EXPECT_EQ(TextOf(dialog, id), "255") << id;
        }
        EXPECT_EQ(TextOf(dialog, 1112), "kxSprite_Alpha.KXS");
        EXPECT_EQ(TextOf(dialog, 1101), "10000");
        EXPECT_TRUE(Checked(dialog, 1033));
        Type(dialog, 1103, "128");
        Type(dialog, 1106, "0");
        Type(dialog, 1111, "Logo.KXT");
        Type(dialog, 1101, "3");
        SetCheck(dialog, 1033, false);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        // The stored value is about 0.50196, and times 255 that is 128 again, so opening and
        // accepting does not shift the colour.
        EXPECT_EQ(TextOf(dialog, 1103), "128");
        Type(dialog, 1103, "7");
        Type(dialog, 1111, "Other.KXT");
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    // The expected value uses the rounded factor itself: 128 times 0.003921569 is about 0.50196.
    EXPECT_FLOAT_EQ(node.colour.r, 128.0f * 0.003921569f);
    EXPECT_NEAR(node.colour.r, 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(node.colour.g, 255.0f * 0.003921569f);
    EXPECT_EQ(node.colour.a, 0.0f);
    EXPECT_EQ(node.imageName, u"Logo.KXT");
    EXPECT_EQ(node.fadeSound, 0);
    EXPECT_EQ(node.Lines().Line(0), u"Image: Logo.KXT");
    // The wait typed as "3" appears with two decimals in the line.
    EXPECT_EQ(node.Lines().Line(1), u"Wait: 3.00");
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_EQ(node.imageName, u"Logo.KXT");
    EXPECT_FLOAT_EQ(node.colour.r, 128.0f * 0.003921569f);
}

// The dialog shows numbers in their shortest form, while the lines use two decimals: "4" becomes
// "4.00".
TEST(TimeScalarDialog, FieldsInAndOut)
{
    kxEditTimeScalar node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1103), "1");
        EXPECT_EQ(TextOf(dialog, 1100), "0.5");
        Type(dialog, 1103, "0.25");
        Type(dialog, 1101, "4");
        Type(dialog, 1102, "1.5");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_FLOAT_EQ(node.scalar, 0.25f);
    EXPECT_FLOAT_EQ(node.fadeOut, 1.5f);
    EXPECT_EQ(node.Lines().Line(0), u"Scalar = 0.25");
    EXPECT_EQ(node.Lines().Line(1), u"Wait = 4.00");
}

// The clean-up's other flag is not the dialog's and passes through.
TEST(ScriptCleanDialog, TheCheckBoxIsCleanWorld)
{
    kxEditScriptClean node;
    // Set before the dialog opens and checked after OK, to show that accepting leaves it alone.
    node.destroy = 0;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_TRUE(Checked(dialog, 1042));
        SetCheck(dialog, 1042, false);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.cleanWorld, 0);
    EXPECT_EQ(node.destroy, 0);
    EXPECT_EQ(node.Lines().Line(0), u"CleanWorld = False");
}

TEST(ScriptLinkDialog, TheLineIsTheNameAsTyped)
{
    kxEditScriptLink node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1100), "");
        // The leading space and the one inside the name are there to show that the text is stored
        // without trimming.
        Type(dialog, 1100, " Scripts\\Next Mission.kxScript");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        Type(dialog, 1100, "");
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.scriptName, u" Scripts\\Next Mission.kxScript");
    EXPECT_EQ(node.Lines().Line(0), u" Scripts\\Next Mission.kxScript");
    // The field was emptied before Cancel, so an edit written through at once would have blanked
    // the name.
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_EQ(node.Lines().Line(0), u" Scripts\\Next Mission.kxScript");
}
