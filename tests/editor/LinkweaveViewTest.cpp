// The graph view of a new mission, its messages given as the window delivers them (device pixels, MK_
// flags): where a click lands at a zoom, the zoom's limits, placing, the band, dragging and the scroll area,
// linking, deleting and the right click's select arrow.
#include <gtest/gtest.h>

#include <vector>

#include <wx/dcmemory.h>
#include <wx/docview.h>
#include <wx/image.h>

#include "EditorFixture.h"
#include "editor/EditorResources.h"
#include "editor/PaletteDialog.h"
#include "editor/graph/LogicTriggerEditors.h"

namespace
{

constexpr std::int32_t kTimeTriggerTool = 8;

class LinkweaveView : public EditorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        view = View();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(Doc()->nodes.size(), 1u);
        root = Doc()->nodes.front();
    }
    void TearDown() override { ThePaletteDialog().SetTool(kToolSelect); }

    void Click(CPoint device, std::uint32_t flags = 0)
    {
        view->OnLButtonDown(flags, device);
        view->OnLButtonUp(flags, device);
    }
    // The device point of a graph point at the view's zoom, without scrolling.
    CPoint Device(CPoint graph) const
    {
        return CPoint{graph.x * view->Zoom() / 100, graph.y * view->Zoom() / 100};
    }
    CPoint Inside(const kxEditNode* node) const
    {
        const CRect box = node->GetRect();
        return Device(CPoint{box.left + 20, box.top + 20});
    }
    CSize ExpectedScroll() const
    {
        std::int32_t right = 0;
        std::int32_t bottom = 0;
        for (const kxEditNode* node : Doc()->nodes)
        {
            right = std::max(right, node->GetRect().right);
            bottom = std::max(bottom, node->GetRect().bottom);
        }
        return CSize{(right + 100) * view->Zoom() / 100, (bottom + 100) * view->Zoom() / 100};
    }

    CLinkweaveView* view = nullptr;
    kxEditNode* root = nullptr;
};

struct DeviceCase
{
    std::int32_t zoom;
    CPoint device;
    CPoint graph;
};

TEST_F(LinkweaveView, ADevicePointBecomesAGraphPointTruncated)
{
    const DeviceCase cases[] = {
        {80, {80, 40}, {100, 50}},
        {100, {80, 40}, {80, 40}},
        {30, {7, 10}, {23, 33}},
        {150, {100, 149}, {66, 99}},
    };
    for (const DeviceCase& c : cases)
    {
        view->SetZoom(c.zoom);
        EXPECT_EQ(view->DeviceToGraph(c.device), c.graph) << c.zoom;
    }
    // A node placed with a click lies where the click landed.
    view->SetZoom(80);
    ThePaletteDialog().SetTool(kTimeTriggerTool);
    Click({80, 40});
    ASSERT_EQ(Doc()->nodes.size(), 2u);
    EXPECT_EQ(Doc()->nodes.back()->GetRect().left, 100);
    EXPECT_EQ(Doc()->nodes.back()->GetRect().top, 50);
}

TEST_F(LinkweaveView, TheZoomStaysBetweenFiveAndTwoHundredButForZoomMore)
{
    struct Step
    {
        const char* what;
        std::function<void(CLinkweaveView&)> act;
        std::int32_t zoom;
    };
    const auto wheel = [](std::int16_t delta) {
        return [delta](CLinkweaveView& v) { v.OnMouseWheel(0, delta, CPoint{10, 10}); };
    };
    const Step steps[] = {
        {"zoom box 5", [](CLinkweaveView& v) { v.SetZoom(5); }, 80},
        {"zoom box 200", [](CLinkweaveView& v) { v.SetZoom(200); }, 80},
        {"zoom box 199", [](CLinkweaveView& v) { v.SetZoom(199); }, 199},
        {"zoom more", [](CLinkweaveView& v) { v.ZoomIn(); }, 224},
        {"a notch in, 236", wheel(120), 224},
        {"a notch out, 212", wheel(-120), 224},
        {"zoom less", [](CLinkweaveView& v) { v.ZoomOut(); }, 199},
        {"a notch out", wheel(-120), 187},
        {"half a notch in", wheel(60), 193},
        {"zoom box 30", [](CLinkweaveView& v) { v.SetZoom(30); }, 30},
        {"zoom less from 30", [](CLinkweaveView& v) { v.ZoomOut(); }, 5},
        {"a notch out from 5", wheel(-120), 5},
        {"zoom box 25", [](CLinkweaveView& v) { v.SetZoom(25); }, 25},
        {"zoom less from 25", [](CLinkweaveView& v) { v.ZoomOut(); }, 25},
    };
    for (const Step& step : steps)
    {
        step.act(*view);
        EXPECT_EQ(view->Zoom(), step.zoom) << step.what;
        EXPECT_EQ(view->GetTotalSize(), ExpectedScroll()) << step.what;
    }
}

