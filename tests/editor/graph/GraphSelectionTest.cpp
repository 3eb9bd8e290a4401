/*
 * Drives the graph selection with the coordinates a mouse would deliver: clicks, bands, drags, the
 * link tool and Delete. The results are read from the selection's own node and link lists, the
 * global list of selected handles, the flag on each node and the document's node list, which have
 * to agree. Most tests share one layout of a root and three boxes; the last one builds a fresh
 * document for each case because its deletion changes the layout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "GraphFixture.h"
#include "editor/graph/GraphSelection.h"

namespace
{

// A document with its root at (100, 100, 220, 160) and three trigger boxes in a row below it.
class GraphSelectionTest : public ::testing::Test
{
protected:
    // OnNewDocument has to run before Root is read, since it supplies the root. The root also
    // comes first in the document's node list, which the deletion tests compare in order.
    void SetUp() override
    {
        doc.OnNewDocument();
        selection.SetDocument(&doc);
        root = doc.Root();
        a = Place(doc, u"Time Trigger", {100, 300, 250, 340});
        b = Place(doc, u"Dummy Trigger", {400, 300, 550, 340});
        c = Place(doc, u"Dummy Trigger", {700, 300, 850, 340});
    }

    std::vector<kxEditNode*> Selected() const { return selection.SelectedNodes(); }

    // Declared first, so it is destroyed last and the prompt backend stays replaced for the whole
    // life of the document and the selection.
    PromptRecorder prompts;
    CLinkweaveDoc doc;
    kxGraphSelection selection;
    kxEditNode* root = nullptr;
    kxEditNode* a = nullptr;
    kxEditNode* b = nullptr;
    kxEditNode* c = nullptr;
};

} // namespace

TEST_F(GraphSelectionTest, ClicksSelectAndAMissClearsEverything)
{
    // The last argument is true for a click that replaces the selection and false for one that
    // adds to it, as with Ctrl held. (110, 310) lies in a and (410, 310) in b.
    EXPECT_TRUE(selection.ClickSelect(110, 310, true));
    EXPECT_TRUE(selection.ClickSelect(410, 310, false));
    EXPECT_EQ(Selected(), (std::vector<kxEditNode*>{a, b}));
    EXPECT_EQ(SelectedNodeHandles, (std::vector<std::int32_t>{a->NodeHandle(), b->NodeHandle()}));
    // Ctrl on a selected node changes nothing; Ctrl on empty space still clears.
    selection.ClickSelect(410, 310, false);
    EXPECT_EQ(Selected(), (std::vector<kxEditNode*>{a, b}));
    EXPECT_FALSE(selection.ClickSelect(600, 600, false));
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(SelectedNodeHandles.empty());
    // The node carries its own flag, which must be cleared along with the lists.
    EXPECT_FALSE(a->IsSelected());
}

TEST_F(GraphSelectionTest, AClickOnAGroupKeepsItAndTheDragMovesAll)
{
    selection.ClickSelect(110, 310, true);
    selection.ClickSelect(410, 310, false);
    selection.ClickSelect(710, 310, false);
    // A replacing click on a node that is already selected leaves the group alone; otherwise the
    // drag below would move b only.
    EXPECT_TRUE(selection.ClickSelect(420, 320, true));
    ASSERT_EQ(Selected().size(), 3u);
    // The nodes move by the difference of the two points, here (10, 20), so a's left top corner
    // goes from (100, 300) to (110, 320). The root is not selected and stays.
    selection.DragSelected(420, 320, 430, 340);
    EXPECT_EQ(a->GetRect(), (CRect{110, 320, 260, 360}));
    EXPECT_EQ(b->GetRect(), (CRect{410, 320, 560, 360}));
    EXPECT_EQ(c->GetRect(), (CRect{710, 320, 860, 360}));
    EXPECT_EQ(root->GetRect(), (CRect{100, 100, 220, 160}));
}

TEST_F(GraphSelectionTest, ABandSelectsWholeBoxesWhicheverWayItIsDrawn)
{
    struct Case
    {
        const char* name;
        CRect band;
        std::vector<kxEditNode*> expected;
    };
    const Case cases[] = {
        {"down-right", {90, 290, 560, 350}, {a, b}},
        {"up-left", {560, 350, 90, 290}, {a, b}},
        // The right edge lies outside a rectangle: a box ending on it sticks out by one unit.
        {"one unit short", {90, 290, 550, 350}, {a}},
    };
    // The loop variable hides the fixture's node c; the expected lists above were filled from the
    // fixture's nodes.
    for (const Case& c : cases)
    {
        // Each band replaces the selection, so no case sees the nodes of the one before.
        selection.BandSelect(c.band.left, c.band.top, c.band.right, c.band.bottom, true);
        EXPECT_EQ(Selected(), c.expected) << c.name;
    }
}

TEST_F(GraphSelectionTest, TheLinkToolLinksOnceAndRefusesWithABeep)
{
    struct Case
    {
        const char* name;
        const char16_t* source;
        const char16_t* target;
        kxLinkKind kind;
        bool linked;
        int beeps;
    };
    const Case cases[] = {
        {"reset to enter event", u"Reset Trigger", u"Enter Event", kxLinkKind::Normal, true, 0},
        {"time to enter event", u"Time Trigger", u"Enter Event", kxLinkKind::Normal, false, 1},
        {"time to dummy", u"Time Trigger", u"Dummy Trigger", kxLinkKind::Normal, true, 0},
        // The source binds no Subject links: ignored without a sound.
        {"no such kind", u"Time Trigger", u"Dummy Trigger", kxLinkKind::Subject, false, 0},
    };
    for (const Case& c : cases)
    {
        PromptRecorder::Clear();
        kxEditNode* source = Place(doc, c.source, {100, 500, 250, 540});
        kxEditNode* target = Place(doc, c.target, {400, 500, 550, 540});
        // The link is tried twice to show that a repeat adds nothing. MakeLink leaves the target
        // selected, so the source has to be clicked again first.
        selection.ClickSelect(110, 510, true);
        selection.MakeLink(410, 510, c.kind);
        selection.ClickSelect(110, 510, true);
        selection.MakeLink(410, 510, c.kind);
        EXPECT_EQ(source->LinkHandles(c.kind).size(), c.linked ? 1u : 0u) << c.name;
        // Both attempts beep when refused: time to enter event gives 2 * 1 = 2.
        EXPECT_EQ(PromptRecorder::beeps, 2 * c.beeps) << c.name;
        EXPECT_EQ(Selected(), std::vector<kxEditNode*>{target}) << c.name;
        // The target is still selected and goes first, then the source, so that the next case's
        // nodes do not land on top of old ones in the same boxes.
        selection.DeleteSelection();
        selection.ClickSelect(110, 510, true);
        selection.DeleteSelection();
    }
    // On empty space, and onto itself: nothing, and nothing stays selected on the miss.
    selection.ClickSelect(110, 310, true);
    selection.MakeLink(600, 600, kxLinkKind::Normal);
    EXPECT_TRUE(Selected().empty());
    selection.ClickSelect(110, 310, true);
    selection.MakeLink(120, 320, kxLinkKind::Normal);
    EXPECT_TRUE(a->LinkHandles(kxLinkKind::Normal).empty());
    // The count was last cleared at the start of the final case, which expects no beep, so this
    // covers the miss and the self-link.
    EXPECT_EQ(PromptRecorder::beeps, 0);
}

TEST_F(GraphSelectionTest, TheRootSurvivesDeletionWithOneMessage)
{
    selection.ClickSelect(110, 110, true);
    selection.ClickSelect(110, 310, false);
    selection.ClickSelect(410, 310, false);
    // Taken before the deletion, because the node itself must not be used afterwards.
    const std::int32_t gone = a->NodeHandle();
    selection.DeleteSelection();
    // Refusing to delete the root does not stop the other selected nodes from going.
    EXPECT_EQ(doc.nodes, (std::vector<kxEditNode*>{root, c}));
    EXPECT_EQ(doc.Registry()->FindEntity(gone), nullptr);
    ASSERT_EQ(PromptRecorder::Boxes().size(), 1u);
    EXPECT_EQ(PromptRecorder::Boxes()[0].text, u"Root mission node cannot be deleted");
    EXPECT_EQ(PromptRecorder::Boxes()[0].caption, u"Error: There must always be a mission node");
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(root->IsSelected());
    EXPECT_EQ(doc.Root(), root);
}

// The link goes first, while its target still resolves; then the node.
TEST_F(GraphSelectionTest, ALinkAndItsTargetDeletedInOneStroke)
{
    a->AddLink(b, kxLinkKind::Normal);
    a->AddLink(c, kxLinkKind::Normal);
    // The point lies in the gap between a (right edge 250) and b (left edge 400), at the middle
    // height of the boxes. The link to c leaves a along the same row, yet exactly one link, the
    // one to b, is selected.
    ASSERT_TRUE(selection.ClickSelect(300, 320, true));
    ASSERT_EQ(selection.SelectedLinks(), (std::vector<kxLinkRecord>{{a->NodeHandle(), b->NodeHandle(), kxLinkKind::Normal}}));
    // Adding a node with false keeps the link selected, so Delete has both to deal with.
    selection.SelectNodeAt(410, 310, false);
    selection.DeleteSelection();
    EXPECT_EQ(a->LinkHandles(kxLinkKind::Normal), std::vector<std::int32_t>{c->NodeHandle()});
    EXPECT_EQ(doc.nodes, (std::vector<kxEditNode*>{root, a, c}));
}

// A selection that replaces the old one drops the selected link with the old nodes: Delete then takes only
// what is selected now, and the link stays.
TEST(GraphSelection, ANewSelectionLetsGoOfTheSelectedLink)
{
    struct Case
    {
        const char* name;
        std::function<void(kxGraphSelection&)> select;
    };
    const Case cases[] = {
        {"click on a node", [](kxGraphSelection& s) { s.ClickSelect(710, 310, true); }},
        {"box around a node", [](kxGraphSelection& s) { s.BandSelect(690, 290, 860, 350, true); }},
    };
    for (const Case& c : cases)
    {
        // OnNewDocument is not called here, so the node list holds just the three placed boxes and
        // is down to a and b after the deletion.
        PromptRecorder prompts;
        CLinkweaveDoc doc;
        kxGraphSelection selection;
        selection.SetDocument(&doc);
        kxEditNode* a = Place(doc, u"Time Trigger", {100, 300, 250, 340});
        kxEditNode* b = Place(doc, u"Dummy Trigger", {400, 300, 550, 340});
        Place(doc, u"Dummy Trigger", {700, 300, 850, 340});
        a->AddLink(b, kxLinkKind::Normal);
        ASSERT_TRUE(selection.ClickSelect(300, 320, true)) << c.name;
        ASSERT_EQ(selection.SelectedLinks().size(), 1u) << c.name;
        // Both ways pick the third box: the click falls inside it, and the band from (690, 290) to
        // (860, 350) encloses it whole.
        c.select(selection);
        EXPECT_TRUE(selection.SelectedLinks().empty()) << c.name;
        selection.DeleteSelection();
        EXPECT_EQ(a->LinkHandles(kxLinkKind::Normal), std::vector<std::int32_t>{b->NodeHandle()}) << c.name;
        EXPECT_EQ(doc.nodes, (std::vector<kxEditNode*>{a, b})) << c.name;
    }
}
