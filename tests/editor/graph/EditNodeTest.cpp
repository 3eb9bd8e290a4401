#include <gtest/gtest.h>

#include <vector>

#include "GraphFixture.h"
#include "editor/graph/EditBinding.h"
#include "game/mission/actions/ScreenNodes.h"

namespace
{

// A bare graph node, without description lines or a runtime side.
class BareNode final : public kxEditNode
{
public:
    CRect GetRect() const override { return box; }
    void SetRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override { box = CRect{l, t, r, b}; }

    CRect box;
};

std::vector<RecordingDC::Line> LinksOf(const kxEditNode& node, kxEntityManager* registry,
                                       const std::vector<kxLinkRecord>& selected = {})
{
    RecordingDC dc;
    node.DrawLinks(registry, selected, dc);
    EXPECT_TRUE(dc.PenRestored());
    return dc.lines;
}

} // namespace

// From border to border, and the wings 20 back and 4 to each side of the end point, each coordinate
// truncated toward zero (so a vertical link's wings differ by the last bit of the cosine of a right angle).
TEST(EditNode, LinksRunFromBorderToBorderWithTheirWings)
{
    struct Case
    {
        const char* name;
        CRect from;
        CRect to;
        CPoint start;
        CPoint end;
        CPoint wing1;
        CPoint wing2;
    };
    const Case cases[] = {
        {"right", {0, 0, 100, 40}, {300, 0, 400, 40}, {100, 20}, {300, 20}, {280, 16}, {280, 24}},
        {"down", {0, 0, 100, 40}, {0, 200, 100, 240}, {50, 40}, {50, 200}, {53, 180}, {46, 180}},
        {"up", {0, 200, 100, 240}, {0, 0, 100, 40}, {50, 200}, {50, 40}, {46, 60}, {53, 60}},
        // Leaving through the top or bottom edge at a slant.
        {"steep", {0, 0, 100, 40}, {100, 300, 200, 340}, {56, 40}, {143, 300}, {141, 280}, {133, 283}},
        // Leaving through the side at a slant.
        {"shallow", {0, 0, 100, 40}, {300, 100, 400, 140}, {100, 36}, {300, 103}, {283, 93}, {280, 101}},
        // Toward the left the direction is turned by a half turn; the wings point back to the right.
        {"left", {300, 0, 400, 40}, {0, 0, 100, 40}, {300, 20}, {100, 20}, {120, 24}, {120, 17}},
        {"up and left", {300, 200, 400, 240}, {0, 0, 100, 40}, {320, 200}, {80, 40}, {94, 54}, {98, 47}},
    };
    for (const Case& c : cases)
    {
        CLinkweaveDoc doc;
        kxEditNode* source = Place(doc, u"Time Trigger", c.from);
        kxEditNode* target = Place(doc, u"Dummy Trigger", c.to);
        source->AddLink(target, kxLinkKind::Normal);
        const std::vector<RecordingDC::Line> lines = LinksOf(*source, doc.Registry());
        ASSERT_EQ(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines[0].from, c.start) << c.name;
        EXPECT_EQ(lines[0].to, c.end) << c.name;
        EXPECT_EQ(lines[1].from, c.wing1) << c.name;
        EXPECT_EQ(lines[1].to, c.end) << c.name;
        EXPECT_EQ(lines[2].to, c.wing2) << c.name;
        EXPECT_EQ(lines[0].colour, RGB(0, 0, 0)) << c.name;
        EXPECT_EQ(lines[0].width, 1) << c.name;
    }
}

TEST(EditNode, ASelectedLinkIsRedAndAnUnresolvedOrCoincidentOneIsNotDrawn)
{
    std::vector<std::int32_t> subjects;
    CLinkweaveDoc doc;
    kxEditNode* source = Place(doc, u"Time Trigger", {0, 0, 100, 40});
    kxEditNode* target = Place(doc, u"Dummy Trigger", {300, 0, 400, 40});
    kxEditNode* sameCentre = Place(doc, u"Dummy Trigger", {25, 10, 75, 30});
    source->BindLinkList(&subjects, kxLinkKind::Subject);
    source->AddLink(target, kxLinkKind::Normal);
    source->AddLink(sameCentre, kxLinkKind::Normal);
    source->AddLink(target, kxLinkKind::Subject);
    std::vector<RecordingDC::Line> lines =
        LinksOf(*source, doc.Registry(), {kxLinkRecord{source->NodeHandle(), target->NodeHandle(), kxLinkKind::Normal}});
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].colour, kSelectedLinkColour);
    EXPECT_EQ(lines[0].width, 2);
    // The link of another kind between the same two nodes is not the selected one.
    EXPECT_EQ(lines[3].colour, RGB(0, 192, 0));
    EXPECT_EQ(lines[3].width, 1);
    // Neither drawn nor hit: a handle nobody holds, and a target whose centre is the source's.
    EXPECT_FALSE(IsOnLink(*source, *sameCentre, 50, 20));
    doc.Registry()->Remove(target->GetRuntimeObject());
    EXPECT_TRUE(LinksOf(*source, doc.Registry()).empty());
}

