/*
 * Exercises the rush nodes and the node that creates a human driver: their starting state, their
 * answer to a request for settings, and the links they keep. Links are drawn through the document
 * and then read back from the lists that the nodes store.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GraphFixture.h"
#include "editor/graph/RushEditors.h"

TEST(RushEditors, NewNodes)
{
    const NewNodeCase cases[] = {
        {u"Create Rush player", u"", {u"", u""}, true, {true, false, false, false}, true},
        {u"Rush end game", u"", {u"", u""}, true, {true, false, false, false}, true},
        {u"Rush start", u"", {u"", u"", u""}, true, {true, false, true, false}, false},
        {u"Create Human Driver", u"Create Driver Trigger", {u""}, true, {true, true, false, false}, false},
    };
    for (const NewNodeCase& c : cases)
    {
        ExpectNewNode(c);
    }
}

// The rush start has nothing to set and says nothing; the human driver's node says it has no settings.
TEST(RushEditors, SettingsOfTheNodesWithoutADialog)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    EXPECT_FALSE(Place(doc, u"Rush start", {0, 0, 150, 70})->EditSettings(nullptr));
    EXPECT_TRUE(PromptRecorder::Boxes().empty());
    EXPECT_FALSE(Place(doc, u"Create Human Driver", {0, 100, 150, 140})->EditSettings(nullptr));
    // Both nodes return false, so only the recorded message box tells them apart. The count must
    // hold before the first box is read.
    ASSERT_EQ(PromptRecorder::Boxes().size(), 1u);
    EXPECT_EQ(PromptRecorder::Boxes()[0].text, u"No settings available for this object.");
}

TEST(RushEditors, LinkRules)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    auto* start = static_cast<kxEditRushStart*>(Place(doc, u"Rush start", {0, 0, 150, 70}));
    auto* driver = static_cast<kxEditCreateDriverTrigger*>(Place(doc, u"Create Human Driver", {0, 100, 150, 140}));
    kxEditNode* first = Place(doc, u"Create Car", {300, 0, 450, 40});
    kxEditNode* second = Place(doc, u"Create Character", {300, 100, 450, 140});
    for (kxEditNode* node : {first, second})
    {
        // Every kind is tried with both sources on both nodes, yet each list below must hold each
        // source just once, so the kinds a node doesn't take have to leave no trace.
        for (const kxLinkKind kind : {kxLinkKind::Subject, kxLinkKind::Target, kxLinkKind::Alternate})
        {
            LinkWithTool(doc, start, node, kind);
            LinkWithTool(doc, driver, node, kind);
        }
    }
    const std::vector<std::int32_t> both{first->NodeHandle(), second->NodeHandle()};
    EXPECT_EQ(start->carSources, both);
    EXPECT_EQ(driver->sources, both);
    EXPECT_TRUE(start->LinkHandles(kxLinkKind::Subject).empty());
    EXPECT_TRUE(driver->LinkHandles(kxLinkKind::Target).empty());
    // The driver's sources are its Subject links, so removing one under that kind takes it out of
    // the list and leaves the other.
    driver->RemoveLink(first, kxLinkKind::Subject);
    EXPECT_EQ(driver->sources, std::vector<std::int32_t>{second->NodeHandle()});
    // Links that were not kept were turned down without a beep.
    EXPECT_EQ(PromptRecorder::beeps, 0);
}
