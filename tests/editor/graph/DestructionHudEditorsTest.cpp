/*
 * Checks the nodes that destroy things, end the game or draw on the HUD: their look when new, the
 * message from those without settings, and the links a HUD link keeps. Message boxes go to
 * PromptRecorder, where the test reads them back instead of a user.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GraphFixture.h"
#include "editor/graph/DestructionHudEditors.h"

TEST(DestructionHudEditors, NewNodes)
{
    // The second string cannot be derived from the caption: Destroy AI Driver goes with "Destroy
    // AIDriver", and End Game with "End Game Message".
    const NewNodeCase cases[] = {
        {u"Destroy AI Driver", u"Destroy AIDriver", {u"Keep Car : False"}, true, {true, false, false, false}, false},
        {u"Destroy Entity", u"Destroy Entity", {u""}, true, {true, false, false, false}, true},
        {u"Destroy Sound", u"Destroy Sound", {u""}, true, {true, false, false, false}, false},
        {u"End Game", u"End Game Message", {u"Silent : False", u"Success : False"}, true,
         {true, false, false, false}, false},
        {u"Cutscene Bars", u"Cutscene Bars", {u""}, true, {true, false, false, false}, true},
        {u"Create Text Message", u"", {u"Icon: ", u"Key: 0", u"Absolute: True"}, true, {true, false, false, false},
         false},
        {u"HUD Link", u"", {u"", u"Map", u"Increment"}, true, {true, true, false, false}, false},
    };
    for (const NewNodeCase& c : cases)
    {
        ExpectNewNode(c);
    }
}

TEST(DestructionHudEditors, NodesWithoutSettingsSaySo)
{
    PromptRecorder prompts;
    for (const char16_t* caption : {u"Destroy Entity", u"Destroy Sound", u"Cutscene Bars"})
    {
        // Drops the box of the previous caption, which would otherwise break the count of one
        // below.
        PromptRecorder::Clear();
        CLinkweaveDoc doc;
        kxEditNode* node = Place(doc, caption, {0, 0, 150, 40});
        EXPECT_FALSE(node->EditSettings(nullptr));
        // Stops the test here if no box came, since the next line reads the first one.
        ASSERT_EQ(PromptRecorder::Boxes().size(), 1u);
        EXPECT_EQ(PromptRecorder::Boxes()[0].text, u"No settings available for this object.");
    }
}

TEST(DestructionHudEditors, AHudLinkTakesManySubjects)
{
    CLinkweaveDoc doc;
    auto* hud = static_cast<kxEditHUDLink*>(Place(doc, u"HUD Link", {0, 0, 150, 70}));
    kxEditNode* first = Place(doc, u"Create Car", {300, 0, 450, 40});
    kxEditNode* second = Place(doc, u"Checkpoint", {300, 100, 450, 160});
    for (kxEditNode* node : {first, second})
    {
        LinkWithTool(doc, hud, node, kxLinkKind::Subject);
        LinkWithTool(doc, hud, node, kxLinkKind::Target);
    }
    // Despite its name, targetNodes holds the Subject links, here to nodes of two different
    // classes; the Target links drawn in the same loop are not stored.
    EXPECT_EQ(hud->targetNodes, (std::vector<std::int32_t>{first->NodeHandle(), second->NodeHandle()}));
    EXPECT_TRUE(hud->LinkHandles(kxLinkKind::Target).empty());
}
