#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogScript.h"
#include "editor/graph/GameModeEditors.h"

TEST(MPActionDialog, TheActionFromTheListAndItsValue)
{
    kxEditMPAction node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(ComboEntries(dialog, 1033), (std::vector<std::string>{"Add score", "Del score", "Add death",
                                                                       "Del death", "Add kill", "Del kill",
                                                                       "End game"}));
        EXPECT_EQ(ComboSelection(dialog, 1033), 0);
        EXPECT_EQ(TextOf(dialog, 1101), "1");
        Pick(dialog, 1033, 6);
        Type(dialog, 1101, "-3");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(ComboSelection(dialog, 1033), 6);
        Pick(dialog, 1033, 2);
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.action, 6);
    EXPECT_EQ(node.value, -3);
    EXPECT_EQ(node.Lines().Line(0), u"End game");
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_EQ(node.action, 6);
}

TEST(MPCreateCarDialog, OnlyTheVelocitysThirdComponentIsShown)
{
    kxEditMPCreateCar node;
    node.velocity = Vec3{3.0f, 4.0f, 5.0f};
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1097), "5");
        EXPECT_EQ(TextOf(dialog, 1100), "1000");
        EXPECT_EQ(TextOf(dialog, 1104), "0.5");
        SetCheck(dialog, 1039, true);
        SetCheck(dialog, 1036, true);
        Type(dialog, 1103, "Racer");
        Type(dialog, 1102, "800");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.velocity, (Vec3{0.0f, 0.0f, 5.0f}));
    EXPECT_EQ(node.randomLocations, 1);
    EXPECT_EQ(node.hornOn, 1);
    EXPECT_EQ(node.lightsOn, 0);
    EXPECT_EQ(node.driverModel, u"Racer");
    EXPECT_FLOAT_EQ(node.maxHealth, 800.0f);
    EXPECT_EQ(node.Lines().Line(0), u"RandomLocations = True");
}

// The cache's dialog has nothing to change; OK still answers true so that the view redraws.
TEST(EntityCacheDialog, OkChangesNothingButAnswersTrue)
{
    kxEditEntityCache node;
    DialogScript user;
    user.Then([](wxDialog& dialog) { Click(dialog, IDOK); });
    user.Then([](wxDialog& dialog) { Click(dialog, IDCANCEL); });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_EQ(user.captions, (std::vector<std::string>{"Dialog", "Dialog"}));
    EXPECT_EQ(node.BodyColour(false), kBlueBody);
}

// Names are stored as typed, an empty one included.
TEST(NamedNodeDialogs, ScriptParameterAndBossKindAsTyped)
{
    kxEditScriptParameter parameter;
    parameter.parameterName = u"Player 1";
    kxEditSpawnBoss boss;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1097), "Player 1");
        Type(dialog, 1097, "");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1097), "Chopper");
        Type(dialog, 1097, "tank ?");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(parameter.EditSettings(nullptr));
    EXPECT_EQ(parameter.parameterName, u"");
    EXPECT_EQ(parameter.Lines().Line(0), u"");
    EXPECT_TRUE(boss.EditSettings(nullptr));
    EXPECT_EQ(boss.kind, u"tank ?");
    EXPECT_EQ(boss.Lines().Line(0), u"tank ?");
    EXPECT_EQ(user.captions, (std::vector<std::string>{"Script Parameter", "Dialog"}));
}

TEST(CheckpointDialog, FilesFlagsAndTime)
{
    kxEditCheckpoint node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1101), "Checkpoint.KXM");
        EXPECT_EQ(TextOf(dialog, 1103), "Checkpoint.WAV");
        EXPECT_EQ(TextOf(dialog, 1102), "Checkpoint.KXT");
        EXPECT_EQ(TextOf(dialog, 1120), "20");
        Type(dialog, 1103, "Ding.WAV");
        Type(dialog, 1120, "12.5");
        SetCheck(dialog, 1034, true);
        SetCheck(dialog, 1035, true);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.soundName, u"Ding.WAV");
    EXPECT_FLOAT_EQ(node.timeBonus, 12.5f);
    EXPECT_EQ(node.hidden, 1);
    EXPECT_EQ(node.silent, 1);
    EXPECT_EQ(node.alwaysVisible, 0);
    EXPECT_EQ(node.Lines().Line(0), u"Time = 12.50");
    EXPECT_EQ(node.Lines().Line(1), u"Hidden = True");
}

TEST(FinishDialog, TheLapCountAndNoLines)
{
    kxEditFinish node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1119), "1");
        Type(dialog, 1119, "3");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.lapCount, 3);
    EXPECT_EQ(node.Lines().Line(0), u"");
    EXPECT_EQ(node.Lines().Line(1), u"");
}
