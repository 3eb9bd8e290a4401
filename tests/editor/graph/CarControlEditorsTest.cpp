/*
 * Checks how the nodes for car control, given items, comparisons and characters read when new,
 * which links they keep and how they take a placement. The link and placement tests put nodes into
 * a document of their own with Place, by palette caption, so the static_cast after it must name
 * the class that belongs to that caption. LinkWithTool or SendPlacement then acts on the node, and
 * the outcome is read from its fields and lines.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GraphFixture.h"
#include "editor/graph/CarControlEditors.h"

TEST(CarControlEditors, NewNodes)
{
    const NewNodeCase cases[] = {
        {u"Control Item", u"", {u"Weapon", u"Start"}, true, {true, true, true, false}, true},
        {u"Give Item", u"", {u"Nothing"}, true, {true, true, false, false}, true},
        {u"Entity Killed Event", u"", {u"Refer killer = False"}, true, {true, false, false, false}, false},
        {u"Compare Trigger", u"Compare Trigger", {u"Operation: ==", u"", u""}, false, {true, true, true, true},
         false},
        {u"Create Character", u"", {u""}, true, {true, false, false, false}, true},
        {u"Create AI Character", u"Create AI Character", {u""}, true, {true, false, false, false}, true},
    };
    for (const NewNodeCase& c : cases)
    {
        ExpectNewNode(c);
    }
}

// An index the editor's lists lack names nothing.
TEST(CarControlEditors, IndicesOutsideTheListsShowNothing)
{
    // These nodes stand in no document: Describe builds the lines from the fields alone, and runs
    // again after each change before a line is read.
    kxEditControlItem control;
    control.item = 4;
    control.value = -1;
    control.Describe();
    EXPECT_EQ(control.Lines().Line(0), u"");
    EXPECT_EQ(control.Lines().Line(1), u"");
    kxEditGiveItem give;
    // Kind 11 names nothing while 10 still names the Rocket, so a bound that is off by one either
    // way fails one of the two checks.
    give.kind = 11;
    give.Describe();
    EXPECT_EQ(give.Lines().Line(0), u"");
    give.kind = 10;
    give.Describe();
    EXPECT_EQ(give.Lines().Line(0), u"Rocket");
}

TEST(CarControlEditors, LinkRules)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    auto* control = static_cast<kxEditControlItem*>(Place(doc, u"Control Item", {0, 0, 150, 60}));
    auto* give = static_cast<kxEditGiveItem*>(Place(doc, u"Give Item", {0, 100, 150, 140}));
    auto* compare = static_cast<kxEditCompareTrigger*>(Place(doc, u"Compare Trigger", {0, 200, 150, 270}));
    kxEditNode* first = Place(doc, u"Create Car", {300, 0, 450, 40});
    kxEditNode* second = Place(doc, u"Create Character", {300, 100, 450, 140});
    // The first node is linked before the second, so a field for many nodes ends with both handles
    // in that order, and a field for one shows which link won.
    for (kxEditNode* node : {first, second})
    {
        LinkWithTool(doc, control, node, kxLinkKind::Subject);
        LinkWithTool(doc, control, node, kxLinkKind::Target);
        LinkWithTool(doc, give, node, kxLinkKind::Subject);
    }
    LinkWithTool(doc, compare, first, kxLinkKind::Subject);
    LinkWithTool(doc, compare, second, kxLinkKind::Target);
    LinkWithTool(doc, compare, first, kxLinkKind::Alternate);
    LinkWithTool(doc, compare, second, kxLinkKind::Normal);
    const std::vector<std::int32_t> both{first->NodeHandle(), second->NodeHandle()};
    EXPECT_EQ(control->sourceNodes, both);
    EXPECT_EQ(control->aimNode, first->NodeHandle());
    EXPECT_EQ(give->targetNodes, both);
    EXPECT_EQ(compare->leftNodes, std::vector<std::int32_t>{first->NodeHandle()});
    EXPECT_EQ(compare->rightNodes, std::vector<std::int32_t>{second->NodeHandle()});
    EXPECT_EQ(compare->elseLinks, std::vector<std::int32_t>{first->NodeHandle()});
    EXPECT_EQ(compare->links, std::vector<std::int32_t>{second->NodeHandle()});
    // The aim holds one node and the loop's second Target link did not replace it, so the first
    // must be removed before another is taken.
    control->RemoveLink(first, kxLinkKind::Target);
    LinkWithTool(doc, control, second, kxLinkKind::Target);
    EXPECT_EQ(control->aimNode, second->NodeHandle());
    // The Target link that was not taken made no beep either.
    EXPECT_EQ(PromptRecorder::beeps, 0);
}

TEST(CarControlEditors, ACharacterIsPlacedWithoutChangingItsLine)
{
    CLinkweaveDoc doc;
    auto* character = static_cast<kxEditCreateCharacter*>(Place(doc, u"Create Character", {0, 0, 150, 40}));
    character->name = u"Boxer";
    character->Describe();
    const Quaternion turned{0.0f, 0.6f, 0.0f, 0.8f};
    SendPlacement(doc, character, Vec3{1.0f, 2.0f, 3.0f}, turned, 1);
    EXPECT_EQ(character->position, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(character->rotation, turned);
    EXPECT_EQ(character->Lines().Line(0), u"Boxer");
}
