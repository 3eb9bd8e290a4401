/*
 * Checks the dialogs of the nodes that act on the world: damage, music, sky, model and the two
 * spawners. A scripted step works the controls while EditSettings runs, and its OK writes them to
 * the node and renews the description lines. Where a script holds two steps, they meet the dialogs
 * in the order of the EditSettings calls. Control ids belong to their dialog: 1033 is a list, a
 * check box or an edit depending on which one is open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogScript.h"
#include "editor/graph/WorldActionEditors.h"

TEST(HurtEntityDialog, DamageAndKind)
{
    kxEditHurtEntity node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(ComboEntries(dialog, 1033), (std::vector<std::string>{"Fire", "Explosion", "Bullet", "Hit"}));
        // A new node opens on the last entry, Hit; picking index 0 below therefore shows that the
        // choice is really stored.
        EXPECT_EQ(ComboSelection(dialog, 1033), 3);
        EXPECT_EQ(TextOf(dialog, 1100), "0");
        Pick(dialog, 1033, 0);
        Type(dialog, 1100, "12.345");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.damageKind, 0);
    EXPECT_FLOAT_EQ(node.amount, 12.345f);
    // The field keeps 12.345 as typed, and only the line is rounded to two decimals.
    EXPECT_EQ(node.Lines().Line(0), u"Damage = 12.35");
}

// Only the track's name is stored: the volume and the immediate stop are shown greyed, the volume through
// the trackbar's conversion.
TEST(PlayMusicDialog, TheNameAndTheGreyedVolume)
{
    struct Case
    {
        float level;
        const char* shown;
        int position;
        float stored;
    };
    // The slider holds whole hundredths from 0.257 cut down to 25, not rounded to 26, and 1.5 held
    // at its top of 100. OK writes the level back from that position even though the slider is
    // greyed, so 0.257 becomes 0.25 and 1.5 becomes 1.
    const Case cases[] = {{1.0f, "1", 100, 1.0f}, {0.257f, "0.257", 25, 0.25f}, {1.5f, "1.5", 100, 1.0f}};
    for (const Case& c : cases)
    {
        // A fresh node and script for each case, so no level or name carries over from the one
        // before.
        kxEditPlayMusic node;
        node.level = c.level;
        DialogScript user;
        user.Then([&c](wxDialog& dialog) {
            auto* slider = Find<wxSlider>(dialog, 1113);
            EXPECT_EQ(slider->GetValue(), c.position) << c.shown;
            EXPECT_FALSE(slider->IsEnabled());
            EXPECT_FALSE(Find<wxCheckBox>(dialog, 1033)->IsEnabled());
            EXPECT_FALSE(Checked(dialog, 1033));
            Type(dialog, 1097, "Chase.OGG");
            Click(dialog, IDOK);
        });
        EXPECT_TRUE(node.EditSettings(nullptr));
        EXPECT_EQ(node.fileName, u"Chase.OGG");
        EXPECT_FLOAT_EQ(node.level, c.stored) << c.shown;
        EXPECT_EQ(node.releaseAtOnce, 0);
        EXPECT_EQ(node.Lines().Line(0), u"Chase.OGG");
    }
}

// The sky step comes first because sky.EditSettings is called first; swapping the calls would hand
// each dialog the other's step.
TEST(NameDialogs, SkyAndModel)
{
    kxEditLoadSky sky;
    kxEditShowModel model;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        Type(dialog, 1097, "Night");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1100), "Models\\Arrow.KXM");
        Type(dialog, 1100, "Models\\Flag.KXM");
        SetCheck(dialog, 1033, true);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(sky.EditSettings(nullptr));
    EXPECT_EQ(sky.skyName, u"Night");
    EXPECT_EQ(sky.Lines().Line(0), u"Night");
    EXPECT_TRUE(model.EditSettings(nullptr));
    EXPECT_EQ(model.modelName, u"Models\\Flag.KXM");
    EXPECT_EQ(model.collision, 1);
    EXPECT_EQ(model.Lines().Line(1), u"Collision = True");
    EXPECT_EQ(user.captions, (std::vector<std::string>{"Load Sky", "Show Model"}));
}

// Both spawners share the dialog; the line shows the count just entered.
TEST(SpawnTrafficDialog, BothSpawners)
{
    kxEditSpawnPedestrians pedestrians;
    kxEditSpawnTraffic traffic;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1100), "3000");
        EXPECT_EQ(TextOf(dialog, 1102), "3500");
        EXPECT_TRUE(Checked(dialog, 1034));
        EXPECT_TRUE(Checked(dialog, 1036));
        Type(dialog, 1103, "12");
        // Here 1033 is a text edit, and its number lands in spareValue.
        Type(dialog, 1033, "2");
        SetCheck(dialog, 1036, false);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        // The inner radius opens at 1500 for traffic against 3000 for pedestrians: the dialog is
        // shared, the starting values are each node's own.
        EXPECT_EQ(TextOf(dialog, 1100), "1500");
        Type(dialog, 1101, "800");
        Type(dialog, 1103, "200");
        SetCheck(dialog, 1034, false);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(pedestrians.EditSettings(nullptr));
    EXPECT_EQ(pedestrians.count, 12);
    EXPECT_EQ(pedestrians.spareValue, 2);
    EXPECT_EQ(pedestrians.spareFlag, 0);
    EXPECT_EQ(pedestrians.Lines().Line(0), u"Count = 12");
    EXPECT_TRUE(traffic.EditSettings(nullptr));
    EXPECT_FLOAT_EQ(traffic.innerRadius, 800.0f);
    EXPECT_EQ(traffic.fillAtStart, 0);
    EXPECT_EQ(traffic.Lines().Line(0), u"Count = 200");
    EXPECT_EQ(user.captions, (std::vector<std::string>{"Spawn Traffic", "Spawn Traffic"}));
}