TEST_F(LinkweaveView, PlacingOverANodeAppendsTheNewOneAndSelectsTheOneBelow)
{
    ThePaletteDialog().SetTool(kTimeTriggerTool);
    Click(Inside(root));
    ASSERT_EQ(Doc()->nodes.size(), 2u);
    kxEditNode* placed = Doc()->nodes.back();
    EXPECT_EQ(placed->Title(), u"Time Trigger");
    EXPECT_NE(placed->NodeHandle(), 0);
    EXPECT_EQ(view->Selection().SelectedNodes(), std::vector<kxEditNode*>{root});

    // On empty space the new node is the one selected; the tool stays for the next click.
    Click(Device(CPoint{600, 400}));
    ASSERT_EQ(Doc()->nodes.size(), 3u);
    EXPECT_EQ(view->Selection().SelectedNodes(), std::vector<kxEditNode*>{Doc()->nodes.back()});
    EXPECT_EQ(ThePaletteDialog().GetTool(), kTimeTriggerTool);

    // A right click anywhere brings the select arrow back.
    view->OnRButtonDown(0, CPoint{5, 5});
    EXPECT_EQ(ThePaletteDialog().GetTool(), kToolSelect);
}

TEST_F(LinkweaveView, TheBandSelectsWhatLiesWhollyInsideAndMovesNothing)
{
    ThePaletteDialog().SetTool(kTimeTriggerTool);
    Click(Device(CPoint{400, 300}));
    Click(Device(CPoint{400, 500}));
    ThePaletteDialog().SetTool(kToolSelect);
    const std::vector<kxEditNode*> placed{Doc()->nodes[1], Doc()->nodes[2]};
    const CRect before = placed[0]->GetRect();

    // From bottom-right to top-left, around both placed nodes and not around the root.
    const CPoint from = Device(CPoint{700, 700});
    const CPoint to = Device(CPoint{350, 250});
    view->OnLButtonDown(0, from);
    EXPECT_TRUE(view->BandActive());
    view->OnMouseMove(MK_LBUTTON, to);
    EXPECT_EQ(view->Band(), (CRect{700, 700, 350, 250}));
    view->OnLButtonUp(0, to);
    EXPECT_FALSE(view->BandActive());
    EXPECT_EQ(view->Selection().SelectedNodes(), placed);
    EXPECT_EQ(placed[0]->GetRect(), before);
}

TEST_F(LinkweaveView, ANodeDraggedRightGrowsTheScrollAreaAHundredUnitsBeyondIt)
{
    const CSize before = view->GetTotalSize();
    EXPECT_EQ(before, ExpectedScroll());
    const CPoint grab = Inside(root);
    view->OnLButtonDown(0, grab);
    view->OnMouseMove(MK_LBUTTON, CPoint{grab.x + 400, grab.y + 200});
    view->OnLButtonUp(0, CPoint{grab.x + 400, grab.y + 200});
    EXPECT_EQ(root->GetRect().left, 100 + 500);
    EXPECT_EQ(root->GetRect().top, 100 + 250);
    EXPECT_EQ(view->GetTotalSize(),
              (CSize{(root->GetRect().right + 100) * 80 / 100, (root->GetRect().bottom + 100) * 80 / 100}));
    EXPECT_GT(view->GetTotalSize().cx, before.cx);
}

TEST_F(LinkweaveView, TheLinkToolLinksTheSourceToTheReleaseAndDeleteRemovesTheSelection)
{
    ThePaletteDialog().SetTool(kTimeTriggerTool);
    Click(Device(CPoint{400, 300}));
    Click(Device(CPoint{700, 300}));
    kxEditNode* first = Doc()->nodes[1];
    kxEditNode* second = Doc()->nodes[2];

    ThePaletteDialog().SetTool(kToolNormalLink);
    view->OnLButtonDown(0, Inside(first));
    view->OnLButtonUp(0, Inside(second));
    EXPECT_EQ(first->LinkHandles(kxLinkKind::Normal), std::vector<std::int32_t>{second->NodeHandle()});
    EXPECT_EQ(view->Selection().SelectedNodes(), std::vector<kxEditNode*>{second});

    ThePaletteDialog().SetTool(kToolSelect);
    view->OnLButtonDown(0, Inside(first));
    view->OnKeyDown(VK_DELETE);
    EXPECT_EQ(Doc()->nodes, (std::vector<kxEditNode*>{root, second}));
    EXPECT_TRUE(SelectedNodeHandles.empty());
}

// Print and Print Preview draw the page through the view's own drawing, at the view's zoom over the
// printout's scale: the root's orange body where the zoom puts it.
TEST_F(LinkweaveView, APrintedPageIsTheViewsDrawingAtItsZoom)
{
    view->SetZoom(50);
    std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
    ASSERT_NE(printout, nullptr);
    wxBitmap page(400, 300, 24);
    {
        wxMemoryDC dc(page);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        printout->SetPPIScreen(96, 96);
        printout->SetPPIPrinter(96, 96);
        printout->SetPageSizePixels(400, 300);
        printout->SetDC(&dc);
        ASSERT_TRUE(printout->OnPrintPage(1));
    }
    const wxImage image = page.ConvertToImage();
    const auto pixel = [&](int x, int y)
    { return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)); };
    // The root's box from graph (100, 100) is from pixel (50, 50) at zoom 50: its title bar, then its body.
    const CRect box = root->GetRect();
    const int x = (box.left + box.right) / 4;
    EXPECT_EQ(pixel(x, box.top / 2 + 2), wxColour(0, 0, 100));
    EXPECT_NE(pixel(x, box.bottom / 2 - 2), *wxWHITE);
    EXPECT_EQ(pixel(x, box.bottom / 2 + 2), *wxWHITE);
    EXPECT_EQ(pixel(box.right / 2 + 2, box.bottom / 2 - 2), *wxWHITE);
}

} // namespace
