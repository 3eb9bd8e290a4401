#include <gtest/gtest.h>

#include <vector>

#include "GraphFixture.h"
#include "editor/graph/TextNoteEditor.h"
#include "editor/graph/VolumeEventEditors.h"

// The near event, the player-car trigger, the character modifier and the text note.
TEST(TextNoteAndEventEditors, NewNodes)
{
    const NewNodeCase cases[] = {
        {u"Near Event", u"", {u"Refer target = False"}, true, {true, false, false, false}, false},
        {u"Player-Car Trigger", u"", {u""}, true, {true, true, false, false}, true},
        {u"Modify Character", u"Modify Character", {u""}, true, {true, false, false, false}, true},
        {u"Text Note", u"", {u"Text"}, false, {true, false, false, false}, false},
    };
    for (const NewNodeCase& c : cases)
    {
        ExpectNewNode(c);
    }
}

// The player-car trigger's Normal links reach enter and leave events only, each into its own list (a Time
// Trigger beeps), and are drawn, hit and deleted as Normal links; its subjects are its plain list; its near
// list is kept as it was.
TEST(TextNoteAndEventEditors, ThePlayerCarTriggersLinks)
{
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    auto* car = static_cast<kxEditPlayerCarTrigger*>(Place(doc, u"Player-Car Trigger", {0, 0, 150, 40}));
    car->nearLinks = {77};
    kxEditNode* enter = Place(doc, u"Enter Event", {300, 0, 450, 40});
    kxEditNode* leave = Place(doc, u"Leave Event", {300, 100, 450, 140});
    kxEditNode* time = Place(doc, u"Time Trigger", {300, 200, 450, 240});
    LinkWithTool(doc, car, time, kxLinkKind::Normal);
    EXPECT_EQ(PromptRecorder::beeps, 1);
    LinkWithTool(doc, car, enter, kxLinkKind::Normal);
    LinkWithTool(doc, car, leave, kxLinkKind::Normal);
    LinkWithTool(doc, car, time, kxLinkKind::Subject);
    EXPECT_EQ(car->enterLinks, std::vector<std::int32_t>{enter->NodeHandle()});
    EXPECT_EQ(car->leaveLinks, std::vector<std::int32_t>{leave->NodeHandle()});
    EXPECT_EQ(car->links, std::vector<std::int32_t>{time->NodeHandle()});

    RecordingDC dc;
    car->DrawLinks(doc.Registry(), {}, dc);
    EXPECT_EQ(dc.lines.size(), 9u);
    const CPoint middle{(150 + 300) / 2, 20};
    kxGraphSelection selection;
    selection.SetDocument(&doc);
    ASSERT_TRUE(selection.SelectLinkAt(middle.x, middle.y, true));
    EXPECT_EQ(selection.SelectedLinks().front(), (kxLinkRecord{car->NodeHandle(), enter->NodeHandle(),
                                                              kxLinkKind::Normal}));
    selection.DeleteSelectedLinks();
    EXPECT_TRUE(car->enterLinks.empty());
    EXPECT_EQ(car->leaveLinks, std::vector<std::int32_t>{leave->NodeHandle()});
    EXPECT_EQ(car->nearLinks, std::vector<std::int32_t>{77});
}