TEST(EditNode, ALinkIsHitWithinTwoUnitsAlongItsMinorAxisInsideItsBox)
{
    BareNode a;
    BareNode b;
    struct Case
    {
        const char* name;
        CRect first;
        CRect second;
        CPoint click;
        bool hit;
    };
    const Case cases[] = {
        {"2 beside a diagonal", {0, 0, 100, 100}, {200, 200, 300, 300}, {150, 152}, true},
        {"2 the other side", {0, 0, 100, 100}, {200, 200, 300, 300}, {150, 148}, true},
        {"3 beside a diagonal", {0, 0, 100, 100}, {200, 200, 300, 300}, {150, 153}, false},
        {"on a horizontal", {0, 0, 100, 40}, {300, 0, 400, 40}, {200, 20}, true},
        {"1 beside a horizontal", {0, 0, 100, 40}, {300, 0, 400, 40}, {200, 21}, false},
        {"past the end", {0, 0, 100, 40}, {300, 0, 400, 40}, {351, 20}, false},
        {"on a vertical", {0, 0, 100, 40}, {0, 300, 100, 340}, {50, 100}, true},
        // Centres (50, 20) and (350, 120): one unit down for three across, measured up and down.
        {"2 above a shallow link", {0, 0, 100, 40}, {300, 100, 400, 140}, {201, 68}, true},
        {"2 below a shallow link", {0, 0, 100, 40}, {300, 100, 400, 140}, {201, 72}, true},
        {"3 below a shallow link", {0, 0, 100, 40}, {300, 100, 400, 140}, {201, 73}, false},
        // Centres (50, 20) and (150, 320): three units down for one across, measured sideways.
        {"2 beside a steep link", {0, 0, 100, 40}, {100, 300, 200, 340}, {102, 170}, true},
        {"3 beside a steep link", {0, 0, 100, 40}, {100, 300, 200, 340}, {103, 170}, false},
        {"one centre", {0, 0, 100, 40}, {25, 10, 75, 30}, {50, 20}, false},
    };
    for (const Case& c : cases)
    {
        a.box = c.first;
        b.box = c.second;
        EXPECT_EQ(IsOnLink(a, b, c.click.x, c.click.y), c.hit) << c.name;
        EXPECT_EQ(IsOnLink(b, a, c.click.x, c.click.y), c.hit) << c.name << " reversed";
    }
}

// Two links under one point: the lower kind wins, then the earlier handle.
TEST(EditNode, CrossingLinksAreHitInKindThenListOrder)
{
    CLinkweaveDoc doc;
    kxEditNode* source = Place(doc, u"Time Trigger", {0, 0, 100, 40});
    kxEditNode* near = Place(doc, u"Dummy Trigger", {300, 0, 400, 40});
    kxEditNode* far = Place(doc, u"Dummy Trigger", {300, 0, 400, 40});
    std::vector<std::int32_t> subjects;
    source->BindLinkList(&subjects, kxLinkKind::Subject);
    source->AddLink(near, kxLinkKind::Subject);
    source->AddLink(far, kxLinkKind::Normal);
    source->AddLink(near, kxLinkKind::Normal);
    std::int32_t handle = 0;
    kxLinkKind kind = kxLinkKind::Alternate;
    ASSERT_TRUE(source->HitTestLinks(doc.Registry(), 200, 20, handle, kind));
    EXPECT_EQ(handle, far->NodeHandle());
    EXPECT_EQ(kind, kxLinkKind::Normal);
    EXPECT_FALSE(source->HitTestLinks(doc.Registry(), 200, 25, handle, kind));
}

