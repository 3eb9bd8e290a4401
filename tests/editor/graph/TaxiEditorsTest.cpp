#include <gtest/gtest.h>

#include <vector>

#include "GraphFixture.h"
#include "editor/graph/TaxiEditors.h"

TEST(TaxiEditors, NewNodes)
{
    const NewNodeCase cases[] = {
        {u"Create passenger", u"", {u""}, true, {true, true, false, false}, true},
        {u"Dropoff", u"", {u"Name = -1"}, true, {true, false, false, true}, true},
        {u"Taxi event", u"", {u"Type = 0"}, true, {true, false, false, false}, false},
        {u"Taxi Manager", u"", {u"TargetCash = -1"}, true, {true, true, false, true}, false},
        {u"Create Taxi Driver", u"", {u""}, true, {true, true, true, false}, false},
        {u"Taxi Character", u"", {u""}, true, {true, false, false, false}, false},
    };
    for (const NewNodeCase& c : cases)
    {
        ExpectNewNode(c);
    }
}

// The passenger maker's destination is one handle (a second Normal link replaces it) and its taxi events
// go into its own link list, where the runtime finds them. The managers' and the taxi maker's lists take
// their kinds.
TEST(TaxiEditors, LinksGoWhereTheRuntimeReadsThem)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    auto* maker = static_cast<kxEditCreatePassenger*>(Place(doc, u"Create passenger", {0, 0, 150, 40}));
    kxEditNode* event = Place(doc, u"Taxi event", {300, 0, 450, 40});
    kxEditNode* first = Place(doc, u"Dropoff", {300, 100, 450, 140});
    kxEditNode* second = Place(doc, u"Dropoff", {300, 200, 450, 240});
    LinkWithTool(doc, maker, event, kxLinkKind::Subject);
    LinkWithTool(doc, maker, first, kxLinkKind::Normal);
    EXPECT_EQ(maker->destination, first->NodeHandle());
    LinkWithTool(doc, maker, second, kxLinkKind::Normal);
    EXPECT_EQ(maker->destination, second->NodeHandle());
    EXPECT_EQ(maker->links, std::vector<std::int32_t>{event->NodeHandle()});

    auto* manager = static_cast<kxEditTaxiManager*>(Place(doc, u"Taxi Manager", {0, 300, 150, 340}));
    auto* taxis = static_cast<kxEditCreateTaxiDriver*>(Place(doc, u"Create Taxi Driver", {0, 400, 150, 440}));
    auto* dropoff = static_cast<kxEditDropoff*>(first);
    LinkWithTool(doc, manager, second, kxLinkKind::Subject);
    LinkWithTool(doc, manager, first, kxLinkKind::Alternate);
    LinkWithTool(doc, taxis, second, kxLinkKind::Subject);
    LinkWithTool(doc, taxis, maker, kxLinkKind::Target);
    LinkWithTool(doc, dropoff, second, kxLinkKind::Alternate);
    LinkWithTool(doc, dropoff, maker, kxLinkKind::Normal);
    EXPECT_EQ(manager->carNodes, std::vector<std::int32_t>{second->NodeHandle()});
    EXPECT_EQ(manager->failureLinks, std::vector<std::int32_t>{first->NodeHandle()});
    EXPECT_EQ(taxis->carNodes, std::vector<std::int32_t>{second->NodeHandle()});
    EXPECT_EQ(taxis->passengerNodes, std::vector<std::int32_t>{maker->NodeHandle()});
    EXPECT_EQ(dropoff->failureLinks, std::vector<std::int32_t>{second->NodeHandle()});
    EXPECT_EQ(dropoff->links, std::vector<std::int32_t>{maker->NodeHandle()});
    EXPECT_EQ(PromptRecorder::beeps, 0);
}

// A taxi event takes a Subject link from a passenger maker only: a time trigger's Normal link is refused
// with a beep, a reset trigger (which links to any node) is not asked, a drop-off's Subject is refused.
TEST(TaxiEditors, ATaxiEventTakesOnlyAPassengerMakersSubject)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    kxEditNode* time = Place(doc, u"Time Trigger", {0, 0, 150, 40});
    kxEditNode* reset = Place(doc, u"Reset Trigger", {0, 100, 150, 140});
    kxEditNode* manager = Place(doc, u"Taxi Manager", {0, 200, 150, 240});
    kxEditNode* event = Place(doc, u"Taxi event", {300, 0, 450, 40});
    LinkWithTool(doc, time, event, kxLinkKind::Normal);
    EXPECT_EQ(PromptRecorder::beeps, 1);
    EXPECT_TRUE(time->LinkHandles(kxLinkKind::Normal).empty());
    LinkWithTool(doc, manager, event, kxLinkKind::Subject);
    EXPECT_EQ(PromptRecorder::beeps, 2);
    EXPECT_TRUE(manager->LinkHandles(kxLinkKind::Subject).empty());
    LinkWithTool(doc, reset, event, kxLinkKind::Normal);
    EXPECT_EQ(reset->LinkHandles(kxLinkKind::Normal), std::vector<std::int32_t>{event->NodeHandle()});
    EXPECT_EQ(PromptRecorder::beeps, 2);
}

// The game's placement moves the pickup and the drop-off; the passenger maker answers where its pickup is.
// No line changes.
TEST(TaxiEditors, PlacementsFromTheGame)
{
    CLinkweaveDoc doc;
    auto* maker = static_cast<kxEditCreatePassenger*>(Place(doc, u"Create passenger", {0, 0, 150, 40}));
    auto* dropoff = static_cast<kxEditDropoff*>(Place(doc, u"Dropoff", {0, 100, 150, 140}));
    maker->meshName = u"PedMan";
    maker->Describe();
    const Quaternion turned{0.0f, 0.6f, 0.0f, 0.8f};
    SendPlacement(doc, maker, Vec3{1.0f, 2.0f, 3.0f}, turned);
    SendPlacement(doc, dropoff, Vec3{4.0f, 5.0f, 6.0f}, turned);
    EXPECT_EQ(maker->pickupPosition, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(maker->orientation, turned);
    EXPECT_EQ(dropoff->position, (Vec3{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(dropoff->orientation, turned);
    kxOrientationPayload answer;
    EXPECT_EQ(doc.Registry()->HandleById(maker->NodeHandle(), kxOrientation, answer), 1);
    EXPECT_EQ(answer.position, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(answer.rotation, turned);
    EXPECT_EQ(maker->Lines().Line(0), u"PedMan");
    EXPECT_EQ(dropoff->Lines().Line(0), u"Name = -1");
}
