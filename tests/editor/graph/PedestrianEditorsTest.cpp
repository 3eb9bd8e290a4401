/*
 * Exercises the nodes that create a pedestrian and modify one: how they start out, how a mode
 * number becomes text, which links they accept and how a placement is stored. The link and
 * placement tests go through a document, as the designer's actions do, and then read the node's
 * own fields. The mode test works on bare nodes and calls Describe after each change, because the
 * lines shown are made from the fields by that call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "GraphFixture.h"
#include "editor/graph/PedestrianEditors.h"

TEST(PedestrianEditors, NewNodes)
{
    const NewNodeCase cases[] = {
        {u"Create Pedestrian", u"", {u"Type: ", u"Mode: Idle"}, true, {true, false, true, false}, false},
        {u"Modify Ped", u"", {u"Mode: Idle"}, true, {true, true, true, true}, true},
    };
    for (const NewNodeCase& c : cases)
    {
        ExpectNewNode(c);
    }
}

// The mode names are made once, by whichever editor comes first; a mode they lack names nothing.
TEST(PedestrianEditors, ModeNames)
{
    kxEditModifyPed modify;
    kxEditCreatePed create;
    ASSERT_EQ(PedestrianModeNames.size(), 11u);
    EXPECT_EQ(PedestrianModeNames[4], u"Stand Fire");
    EXPECT_EQ(PedestrianModeNames[10], u"AI Terrorist 1");
    // With eleven names the valid modes are 0 to 10, so these are the nearest values outside
    // either end. The label must stay, with nothing after it.
    for (const std::int32_t mode : {-1, 11})
    {
        create.mode = mode;
        create.Describe();
        EXPECT_EQ(create.Lines().Line(1), u"Mode: ") << mode;
    }
    modify.mode = 9;
    modify.Describe();
    EXPECT_EQ(modify.Lines().Line(0), u"Mode: Pray");
}

TEST(PedestrianEditors, LinkRules)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    auto* create = static_cast<kxEditCreatePed*>(Place(doc, u"Create Pedestrian", {0, 0, 150, 60}));
    auto* modify = static_cast<kxEditModifyPed*>(Place(doc, u"Modify Ped", {0, 100, 150, 140}));
    kxEditNode* first = Place(doc, u"Create Pedestrian", {300, 0, 450, 60});
    kxEditNode* second = Place(doc, u"Create Trigger Target", {300, 100, 450, 140});
    kxEditNode* enter = Place(doc, u"Enter Event", {300, 200, 450, 240});
    for (kxEditNode* node : {first, second})
    {
        LinkWithTool(doc, create, node, kxLinkKind::Target);
        LinkWithTool(doc, modify, node, kxLinkKind::Subject);
        LinkWithTool(doc, modify, node, kxLinkKind::Alternate);
    }
    // Only one target fits: the second node was offered while the first was held, and the first
    // stayed. It must be removed before another can take its place.
    EXPECT_EQ(create->targetNode, first->NodeHandle());
    EXPECT_FALSE(create->HasLinks(kxLinkKind::Target));
    create->RemoveLink(first, kxLinkKind::Target);
    LinkWithTool(doc, create, second, kxLinkKind::Target);
    EXPECT_EQ(create->targetNode, second->NodeHandle());
    // Subject links, by contrast, collect in a list, in the order they were drawn.
    EXPECT_EQ(modify->pedNodes, (std::vector<std::int32_t>{first->NodeHandle(), second->NodeHandle()}));
    EXPECT_TRUE(modify->LinkHandles(kxLinkKind::Alternate).empty());
    // A modifier links to any node, events included.
    LinkWithTool(doc, modify, enter, kxLinkKind::Normal);
    EXPECT_EQ(modify->links, std::vector<std::int32_t>{enter->NodeHandle()});
    EXPECT_EQ(PromptRecorder::beeps, 0);
}

// The pedestrian faces away from the placement: its rotation is the sent one turned by pi about the up axis.
TEST(PedestrianEditors, APlacedPedestrianIsTurned)
{
    CLinkweaveDoc doc;
    auto* create = static_cast<kxEditCreatePed*>(Place(doc, u"Create Pedestrian", {0, 0, 150, 60}));
    SendPlacement(doc, create, Vec3{1.0f, 2.0f, 3.0f}, Quaternion{0.0f, 0.0f, 0.0f, 1.0f}, 1);
    EXPECT_EQ(create->position, (Vec3{1.0f, 2.0f, 3.0f}));
    // No rotation, (0, 0, 0, 1), turned by pi about y gives (0, sin(pi/2), 0, cos(pi/2)), which is
    // (0, 1, 0, 0). The tolerance is needed because pi isn't exact in floating point.
    EXPECT_NEAR(create->rotation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(create->rotation.y, 1.0f, 1e-6f);
    EXPECT_NEAR(create->rotation.z, 0.0f, 1e-6f);
    EXPECT_NEAR(create->rotation.w, 0.0f, 1e-6f);
    EXPECT_EQ(create->Lines().Line(1), u"Mode: Idle");
}
