/*
 * Checks the nodes that create cars, AI drivers, cameras and sounds: their look when new, the
 * links they store or drop, and where a placement sent by the game ends up. Nodes are placed in a
 * document by caption and driven through LinkWithTool, RemoveLink and SendPlacement. The same
 * placement message lands differently by class: a car keeps it as sent, a camera sorts it into
 * start or end by the flag and conjugates the rotation, and a sound takes the position as its
 * offset.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GraphFixture.h"
#include "editor/graph/CreationEditors.h"
#include "game/common/GameMessages.h"

TEST(CreationEditors, NewNodes)
{
    const NewNodeCase cases[] = {
        {u"Create Car", u"", {u"Type: "}, true, {true, false, false, false}, false},
        {u"Create AI Driver",
         u"",
         {u"Random spawn: False", u"Random respawn: False", u"Follow path: False"},
         true,
         {true, true, true, true},
         false},
        {u"Create Camera", u"", {u"Mode: 13", u"", u""}, true, {true, true, true, true}, false},
        {u"Create Sound", u"Create Sound", {u"", u"Spatial = False", u"Looped = False"}, true,
         {true, true, false, false}, false},
    };
    for (const NewNodeCase& c : cases)
    {
        ExpectNewNode(c);
    }
}

// The AI driver's subjects and targets take many nodes; its Alternate link and the camera's Target and
// Alternate links are offered but not stored; a camera or sound with a subject refuses a second one until
// the first is removed.
TEST(CreationEditors, LinkRules)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    auto* driver = static_cast<kxEditCreateAIDriverTrigger*>(Place(doc, u"Create AI Driver", {0, 0, 150, 70}));
    auto* camera = static_cast<kxEditCreateCameraTrigger*>(Place(doc, u"Create Camera", {0, 100, 150, 170}));
    auto* sound = static_cast<kxEditCreateSound*>(Place(doc, u"Create Sound", {0, 200, 150, 270}));
    kxEditNode* first = Place(doc, u"Create Car", {300, 0, 450, 40});
    kxEditNode* second = Place(doc, u"Create Car", {300, 100, 450, 140});
    // Both cars are offered for the same seven links, so each field shows whether it gathers
    // handles in link order, keeps the first one or stores nothing.
    for (kxEditNode* car : {first, second})
    {
        LinkWithTool(doc, driver, car, kxLinkKind::Subject);
        LinkWithTool(doc, driver, car, kxLinkKind::Target);
        LinkWithTool(doc, driver, car, kxLinkKind::Alternate);
        LinkWithTool(doc, camera, car, kxLinkKind::Subject);
        LinkWithTool(doc, camera, car, kxLinkKind::Target);
        LinkWithTool(doc, camera, car, kxLinkKind::Alternate);
        LinkWithTool(doc, sound, car, kxLinkKind::Subject);
    }
    const std::vector<std::int32_t> both{first->NodeHandle(), second->NodeHandle()};
    EXPECT_EQ(driver->carSources, both);
    EXPECT_EQ(driver->targetSources, both);
    EXPECT_TRUE(driver->LinkHandles(kxLinkKind::Alternate).empty());
    EXPECT_EQ(camera->targetNode, first->NodeHandle());
    EXPECT_TRUE(camera->LinkHandles(kxLinkKind::Target).empty());
    EXPECT_TRUE(camera->LinkHandles(kxLinkKind::Alternate).empty());
    EXPECT_EQ(sound->attachNode, first->NodeHandle());
    // False although attachNode holds the first car: HasLinks does not tell whether a link is
    // stored here, while LinkHandles below does give the stored handle.
    EXPECT_FALSE(sound->HasLinks(kxLinkKind::Subject));

    // Only the named node leaves the list; the second car's Target link stays.
    driver->RemoveLink(first, kxLinkKind::Target);
    EXPECT_EQ(driver->targetSources, std::vector<std::int32_t>{second->NodeHandle()});
    // The casts give both pointers the one type that a braced list in a range-for needs.
    for (kxEditNode* node : {static_cast<kxEditNode*>(camera), static_cast<kxEditNode*>(sound)})
    {
        // The single slot has to be emptied first; otherwise the second car would be passed over
        // as it was in the loop above.
        node->RemoveLink(first, kxLinkKind::Subject);
        LinkWithTool(doc, node, second, kxLinkKind::Subject);
        EXPECT_EQ(node->LinkHandles(kxLinkKind::Subject), std::vector<std::int32_t>{second->NodeHandle()});
    }
    // Links that were dropped or not taken pass without a beep.
    EXPECT_EQ(PromptRecorder::beeps, 0);
}

TEST(CreationEditors, PlacementsFromTheGame)
{
    CLinkweaveDoc doc;
    auto* car = static_cast<kxEditCreateCarTrigger*>(Place(doc, u"Create Car", {0, 0, 150, 40}));
    auto* camera = static_cast<kxEditCreateCameraTrigger*>(Place(doc, u"Create Camera", {0, 100, 150, 170}));
    auto* sound = static_cast<kxEditCreateSound*>(Place(doc, u"Create Sound", {0, 200, 150, 270}));
    const Quaternion turned{0.0f, 0.6f, 0.0f, 0.8f};
    // Turned is about y and tilted about x, both of unit length (0.36 + 0.64 = 1), so a mix-up of
    // the camera's start and end shows in the rotations too.
    const Quaternion tilted{0.6f, 0.0f, 0.0f, 0.8f};

    // The car stands where it was placed, and says so when asked.
    SendPlacement(doc, car, Vec3{1.0f, 2.0f, 3.0f}, turned, 1);
    EXPECT_EQ(car->position, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(car->rotation, turned);
    kxOrientationPayload where;
    // The registry finds the car by its handle and the car fills the payload in place; 1 is the
    // expected answer when it has done so.
    EXPECT_EQ(doc.Registry()->HandleById(car->NodeHandle(), kxOrientation, where), 1);
    EXPECT_EQ(where.position, car->position);
    EXPECT_EQ(where.rotation, turned);

    // The flag clear places the camera's start, set its end; the camera keeps the conjugates.
    SendPlacement(doc, camera, Vec3{4.0f, 5.0f, 6.0f}, turned, 0);
    SendPlacement(doc, camera, Vec3{7.0f, 8.0f, 9.0f}, tilted, 1);
    // Read only after both messages, so this also shows that placing the end left the start alone.
    EXPECT_EQ(camera->startPosition, (Vec3{4.0f, 5.0f, 6.0f}));
    // A conjugate negates x, y and z and keeps w, which is last: {0, 0.6, 0, 0.8} becomes {0,
    // -0.6, 0, 0.8}. Whoever reads the field must conjugate again to get the rotation that was
    // sent.
    EXPECT_EQ(camera->startRotation, (Quaternion{0.0f, -0.6f, 0.0f, 0.8f}));
    EXPECT_EQ(camera->endPosition, (Vec3{7.0f, 8.0f, 9.0f}));
    EXPECT_EQ(camera->endRotation, (Quaternion{-0.6f, 0.0f, 0.0f, 0.8f}));

    SendPlacement(doc, sound, Vec3{-1.0f, 0.5f, 2.0f}, turned, 1);
    EXPECT_EQ(sound->offset, (Vec3{-1.0f, 0.5f, 2.0f}));
    // Giving a sound an offset does not make it spatial: the line still reads as on a new node.
    EXPECT_EQ(sound->Lines().Line(1), u"Spatial = False");
}
