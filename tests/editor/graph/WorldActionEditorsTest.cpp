/*
 * Checks how the world action nodes start out, which links the damage and model nodes keep, and
 * that a placement reaches the model without touching its text. The link test drives both nodes
 * through the same links, then compares their fields with the handles of the two linked nodes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GraphFixture.h"
#include "editor/graph/WorldActionEditors.h"

TEST(WorldActionEditors, NewNodes)
{
    // Show Model starts with two lines, and the placement test expects the same two afterwards.
    const NewNodeCase cases[] = {
        {u"Hurt Entity", u"", {u"Damage = 0.00"}, true, {true, true, true, true}, true},
        {u"Load Sky", u"", {u""}, true, {true, false, false, false}, false},
        {u"Play Music", u"", {u""}, true, {true, false, false, false}, false},
        {u"Show Model", u"", {u"Models\\Arrow.KXM", u"Collision = False"}, true, {true, true, false, false}, true},
        {u"Spawn Pedestrians", u"", {u"Count = 64"}, true, {true, false, false, false}, false},
        {u"Spawn Traffic", u"", {u"Count = 64"}, true, {true, false, false, false}, false},
    };
    for (const NewNodeCase& c : cases)
    {
        ExpectNewNode(c);
    }
}

// The damage's source is one node (a second Subject link replaces the first), its victims many; an
// Alternate link is offered and adds nothing.
TEST(WorldActionEditors, LinkRules)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    auto* hurt = static_cast<kxEditHurtEntity*>(Place(doc, u"Hurt Entity", {0, 0, 150, 40}));
    auto* model = static_cast<kxEditShowModel*>(Place(doc, u"Show Model", {0, 100, 150, 160}));
    kxEditNode* first = Place(doc, u"Create Car", {300, 0, 450, 40});
    kxEditNode* second = Place(doc, u"Create Pedestrian", {300, 100, 450, 160});
    // The outer loop must run over the nodes: each list then receives first before second, the
    // order that the comparison with both requires. In all, 2 nodes, 3 kinds and 2 sources make 12
    // links.
    for (kxEditNode* node : {first, second})
    {
        for (const kxLinkKind kind : {kxLinkKind::Subject, kxLinkKind::Target, kxLinkKind::Alternate})
        {
            LinkWithTool(doc, hurt, node, kind);
            LinkWithTool(doc, model, node, kind);
        }
    }
    const std::vector<std::int32_t> both{first->NodeHandle(), second->NodeHandle()};
    EXPECT_EQ(hurt->attackerNode, second->NodeHandle());
    EXPECT_EQ(hurt->targetNodes, both);
    EXPECT_TRUE(hurt->LinkHandles(kxLinkKind::Alternate).empty());
    // Three kinds were tried, yet each node is listed once. LinkHandles(Target) is empty, so
    // despite its name targetNodes does not hold the model's Target links.
    EXPECT_EQ(model->targetNodes, both);
    EXPECT_TRUE(model->LinkHandles(kxLinkKind::Target).empty());
    hurt->RemoveLink(second, kxLinkKind::Subject);
    // Handle 0 stands for no attacker; the first node, replaced earlier, does not come back.
    EXPECT_EQ(hurt->attackerNode, 0);
    // Links that add nothing are passed over silently, so none of the 12 beeps.
    EXPECT_EQ(PromptRecorder::beeps, 0);
}

TEST(WorldActionEditors, AModelIsPlacedWithoutChangingItsLines)
{
    CLinkweaveDoc doc;
    auto* model = static_cast<kxEditShowModel*>(Place(doc, u"Show Model", {0, 0, 150, 60}));
    const Quaternion turned{0.0f, 0.6f, 0.0f, 0.8f};
    SendPlacement(doc, model, Vec3{1.0f, 2.0f, 3.0f}, turned, 1);
    EXPECT_EQ(model->offset, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(model->rotation, turned);
    EXPECT_EQ(model->Lines().Line(0), u"Models\\Arrow.KXM");
    EXPECT_EQ(model->Lines().Line(1), u"Collision = False");
}
