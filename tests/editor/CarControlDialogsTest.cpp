/*
 * Runs the settings dialogs of five kinds of graph node with a scripted user in place of a person.
 * A test queues its steps with Then before it calls EditSettings; each call shows one dialog and
 * uses up the next step, which reads the controls, changes them and presses a button. The test
 * then checks the node's fields and the text lines made from them. OK stores the controls and
 * answers true, Cancel answers false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogScript.h"
#include "editor/graph/CarControlEditors.h"

// The indices from the lists; the last-target flag is not the dialog's and passes through.
TEST(ControlAndItemDialogs, IndicesFromTheLists)
{
    kxEditControlItem control;
    control.lastOnly = 1;
    kxEditGiveItem give;
    give.lastOnly = 1;
    // One script serves both nodes: the first step goes to control, the next two to give, so the
    // EditSettings calls below must keep that order.
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(ComboEntries(dialog, 1083), (std::vector<std::string>{"Boost", "Special", "Weapon", "Horn"}));
        EXPECT_EQ(ComboEntries(dialog, 1084), (std::vector<std::string>{"Stop", "Start"}));
        // A new node holds item 2 and value 1, which are zero-based places in the lists: "Weapon"
        // and "Start".
        EXPECT_EQ(ComboSelection(dialog, 1083), 2);
        EXPECT_EQ(ComboSelection(dialog, 1084), 1);
        Pick(dialog, 1083, 3);
        Pick(dialog, 1084, 0);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(ComboEntries(dialog, 1083).size(), 11u);
        EXPECT_EQ(ComboSelection(dialog, 1083), 0);
        Pick(dialog, 1083, 5);
        Click(dialog, IDOK);
    });
    user.Then([](wxDialog& dialog) {
        Pick(dialog, 1083, 1);
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(control.EditSettings(nullptr));
    EXPECT_EQ(control.item, 3);
    EXPECT_EQ(control.value, 0);
    EXPECT_EQ(control.lastOnly, 1);
    EXPECT_EQ(control.Lines().Line(0), u"Horn");
    EXPECT_EQ(control.Lines().Line(1), u"Stop");
    EXPECT_TRUE(give.EditSettings(nullptr));
    EXPECT_EQ(give.kind, 5);
    EXPECT_EQ(give.lastOnly, 1);
    EXPECT_EQ(give.Lines().Line(0), u"Airstrike");
    // The cancelled step picked entry 1, so a kind still at 5 shows that the pick was dropped.
    EXPECT_FALSE(give.EditSettings(nullptr));
    EXPECT_EQ(give.kind, 5);
}

TEST(EntityKilledEventDialog, TwoFlagsAsCheckBoxes)
{
    kxEditEntityKilledEvent node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_FALSE(Checked(dialog, 1110));
        EXPECT_FALSE(Checked(dialog, 1101));
        SetCheck(dialog, 1110, true);
        SetCheck(dialog, 1101, true);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.referKiller, 1);
    EXPECT_EQ(node.fireMode, 1);
    EXPECT_EQ(node.Lines().Line(0), u"Refer killer = True");
}

// Exactly "!=" stores 1; "==" and any other text, blanks around the signs included, store 0.
TEST(CompareTriggerDialog, TheOperationIsItsExactText)
{
    struct Case
    {
        const char* typed;
        std::int32_t operation;
    };
    const Case cases[] = {{"!=", 1}, {"==", 0}, {" !=", 0}, {"!= ", 0}, {"<", 0}};
    for (const Case& c : cases)
    {
        kxEditCompareTrigger node;
        // Starting from 1 makes the cases that expect 0 prove that OK writes the field; from 0
        // they would pass even if nothing were stored.
        node.operation = 1;
        DialogScript user;
        // The step may hold c by reference because it runs inside EditSettings below, within the
        // same pass of the loop.
        user.Then([&c](wxDialog& dialog) {
            EXPECT_EQ(TextOf(dialog, 1081), "!=");
            Type(dialog, 1081, c.typed);
            Click(dialog, IDOK);
        });
        EXPECT_TRUE(node.EditSettings(nullptr));
        EXPECT_EQ(node.operation, c.operation) << c.typed;
        EXPECT_EQ(node.Lines().Line(0), c.operation == 1 ? u"Operation: !=" : u"Operation: ==") << c.typed;
    }
}

TEST(CreateCharacterDialog, NameWeaponAndHealth)
{
    kxEditCreateCharacter node;
    DialogScript user;
    user.Then([](wxDialog& dialog) {
        EXPECT_EQ(ComboEntries(dialog, 1111), (std::vector<std::string>{"None", "Rifle-Sniper", "Rifle-Grenade"}));
        EXPECT_EQ(ComboSelection(dialog, 1111), 0);
        // Control 1100 is only read here; the maximum health checked below comes from 1102.
        EXPECT_EQ(TextOf(dialog, 1100), "150");
        Type(dialog, 1097, "Boxer");
        Pick(dialog, 1111, 2);
        Type(dialog, 1102, "300");
        SetCheck(dialog, 1112, true);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_EQ(node.name, u"Boxer");
    EXPECT_EQ(node.weaponType, 2);
    EXPECT_FLOAT_EQ(node.maxHealth, 300.0f);
    EXPECT_EQ(node.spawn, 1);
    EXPECT_EQ(node.Lines().Line(0), u"Boxer");
}

TEST(CreateCharacterAIDialog, OkChangesNothingButAnswersTrue)
{
    kxEditCreateCharacterAI node;
    DialogScript user;
    // Nothing is typed in either step, so the button alone decides the answer. The script notes
    // one caption for each dialog shown, and the two captions below prove that both came up.
    user.Then([](wxDialog& dialog) { Click(dialog, IDOK); });
    user.Then([](wxDialog& dialog) { Click(dialog, IDCANCEL); });
    EXPECT_TRUE(node.EditSettings(nullptr));
    EXPECT_FALSE(node.EditSettings(nullptr));
    EXPECT_EQ(user.captions, (std::vector<std::string>{"Dialog", "Dialog"}));
}
