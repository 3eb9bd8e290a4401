/*
 * Builds documents holding game-mode nodes and checks three things about them: what a new node
 * shows and offers, which field a link of a given kind ends up in, and that a placement message
 * moves a node without touching its text. Nodes come from the palette by caption and links go
 * through the selection's link tool, so palette, document and selection are exercised together
 * with the node classes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GraphFixture.h"
#include "editor/graph/GameModeEditors.h"

TEST(GameModeEditors, NewNodes)
{
    // The four flags stand for Normal, Subject, Target and Alternate in that order: Checkpoint's
    // {true, false, false, true} offers Normal and Alternate links and no others.
    const NewNodeCase cases[] = {
        {u"MP Action", u"", {u"Add score"}, true, {true, true, true, false}, true},
        {u"MP Create Car", u"", {u"RandomLocations = False"}, true, {true, true, false, false}, false},
        {u"MP Score Menu", u"", {u""}, true, {true, true, false, false}, false},
        {u"Entity Cache", u"", {u"", u""}, true, {true, false, false, false}, true},
        {u"Script Parameter", u"", {u""}, true, {true, false, false, false}, false},
        {u"Checkpoint", u"", {u"Time = 20.00", u"Hidden = False"}, true, {true, false, false, true}, true},
        {u"Finish", u"", {u"", u""}, true, {true, true, true, true}, true},
        {u"Spawn Boss", u"", {u"Chopper"}, true, {true, true, true, false}, false},
    };
    for (const NewNodeCase& c : cases)
    {
        // A fatal assertion in the helper leaves only the helper, so the remaining cases still
        // run.
        ExpectNewNode(c);
    }
}

// The action's target and the boss's subject are single handles: the action refuses a second target until
// the first is removed, the boss's second subject replaces the first. Lists take many.
TEST(GameModeEditors, LinkRules)
{
    // Constructing the recorder zeroes the static beep count, which the last check of this test
    // relies on.
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    auto* action = static_cast<kxEditMPAction*>(Place(doc, u"MP Action", {0, 0, 150, 40}));
    auto* boss = static_cast<kxEditSpawnBoss*>(Place(doc, u"Spawn Boss", {0, 100, 150, 140}));
    auto* finish = static_cast<kxEditFinish*>(Place(doc, u"Finish", {0, 200, 150, 260}));
    auto* checkpoint = static_cast<kxEditCheckpoint*>(Place(doc, u"Checkpoint", {0, 300, 150, 360}));
    auto* cars = static_cast<kxEditMPCreateCar*>(Place(doc, u"MP Create Car", {0, 400, 150, 440}));
    // The link tool hits its target at the centre of the box, so the boxes must not overlap.
    kxEditNode* first = Place(doc, u"Script Parameter", {300, 0, 450, 40});
    kxEditNode* second = Place(doc, u"Enter Event", {300, 100, 450, 140});
    // The order matters: lists must end as first, second, while a single field shows by its
    // content whether the second link was refused or replaced the first.
    for (kxEditNode* node : {first, second})
    {
        LinkWithTool(doc, action, node, kxLinkKind::Subject);
        LinkWithTool(doc, action, node, kxLinkKind::Target);
        LinkWithTool(doc, boss, node, kxLinkKind::Subject);
        LinkWithTool(doc, boss, node, kxLinkKind::Target);
        LinkWithTool(doc, checkpoint, node, kxLinkKind::Alternate);
        LinkWithTool(doc, cars, node, kxLinkKind::Subject);
    }
    LinkWithTool(doc, finish, first, kxLinkKind::Subject);
    LinkWithTool(doc, finish, second, kxLinkKind::Target);
    LinkWithTool(doc, finish, first, kxLinkKind::Alternate);
    // The second node is already an Alternate link here; the kinds are stored apart, so it can be
    // a Normal link as well.
    LinkWithTool(doc, checkpoint, second, kxLinkKind::Normal);
    const std::vector<std::int32_t> both{first->NodeHandle(), second->NodeHandle()};
    EXPECT_EQ(action->targetSources, both);
    EXPECT_EQ(action->parameterSource, first->NodeHandle());
    // HasLinks tells whether a link of the kind can still be made, not whether one exists: a new
    // action answers true for Target, a filled one false.
    EXPECT_FALSE(action->HasLinks(kxLinkKind::Target));
    EXPECT_EQ(boss->spare, second->NodeHandle());
    EXPECT_EQ(boss->LinkHandles(kxLinkKind::Subject), std::vector<std::int32_t>{second->NodeHandle()});
    EXPECT_EQ(boss->targetSources, both);
    EXPECT_EQ(checkpoint->alternateLinks, both);
    EXPECT_EQ(checkpoint->links, std::vector<std::int32_t>{second->NodeHandle()});
    EXPECT_EQ(cars->spawnPoints, both);
    EXPECT_EQ(finish->racerSources, std::vector<std::int32_t>{first->NodeHandle()});
    EXPECT_EQ(finish->lapLinks, std::vector<std::int32_t>{second->NodeHandle()});
    EXPECT_EQ(finish->endLinks, std::vector<std::int32_t>{first->NodeHandle()});

    action->RemoveLink(first, kxLinkKind::Target);
    LinkWithTool(doc, action, second, kxLinkKind::Target);
    EXPECT_EQ(action->parameterSource, second->NodeHandle());
    // The refused second target was ignored without a sound.
    EXPECT_EQ(PromptRecorder::beeps, 0);
}

TEST(GameModeEditors, PlacementsKeepTheLines)
{
    CLinkweaveDoc doc;
    auto* checkpoint = static_cast<kxEditCheckpoint*>(Place(doc, u"Checkpoint", {0, 0, 150, 60}));
    auto* boss = static_cast<kxEditSpawnBoss*>(Place(doc, u"Spawn Boss", {0, 100, 150, 140}));
    const Quaternion turned{0.0f, 0.6f, 0.0f, 0.8f};
    // The casts give both elements one type, without which the braced list cannot be deduced.
    for (kxEditNode* node : {static_cast<kxEditNode*>(checkpoint), static_cast<kxEditNode*>(boss)})
    {
        SendPlacement(doc, node, Vec3{1.0f, 2.0f, 3.0f}, turned, 1);
    }
    EXPECT_EQ(checkpoint->position, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(checkpoint->rotation, turned);
    EXPECT_EQ(boss->position, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(boss->rotation, turned);
    EXPECT_EQ(checkpoint->Lines().Line(0), u"Time = 20.00");
    EXPECT_EQ(boss->Lines().Line(0), u"Chopper");
}