// A slot holds one link; of two lists only the first takes and gives up links, both are drawn.
TEST(EditNode, SlotsAndSecondListsKeepTheirOwnRules)
{
    CLinkweaveDoc doc;
    kxEditNode* source = Place(doc, u"Time Trigger", {0, 0, 100, 40});
    kxEditNode* one = Place(doc, u"Dummy Trigger", {300, 0, 400, 40});
    kxEditNode* two = Place(doc, u"Dummy Trigger", {300, 200, 400, 240});
    std::int32_t slot = 0;
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> second{one->NodeHandle()};
    source->BindLinkSlot(&slot, kxLinkKind::Subject);
    source->BindLinkList(&first, kxLinkKind::Target);
    source->BindLinkList(&second, kxLinkKind::Target);
    EXPECT_FALSE(source->HasLinks(kxLinkKind::Alternate));

    source->AddLink(one, kxLinkKind::Subject);
    source->AddLink(two, kxLinkKind::Subject);
    EXPECT_EQ(slot, two->NodeHandle());
    EXPECT_FALSE(source->IsNewLink(two, kxLinkKind::Subject));
    source->RemoveLink(two, kxLinkKind::Subject);
    EXPECT_EQ(slot, 0);

    source->AddLink(two, kxLinkKind::Target);
    EXPECT_EQ(first, std::vector<std::int32_t>{two->NodeHandle()});
    EXPECT_FALSE(source->IsNewLink(one, kxLinkKind::Target));
    std::int32_t handle = 0;
    kxLinkKind kind = kxLinkKind::Normal;
    EXPECT_TRUE(source->HitTestLinks(doc.Registry(), 200, 20, handle, kind));
    EXPECT_EQ(handle, one->NodeHandle());
    source->RemoveLink(one, kxLinkKind::Target);
    EXPECT_EQ(second, std::vector<std::int32_t>{one->NodeHandle()});
    // Drawn: the slot's 0 resolves to nothing, the two target links are drawn with three lines each.
    EXPECT_EQ(LinksOf(*source, doc.Registry()).size(), 6u);
}

TEST(EditNode, MinimumSizesFollowTheLines)
{
    CLinkweaveDoc doc;
    const BareNode bare;
    EXPECT_EQ(bare.GetMinSize(), (CSize{50, 16}));
    EXPECT_EQ(Place(doc, u"Key Trigger", {})->GetMinSize(), (CSize{150, 53}));
    EXPECT_EQ(Place(doc, u"Reset Trigger", {})->GetMinSize(), (CSize{150, 37}));
    // The binding layer alone has no lines.
    const kxEditBinding<kxTextNote, &kxEditTextNoteTypeName> bound;
    EXPECT_EQ(bound.GetMinSize(), (CSize{150, 21}));
}

TEST(EditNode, DraggingMovesOrResizesAndNormalises)
{
    struct Case
    {
        const char* name;
        CPoint from;
        CPoint to;
        CRect result;
    };
    const Case cases[] = {
        {"top-left corner", {97, 197}, {107, 202}, {110, 205, 250, 240}},
        {"top-right corner", {252, 197}, {262, 202}, {100, 205, 260, 240}},
        {"bottom-left corner", {97, 242}, {107, 247}, {110, 200, 250, 245}},
        {"bottom-right corner", {252, 242}, {262, 232}, {100, 200, 260, 230}},
        {"inside", {150, 220}, {160, 225}, {110, 205, 260, 245}},
        {"left edge past the right", {97, 197}, {357, 197}, {250, 200, 360, 240}},
        {"top edge past the bottom", {252, 197}, {252, 267}, {100, 240, 250, 270}},
    };
    for (const Case& c : cases)
    {
        BareNode node;
        node.box = CRect{100, 200, 250, 240};
        node.DragBy(c.from.x, c.from.y, c.to.x, c.to.y);
        EXPECT_EQ(node.box, c.result) << c.name;
    }
    BareNode node;
    node.box = CRect{100, 200, 250, 240};
    EXPECT_FALSE(node.HitTest(97, 197));
    node.SetSelected(true);
    EXPECT_TRUE(node.HitTest(97, 197));
    EXPECT_FALSE(node.HitTest(250, 220));
}

TEST(EditNode, BoxAndLinesAreDrawnInsideTheBox)
{
    CLinkweaveDoc doc;
    kxEditNode* node = Place(doc, u"Count Trigger", {0, 0, 150, 50});
    node->SetSelected(true);
    RecordingDC dc;
    node->Draw(dc);
    ASSERT_EQ(dc.rectangles.size(), 2u);
    EXPECT_EQ(dc.rectangles[0].rect, (CRect{0, 0, 150, 18}));
    EXPECT_EQ(dc.rectangles[0].colour, RGB(0, 0, 196));
    EXPECT_EQ(dc.rectangles[1].colour, kOrangeSelected);
    EXPECT_EQ(dc.fills.size(), 4u);
    // The title, then three lines of which the third falls below the box.
    ASSERT_EQ(dc.texts.size(), 4u);
    EXPECT_EQ(dc.texts[0].text, u"Count Trigger");
    EXPECT_EQ(dc.texts[1].text, u"Operation: <");
    EXPECT_EQ(dc.texts[1].at, (CPoint{2, 19}));
    EXPECT_TRUE(dc.texts[2].visible);
    EXPECT_FALSE(dc.texts[3].visible);
}
