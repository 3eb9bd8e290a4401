/*
 * Links and places nodes in small graphs and checks where a volume trigger, the volume events and
 * a trigger target keep what they receive. Place puts a node down by its caption, LinkWithTool or
 * SendPlacement acts on it, and the checks then read the node's own fields. Some refused links
 * beep and others are silent, so the link tests compare both the static beep count and the lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GraphFixture.h"
#include "editor/graph/VolumeEventEditors.h"

TEST(VolumeEventEditors, NewNodes)
{
    const NewNodeCase cases[] = {
        {u"Volume Trigger", u"Volume Trigger", {u"Radius: 10.00", u"Auto destroy : True"}, false,
         {true, true, true, false}, false},
        {u"Enter Event", u"", {u"Refer target = False"}, true, {true, false, false, false}, false},
        {u"Leave Event", u"", {u"Refer target = False"}, true, {true, false, false, false}, false},
        {u"Create Trigger Target", u"", {u""}, true, {true, true, false, false}, false},
    };
    for (const NewNodeCase& c : cases)
    {
        ExpectNewNode(c);
    }
}

// A volume's Normal links reach enter and leave events only, each into its own list; its subjects and
// targets take any node.
TEST(VolumeEventEditors, AVolumeLinksEachEventIntoItsOwnList)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    // Place hands back the base node and static_cast checks nothing, so the caption and the class
    // named here must agree.
    auto* volume = static_cast<kxEditVolumeTrigger*>(Place(doc, u"Volume Trigger", {0, 0, 150, 60}));
    kxEditNode* enter = Place(doc, u"Enter Event", {300, 0, 450, 40});
    kxEditNode* leave = Place(doc, u"Leave Event", {300, 100, 450, 140});
    kxEditNode* near = Place(doc, u"Near Event", {300, 200, 450, 240});
    kxEditNode* time = Place(doc, u"Time Trigger", {300, 300, 450, 340});
    LinkWithTool(doc, volume, enter, kxLinkKind::Normal);
    LinkWithTool(doc, volume, leave, kxLinkKind::Normal);
    // A repeated link is dropped without a beep: enterLinks still holds one handle at the end.
    LinkWithTool(doc, volume, enter, kxLinkKind::Normal);
    EXPECT_EQ(PromptRecorder::beeps, 0);
    // The near event is refused just like the time trigger, one beep each, so the count goes from
    // 0 to 2.
    LinkWithTool(doc, volume, near, kxLinkKind::Normal);
    LinkWithTool(doc, volume, time, kxLinkKind::Normal);
    EXPECT_EQ(PromptRecorder::beeps, 2);
    // The nodes refused as Normal links are accepted under other kinds; the Alternate link shows
    // up in none of the four lists.
    LinkWithTool(doc, volume, time, kxLinkKind::Subject);
    LinkWithTool(doc, volume, near, kxLinkKind::Target);
    LinkWithTool(doc, volume, time, kxLinkKind::Alternate);
    EXPECT_EQ(volume->enterLinks, std::vector<std::int32_t>{enter->NodeHandle()});
    EXPECT_EQ(volume->leaveLinks, std::vector<std::int32_t>{leave->NodeHandle()});
    EXPECT_EQ(volume->attachSources, std::vector<std::int32_t>{time->NodeHandle()});
    EXPECT_EQ(volume->filterSources, std::vector<std::int32_t>{near->NodeHandle()});
    // Both lists are drawn and hit as Normal links.
    EXPECT_EQ(volume->LinkHandles(kxLinkKind::Normal),
              (std::vector<std::int32_t>{enter->NodeHandle(), leave->NodeHandle()}));

    // Removal goes by node and kind together. The leave event is a Normal link and goes; the enter
    // event is not a Subject, so the second call changes nothing.
    volume->RemoveLink(leave, kxLinkKind::Normal);
    volume->RemoveLink(enter, kxLinkKind::Subject);
    EXPECT_EQ(volume->enterLinks, std::vector<std::int32_t>{enter->NodeHandle()});
    EXPECT_TRUE(volume->leaveLinks.empty());
    EXPECT_EQ(volume->attachSources, std::vector<std::int32_t>{time->NodeHandle()});
}

// An event takes a Normal link from a volume and from a node that links to any node, not from others.
TEST(VolumeEventEditors, EventsRefuseATimeTriggerAndTakeAResetTrigger)
{
    PromptRecorder prompts;
    for (const char16_t* caption : {u"Enter Event", u"Leave Event", u"Near Event"})
    {
        // The beep count is static and outlives a pass; without this the second caption would
        // count 2 where 1 is expected.
        PromptRecorder::Clear();
        CLinkweaveDoc doc;
        kxEditNode* time = Place(doc, u"Time Trigger", {0, 0, 150, 40});
        kxEditNode* reset = Place(doc, u"Reset Trigger", {0, 100, 150, 140});
        kxEditNode* event = Place(doc, caption, {300, 0, 450, 40});
        LinkWithTool(doc, time, event, kxLinkKind::Normal);
        EXPECT_EQ(PromptRecorder::beeps, 1);
        EXPECT_TRUE(time->LinkHandles(kxLinkKind::Normal).empty());
        LinkWithTool(doc, reset, event, kxLinkKind::Normal);
        EXPECT_EQ(reset->LinkHandles(kxLinkKind::Normal), std::vector<std::int32_t>{event->NodeHandle()});
    }
}

// The marker holds a single handle, and a second Subject link is ignored silently instead of
// replacing it. HasLinks is false while a subject is attached and true once it is removed, so here
// it tells whether the marker can take a link, not whether it has one.
TEST(VolumeEventEditors, ATargetFollowsOneSubjectAtATime)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    auto* marker = static_cast<kxEditTriggerTarget*>(Place(doc, u"Create Trigger Target", {0, 0, 150, 40}));
    kxEditNode* first = Place(doc, u"Create Car", {300, 0, 450, 40});
    kxEditNode* second = Place(doc, u"Create Pedestrian", {300, 100, 450, 140});
    LinkWithTool(doc, marker, first, kxLinkKind::Subject);
    EXPECT_FALSE(marker->HasLinks(kxLinkKind::Subject));
    LinkWithTool(doc, marker, second, kxLinkKind::Subject);
    EXPECT_EQ(marker->attached, first->NodeHandle());
    marker->RemoveLink(first, kxLinkKind::Subject);
    EXPECT_TRUE(marker->HasLinks(kxLinkKind::Subject));
    LinkWithTool(doc, marker, second, kxLinkKind::Subject);
    EXPECT_EQ(marker->attached, second->NodeHandle());
    EXPECT_EQ(PromptRecorder::beeps, 0);
}

// The game's placement moves the volume's centre and leaves its radius; the marker keeps position and
// rotation as sent. No line changes.
TEST(VolumeEventEditors, PlacementsFromTheGame)
{
    CLinkweaveDoc doc;
    auto* volume = static_cast<kxEditVolumeTrigger*>(Place(doc, u"Volume Trigger", {0, 0, 150, 60}));
    auto* marker = static_cast<kxEditTriggerTarget*>(Place(doc, u"Create Trigger Target", {300, 0, 450, 40}));
    // A unit quaternion (0.36 + 0.64 = 1), about 74 degrees around y, so a rotation left at
    // identity would not compare equal.
    const Quaternion turned{0.0f, 0.6f, 0.0f, 0.8f};
    SendPlacement(doc, volume, Vec3{1.0f, 2.0f, 3.0f}, turned, 1);
    SendPlacement(doc, marker, Vec3{-4.0f, 5.0f, 6.5f}, turned);
    EXPECT_EQ(volume->centre, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(volume->radius, 10.0f);
    EXPECT_EQ(volume->Lines().Line(0), u"Radius: 10.00");
    EXPECT_EQ(marker->position, (Vec3{-4.0f, 5.0f, 6.5f}));
    EXPECT_EQ(marker->rotation, turned);
}
