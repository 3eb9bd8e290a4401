// The graph view of a new mission, its messages given as the window delivers them (device pixels, MK_
// flags): where a click lands at a zoom, the zoom's limits, placing, the band, dragging and the scroll area,
// linking, deleting and the right click's select arrow.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/docview.h>
#include <wx/image.h>

#include "DialogScript.h"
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

// A printed page (and the preview's) holds the whole graph: a small one at the view's size on the screen,
// a large one made smaller to fit, nothing past the page's edges.
TEST_F(LinkweaveView, APrintedPageHoldsTheWholeGraph)
{
    const auto print = [&](int width, int height) {
        std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
        wxBitmap page(width, height, 24);
        {
            wxMemoryDC dc(page);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            printout->SetPPIScreen(96, 96);
            printout->SetPPIPrinter(96, 96);
            printout->SetPageSizePixels(width, height);
            printout->SetPaperRectPixels(wxRect(0, 0, width, height));
            printout->SetDC(&dc);
            EXPECT_TRUE(printout->OnPrintPage(1));
            // The preview counts the one page.
            int first = 0;
            int last = 0;
            int from = 0;
            int to = 0;
            printout->GetPageInfo(&first, &last, &from, &to);
            EXPECT_EQ(std::vector<int>({first, last, from, to}), std::vector<int>({1, 1, 1, 1}));
        }
        return page.ConvertToImage();
    };
    // The darkest blue of the title bars: where the image has them, left to right and top to bottom.
    const auto titleBars = [](const wxImage& image) {
        wxRect found;
        for (int y = 0; y < image.GetHeight(); ++y)
        {
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                if (image.GetRed(x, y) == 0 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 100)
                {
                    found.Union(wxRect(x, y, 1, 1));
                }
            }
        }
        return found;
    };
    view->SetZoom(50);
    const CRect box = root->GetRect();
    const wxRect alone = titleBars(print(400, 300));
    EXPECT_NEAR(alone.width, box.Width() / 2, 2) << "at the view's size";

    ThePaletteDialog().SetTool(kTimeTriggerTool);
    Click(Device(CPoint{200, 300}));
    Doc()->nodes.back()->SetRect(3000, 2000, 3150, 2040);
    ThePaletteDialog().SetTool(kToolSelect);
    Click(Device(CPoint{20, 20}));
    const wxRect spread = titleBars(print(1200, 900));
    EXPECT_LT(spread.width, 3050 / 2) << "made smaller than the view shows it";
    EXPECT_GT(spread.GetLeft(), 0);
    EXPECT_GT(spread.GetTop(), 0);
    EXPECT_LT(spread.GetRight(), 1199);
    EXPECT_LT(spread.GetBottom(), 899);
    EXPECT_GT(spread.width, 1000) << "the graph fills the page's width";
}

// Placing, moving, linking, deleting and a dialog's OK change the mission; selecting, a band, a zoom and a
// dialog's Cancel do not.
TEST_F(LinkweaveView, EveryEditMarksTheMissionChanged)
{
    ThePaletteDialog().SetTool(kTimeTriggerTool);
    Click(Device(CPoint{400, 300}));
    Click(Device(CPoint{700, 300}));
    ThePaletteDialog().SetTool(kToolSelect);
    kxEditNode* first = Doc()->nodes[1];
    kxEditNode* second = Doc()->nodes[2];
    DialogScript user;
    struct Edit
    {
        const char* what;
        std::function<void()> act;
        bool changes;
    };
    const Edit edits[] = {
        {"select", [&] { Click(Inside(first)); }, false},
        {"band", [&] {
             view->OnLButtonDown(0, Device(CPoint{50, 50}));
             view->OnMouseMove(MK_LBUTTON, Device(CPoint{900, 600}));
             view->OnLButtonUp(0, Device(CPoint{900, 600}));
         }, false},
        {"zoom", [&] { view->SetZoom(100); }, false},
        {"place", [&] {
             ThePaletteDialog().SetTool(kTimeTriggerTool);
             Click(Device(CPoint{400, 600}));
             ThePaletteDialog().SetTool(kToolSelect);
         }, true},
        {"move", [&] {
             const CPoint grab = Inside(first);
             view->OnLButtonDown(0, grab);
             view->OnMouseMove(MK_LBUTTON, CPoint{grab.x + 30, grab.y});
             view->OnLButtonUp(0, CPoint{grab.x + 30, grab.y});
         }, true},
        {"link", [&] {
             ThePaletteDialog().SetTool(kToolNormalLink);
             view->OnLButtonDown(0, Inside(first));
             view->OnLButtonUp(0, Inside(second));
             ThePaletteDialog().SetTool(kToolSelect);
         }, true},
        {"the same link again", [&] {
             ThePaletteDialog().SetTool(kToolNormalLink);
             view->OnLButtonDown(0, Inside(first));
             view->OnLButtonUp(0, Inside(second));
             ThePaletteDialog().SetTool(kToolSelect);
         }, false},
        {"settings cancelled", [&] {
             user.Then([](wxDialog& dialog) { ::Click(dialog, IDCANCEL); });
             view->OnLButtonDblClk(0, Inside(second));
         }, false},
        {"settings taken", [&] {
             user.Then([](wxDialog& dialog) { ::Click(dialog, IDOK); });
             view->OnLButtonDblClk(0, Inside(second));
         }, true},
        {"delete", [&] {
             Click(Inside(second));
             view->OnKeyDown(VK_DELETE);
         }, true},
    };
    for (const Edit& edit : edits)
    {
        Doc()->SetModifiedFlag(false);
        edit.act();
        EXPECT_EQ(Doc()->IsModified(), edit.changes) << edit.what;
    }
}

// A node at negative coordinates moves the scrollable area's origin up and left, so that it lies inside it;
// the area shrinks back once no node is there.
TEST_F(LinkweaveView, TheScrollAreaReachesNodesAtNegativeCoordinates)
{
    root->SetRect(-300, -40, -150, -19);
    view->UpdateScrollSizes();
    EXPECT_EQ(view->GraphOrigin(), (CPoint{-320, -60}));
    EXPECT_EQ(view->DeviceToGraph(CPoint{0, 0}), (CPoint{-320, -60}));
    EXPECT_EQ(view->GetTotalSize(), (CSize{(0 + 100 + 320) * 80 / 100, (0 + 100 + 60) * 80 / 100}));

    root->SetRect(100, 100, 250, 121);
    view->UpdateScrollSizes();
    EXPECT_EQ(view->GraphOrigin(), (CPoint{0, 0}));
    EXPECT_EQ(view->GetTotalSize(), ExpectedScroll());
}

} // namespace
