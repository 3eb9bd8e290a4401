#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogScript.h"
#include "editor/graph/DestructionHudEditors.h"

// The colour shows 255 for 1.0 and stores an entry times the float nearest to 1/255, unlimited.
TEST(HUDLinkDialog, ListsColourAndImage)
{
    kxEditHUDLink node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(ComboEntries(dialog, 1033),
                  (std::vector<std::string>{"Space 1", "Space 2", "Map", "Weapon", "Arrow"}));
        EXPECT_EQ(ComboEntries(dialog, 1101), (std::vector<std::string>{"Increment", "Decrement", "Inc/Max"}));
        EXPECT_EQ(ComboSelection(dialog, 1033), 2);
        EXPECT_EQ(ComboSelection(dialog, 1101), 0);
        for (const int id : {1103, 1104, 1105, 1106})
        {
            EXPECT_EQ(TextOf(dialog, id), "255") << id;
        }
        Pick(dialog, 1033, 4);
        Pick(dialog, 1101, 2);
        Type(dialog, 1103, "128");
        Type(dialog, 1105, "510");
        Type(dialog, 1106, "-255");
        Type(dialog, 1111, "Coin.KXT");
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(TextOf(dialog, 1103), "128");
        Pick(dialog, 1033, 0);
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.mode, 4);
    EXPECT_EQ(node.textKind, 2);
    EXPECT_FLOAT_EQ(node.colour.r, 128.0f * 0.003921569f);
    EXPECT_FLOAT_EQ(node.colour.b, 510.0f * 0.003921569f);
    EXPECT_FLOAT_EQ(node.colour.a, -255.0f * 0.003921569f);
    EXPECT_EQ(node.Lines().Line(0), u"Coin.KXT");
    EXPECT_EQ(node.Lines().Line(1), u"Arrow");
    EXPECT_EQ(node.Lines().Line(2), u"Inc/Max");
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_EQ(node.mode, 4);
}

TEST(FlagDialogs, DestroyAIDriverEndGameAndTextMessage)
{
    kxEditDestroyAIDriver destroy;
    kxEditEndGame end;
    kxEditCreateTextMessage text;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_FALSE(Checked(dialog, 1033));
        SetCheck(dialog, 1033, true);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        EXPECT_FALSE(Checked(dialog, 1033));
        EXPECT_FALSE(Checked(dialog, 1034));
        SetCheck(dialog, 1034, true);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        EXPECT_TRUE(Checked(dialog, 1033));
        Type(dialog, 1100, "Phone");
        Type(dialog, 1101, "60012");
        SetCheck(dialog, 1033, false);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(destroy.EditSettings(nullptr));
    EXPECT_EQ(destroy.keepCar, 1);
    EXPECT_EQ(destroy.Lines().Line(0), u"Keep Car : True");
    EXPECT_TRUE(end.EditSettings(nullptr));
    EXPECT_EQ(end.silent, 0);
    EXPECT_EQ(end.success, 1);
    EXPECT_EQ(end.Lines().Line(1), u"Success : True");
    EXPECT_TRUE(text.EditSettings(nullptr));
    EXPECT_EQ(text.icon, u"Phone");
    EXPECT_EQ(text.key, 60012);
    EXPECT_EQ(text.absolute, 0);
    EXPECT_EQ(text.Lines().Line(0), u"Icon: Phone");
    EXPECT_EQ(text.Lines().Line(1), u"Key: 60012");
    EXPECT_EQ(text.Lines().Line(2), u"Absolute: False");
    EXPECT_EQ(user.captions, (std::vector<std::string>{"Dialog", "Dialog", "Create Text Message"}));
}
