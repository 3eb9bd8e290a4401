/*
 * Checks that the dialogs for creating cars, AI drivers, cameras and sounds turn node fields into
 * control text and back. Each test queues its user steps first, then calls EditSettings once for
 * every step; a later step on the same node sees what an earlier OK stored, and a last cancelled
 * one must leave the node alone. The car dialog also needs a file source with a "Vehicles" folder,
 * which its fixture sets up, as its list of types is read from there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "editor/graph/CreationEditors.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/Maths.h"
#include "platform/core/CodePage.h"
#include "support/TempDir.h"

// The car types are the ".KXC" files of "Vehicles", sorted, without extension.
class CreateCarDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The files are empty because only their names count here. The mixed case tests the
        // sorting: "coupe" must come before "Police", while a plain comparison of character codes
        // would put it last.
        for (const char* car : {"Taxi", "coupe", "Police"})
        {
            dir.Write(std::string("Vehicles/") + car + ".KXC", "");
        }
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(dir.Path())));
    }
    // The sources are shared by the whole process; one left behind would point later tests at this
    // test's temporary folder.
    void TearDown() override { kxFileSystem::RemoveAllSources(); }

    TempDir dir;
};

TEST_F(CreateCarDialogTest, TypeVelocityAndColourConvert)
{
    kxEditCreateCarTrigger node;
    // Three different parts show which one the dialog edits: it displays only z, as "5", and OK
    // stores the typed 20 as (0, 0, 20), so x and y are set to zero.
    node.velocity = Vec3{3.0f, 4.0f, 5.0f};
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(ComboEntries(dialog, 1099), (std::vector<std::string>{"coupe", "Police", "Taxi"}));
        // An empty type begins every name: the first is selected.
        EXPECT_EQ(ComboSelection(dialog, 1099), 0);
        EXPECT_EQ(TextOf(dialog, 1097), "5");
        // Colours are counted from 1 in the dialog and from 0 in the node: the typed 3 is stored
        // as 2 and shown as 3 again next time.
        EXPECT_EQ(TextOf(dialog, 1137), "1");
        EXPECT_EQ(TextOf(dialog, 1100), "1000");
        EXPECT_EQ(TextOf(dialog, 1104), "0.5");
        EXPECT_EQ(TextOf(dialog, 1139), "1");
        Pick(dialog, 1099, 1);
        Type(dialog, 1097, "20");
        Type(dialog, 1137, "3");
        Type(dialog, 1102, "1500");
        Type(dialog, 1103, "Thug");
        SetCheck(dialog, 1038, true);
        SetCheck(dialog, 1039, true);
        Click(dialog, IDOK);
    });
    // The stored type is selected again; a type the folder lacks is shown as text and kept.
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(ComboSelection(dialog, 1099), 1);
        EXPECT_EQ(TextOf(dialog, 1137), "3");
        TypeInCombo(dialog, 1099, "Ghost");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        // No list entry matches "Ghost", so the selection is -1 and the name survives only as the
        // combo box's text.
        EXPECT_EQ(ComboSelection(dialog, 1099), -1);
        EXPECT_EQ(ComboText(dialog, 1099), "Ghost");
        Type(dialog, 1137, "9");
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.typeName, u"Police");
    EXPECT_EQ(node.Lines().Line(0), u"Type: Police");
    EXPECT_EQ(node.velocity, (Vec3{0.0f, 0.0f, 20.0f}));
    EXPECT_EQ(node.colour, 2);
    EXPECT_FLOAT_EQ(node.maxHealth, 1500.0f);
    EXPECT_EQ(node.driverModel, u"Thug");
    EXPECT_EQ(node.hornOn, 0);
    EXPECT_EQ(node.lightsOn, 1);
    EXPECT_EQ(node.allowSpot, 1);
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.Lines().Line(0), u"Type: Ghost");
    EXPECT_FALSE(node.EditSettings(nullptr));
    // The cancelled 9 would have been stored as 8.
    EXPECT_EQ(node.colour, 2);
    EXPECT_EQ(user.captions.size(), 3u);
}

TEST(CreateAIDriverDialog, FieldsInAndOut)
{
    kxEditCreateAIDriverTrigger node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_TRUE(Checked(dialog, 1040));
        EXPECT_TRUE(Checked(dialog, 1041));
        EXPECT_FALSE(Checked(dialog, 1042));
        // A million is shown in short form, and this step leaves it untouched. OK still reads the
        // text back, so the exponent has to be understood for maxVelocity to stay 1000000 below.
        EXPECT_EQ(TextOf(dialog, 1102), "1e+06");
        SetCheck(dialog, 1035, true);
        SetCheck(dialog, 1037, true);
        SetCheck(dialog, 1041, false);
        Type(dialog, 1101, "Node7");
        Type(dialog, 1100, "3");
        Type(dialog, 1103, "2.5");
        Type(dialog, 1104, "0.75");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        SetCheck(dialog, 1033, true);
        Type(dialog, 1100, "9");
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.followPath, 1);
    EXPECT_EQ(node.respawnNearTarget, 1);
    EXPECT_EQ(node.allowBoostControl, 0);
    EXPECT_EQ(node.allowWeaponControl, 1);
    EXPECT_EQ(node.firstPathNode, u"Node7");
    EXPECT_EQ(node.weaponLevel, 3);
    EXPECT_FLOAT_EQ(node.maxVelocity, 1000000.0f);
    EXPECT_FLOAT_EQ(node.maxAcceleration, 2.5f);
    EXPECT_FLOAT_EQ(node.priority, 0.75f);
    EXPECT_EQ(node.Lines().Line(0), u"Random spawn: False");
    EXPECT_EQ(node.Lines().Line(1), u"Random respawn: True");
    EXPECT_EQ(node.Lines().Line(2), u"Follow path: True");
    EXPECT_FALSE(node.EditSettings(nullptr));
    // The cancelled step ticked a box and typed 9; the node keeps the 3 from the first OK.
    EXPECT_EQ(node.spawnNearTarget, 0);
    EXPECT_EQ(node.weaponLevel, 3);
}

// Fields of view in degrees; the blend switches in two columns, eased in then eased out.
TEST(CreateCameraDialog, DegreesAndTheBlendColumns)
{
    kxEditCreateCameraTrigger node;
    // One switch starts on, so that the step can also test clearing a box: 1036 is found ticked
    // and is unticked.
    node.positionEaseOut = 1;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1101), "13");
        EXPECT_EQ(TextOf(dialog, 1106), "75");
        EXPECT_EQ(TextOf(dialog, 1108), "75");
        EXPECT_EQ(TextOf(dialog, 1114), "0.2");
        EXPECT_TRUE(Checked(dialog, 1036));
        EXPECT_FALSE(Checked(dialog, 1033));
        Type(dialog, 1101, "9");
        Type(dialog, 1106, "90");
        Type(dialog, 1113, "0.5");
        Type(dialog, 1110, "2");
        SetCheck(dialog, 1039, true);
        SetCheck(dialog, 1036, false);
        SetCheck(dialog, 1038, true);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        // The node holds radians, so the typed 90 was stored as half of pi and must come back as a
        // clean "90".
        EXPECT_EQ(TextOf(dialog, 1106), "90");
        Type(dialog, 1106, "10");
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.mode, 9);
    EXPECT_EQ(node.Lines().Line(0), u"Mode: 9");
    EXPECT_NEAR(node.startFov, kPi / 2.0f, 1e-6f);
    // The user never touched this one, yet OK converts it too: 75 degrees is about 1.308997
    // radians. The trip through text and back is why a small tolerance is allowed.
    EXPECT_NEAR(node.endFov, 1.3089970f, 1e-6f);
    EXPECT_FLOAT_EQ(node.endBlur, 0.5f);
    EXPECT_FLOAT_EQ(node.blurTime, 2.0f);
    EXPECT_EQ(node.blurEaseIn, 1);
    EXPECT_EQ(node.positionEaseOut, 0);
    EXPECT_EQ(node.fovEaseOut, 1);
    // One sum covers the five switches that must stay off; with the three checked above, that is
    // all eight.
    EXPECT_EQ(node.positionEaseIn + node.rotationEaseIn + node.fovEaseIn + node.rotationEaseOut + node.blurEaseOut, 0);
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_NEAR(node.startFov, kPi / 2.0f, 1e-6f);
}

TEST(CreateSoundDialog, FieldsInAndOut)
{
    kxEditCreateSound node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1102), "100");
        EXPECT_EQ(TextOf(dialog, 1103), "1000");
        Type(dialog, 1101, "Siren.WAV");
        SetCheck(dialog, 1042, true);
        Type(dialog, 1104, "1");
        // A negative part shows that the sign survives the reading of the offset.
        Type(dialog, 1105, "-2");
        Type(dialog, 1106, "3.5");
        Type(dialog, 1102, "50");
        SetCheck(dialog, 1044, true);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        SetCheck(dialog, 1043, true);
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.soundName, u"Siren.WAV");
    EXPECT_EQ(node.spatial, 1);
    EXPECT_EQ(node.offset, (Vec3{1.0f, -2.0f, 3.5f}));
    EXPECT_FLOAT_EQ(node.minDistance, 50.0f);
    EXPECT_EQ(node.useEffectsVolume, 1);
    EXPECT_EQ(node.Lines().Line(0), u"Siren.WAV");
    EXPECT_EQ(node.Lines().Line(1), u"Spatial = True");
    EXPECT_FALSE(node.EditSettings(nullptr));
    // The tick made before Cancel reaches neither the field nor the line of text built from it.
    EXPECT_EQ(node.looped, 0);
    EXPECT_EQ(node.Lines().Line(2), u"Looped = False");
}
