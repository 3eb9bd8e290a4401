#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "editor/graph/Document.h"
#include "editor/graph/LogicTriggerEditors.h"
#include "engine/net/NetNode.h"
#include "platform/mfc/wx/RasterDC.h"
#include "platform/mfc/wx/WxDC.h"

namespace
{

wxColour Pixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// A selected time trigger at (20, 20) linked to a dummy trigger at (300, 20).
class LinkedPair : public ::testing::Test
{
protected:
    LinkedPair()
    {
        time->SetRect(20, 20, 170, 57);
        dummy->SetRect(300, 20, 450, 57);
        for (kxEditNode* node : {static_cast<kxEditNode*>(time), static_cast<kxEditNode*>(dummy)})
        {
            doc.AppendNode(node);
            doc.Registry()->Add(node->GetRuntimeObject());
        }
        time->AddLink(dummy, kxLinkKind::Normal);
        time->SetSelected(true);
    }
    void Draw(CDC& dc) const
    {
        time->DrawLinks(doc.Registry(), {}, dc);
        time->Draw(dc);
        dummy->Draw(dc);
    }

    CLinkweaveDoc doc;
    kxEditTimeTrigger* time = new kxEditTimeTrigger();
    kxEditDummyTrigger* dummy = new kxEditDummyTrigger();
};

using WxDraw = LinkedPair;
using RasterDraw = LinkedPair;

// A graph node without a runtime side, title or description lines: its box alone.
class BareBox final : public kxEditNode
{
public:
    CRect GetRect() const override { return box; }
    void SetRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override { box = CRect{l, t, r, b}; }

    CRect box;
};

// The device pixels a graph rectangle covers at the zoom, as the mapping mode rounds its corners.
wxRect DevicePixels(const CRect& rect, double zoom)
{
    const auto at = [&](std::int32_t v) { return static_cast<int>(std::lround(v * zoom)); };
    return wxRect(wxPoint(at(rect.left), at(rect.top)), wxPoint(at(rect.right) - 1, at(rect.bottom) - 1));
}

// What the drawing gives through the device context over wxDC (as the editor prints), on white at the zoom.
wxImage DrawnThroughWx(const wxSize& size, double zoom, const std::function<void(CDC&)>& draw)
{
    wxBitmap bitmap(size, 24);
    {
        wxMemoryDC memory(bitmap);
        memory.SetBackground(*wxWHITE_BRUSH);
        memory.Clear();
        memory.SetUserScale(zoom, zoom);
        kxWxDC dc(memory);
        draw(dc);
    }
    return bitmap.ConvertToImage();
}

// The toolkit strokes the outline as a path: the corners come out a shade lighter than black.
bool Near(COLORREF a, COLORREF b)
{
    const auto near = [](int x, int y) { return std::abs(x - y) <= 32; };
    return near(GetRValue(a), GetRValue(b)) && near(GetGValue(a), GetGValue(b)) && near(GetBValue(a), GetBValue(b));
}

std::string Rgb(COLORREF colour)
{
    return "(" + std::to_string(GetRValue(colour)) + ", " + std::to_string(GetGValue(colour)) + ", " +
           std::to_string(GetBValue(colour)) + ")";
}

// Where a pixel lies against the device box: its edges, within, or outside.
std::string Where(const wxRect& box, int x, int y)
{
    std::string where;
    for (const auto& [on, name] : {std::pair{y == box.y, "top "}, std::pair{y == box.GetBottom(), "bottom "},
                                   std::pair{x == box.x, "left "}, std::pair{x == box.GetRight(), "right "}})
    {
        where += on && box.Contains(x, y) ? name : "";
    }
    return where.empty() ? (box.Contains(x, y) ? "within" : "outside") : where + "edge";
}

} // namespace

// A selected node with a link, drawn through the device context over wxDC into a bitmap.
TEST_F(WxDraw, NodesAndLinksReachThePixels)
{
    wxBitmap bitmap(480, 80, 24);
    {
        wxMemoryDC memory(bitmap);
        memory.SetBackground(*wxWHITE_BRUSH);
        memory.Clear();
        kxWxDC dc(memory);
        Draw(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    EXPECT_EQ(Pixel(image, 165, 25), wxColour(0, 0, 196)) << "the selected title bar";
    EXPECT_EQ(Pixel(image, 165, 50), wxColour(255, 155, 0)) << "the selected orange body";
    EXPECT_EQ(Pixel(image, 445, 25), wxColour(0, 0, 100)) << "a title bar";
    EXPECT_EQ(Pixel(image, 445, 50), wxColour(255, 155, 155)) << "an orange body";
    EXPECT_EQ(Pixel(image, 16, 16), wxColour(0, 0, 0)) << "a corner handle";
    EXPECT_EQ(Pixel(image, 235, 38), wxColour(0, 0, 0)) << "the link";
    EXPECT_EQ(Pixel(image, 235, 60), wxColour(255, 255, 255)) << "beside the link";
}

// At the view's zoom a title longer than its box is cut at the box's edge, and the clip ends with the node:
// the next node, drawn beside it, is whole.
TEST_F(WxDraw, ZoomedTitlesAreCutAtTheirBoxAndTheClipEndsWithTheNode)
{
    CLinkweaveDoc doc;
    auto* first = new kxEditDummyTrigger();
    auto* second = new kxEditDummyTrigger();
    first->SetTitle(u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    first->SetTitleColour(RGB(0, 0, 0));
    first->SetRect(0, 0, 100, 40);
    second->SetRect(200, 0, 300, 40);
    wxBitmap bitmap(300, 60, 24);
    {
        wxMemoryDC memory(bitmap);
        memory.SetBackground(*wxWHITE_BRUSH);
        memory.Clear();
        memory.SetUserScale(0.8, 0.8);
        kxWxDC dc(memory);
        first->Draw(dc);
        second->Draw(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    // Graph x 100 is pixel 80: the first box ends there; the second starts at pixel 160 and ends at 240.
    for (int x = 81; x < 159; ++x)
    {
        for (int y = 0; y < 32; ++y)
        {
            ASSERT_EQ(Pixel(image, x, y), wxColour(255, 255, 255))
                << "beyond the first box at " << x << "," << y;
        }
    }
    EXPECT_EQ(Pixel(image, 235, 28), wxColour(255, 155, 155)) << "the second node's orange body";
    EXPECT_EQ(Pixel(image, 75, 28), wxColour(255, 155, 155)) << "the first node's orange body";
}

// The view's own pixels: nodes and links drawn as GDI draws them, at a zoom and a scroll offset, a part of
// the view alone, put on the window in one copy; and a text met at a new zoom drawn at once, sharp once its
// own picture is made.
TEST_F(RasterDraw, NodesAndLinksLandOnTheirPixels)
{
    struct Case
    {
        double scale;
        double offset;
    };
    // As drawn unscaled, and at zoom 50 scrolled 10 pixels: the same points of the graph.
    for (const Case c : {Case{1.0, 0.0}, Case{0.5, -10.0}})
    {
        SCOPED_TRACE(c.scale);
        kxRasterDC dc(wxRect(0, 0, 480, 80), c.scale, c.offset, c.offset, RGB(255, 255, 255));
        Draw(dc);
        const auto at = [&](int x, int y) {
            return dc.Pixel(static_cast<int>(x * c.scale + c.offset), static_cast<int>(y * c.scale + c.offset));
        };
        EXPECT_EQ(at(165, 24), RGB(0, 0, 196)) << "the selected title bar";
        EXPECT_EQ(at(165, 50), RGB(255, 155, 0)) << "the selected orange body";
        EXPECT_EQ(at(445, 24), RGB(0, 0, 100)) << "a title bar";
        EXPECT_EQ(at(445, 50), RGB(255, 155, 155)) << "an orange body";
        EXPECT_EQ(at(20, 20), RGB(0, 0, 0)) << "the outline";
        EXPECT_EQ(at(16, 16), RGB(0, 0, 0)) << "a corner handle";
        EXPECT_EQ(at(235, 38), RGB(0, 0, 0)) << "the link";
        EXPECT_EQ(at(235, 60), RGB(255, 255, 255)) << "beside the link";
    }
}

// A part of the view: only its pixels are drawn, and they reach the window where they belong.
TEST_F(RasterDraw, APartOfTheViewReachesTheWindowWhereItBelongs)
{
    wxBitmap window(480, 80, 24);
    {
        wxMemoryDC memory(window);
        memory.SetBackground(*wxBLACK_BRUSH);
        memory.Clear();
        // The part from (200, 0), 280 wide: the second node and the link's arrow.
        kxRasterDC dc(wxRect(200, 0, 280, 80), 1.0, 0.0, 0.0, RGB(255, 255, 255));
        Draw(dc);
        EXPECT_EQ(dc.Pixel(445 - 200, 50), RGB(255, 155, 155));
        memory.SetUserScale(2.0, 2.0);
        dc.Present(memory);
    }
    const wxImage image = window.ConvertToImage();
    const auto pixel = [&](int x, int y) { return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)); };
    EXPECT_EQ(pixel(445, 50), wxColour(255, 155, 155));
    EXPECT_EQ(pixel(235, 60), *wxWHITE);
    EXPECT_EQ(pixel(165, 50), *wxBLACK) << "left of the part: not drawn";
}

// The ink of a title bar's text: the box of the pixels lighter than the bar (the titles are white) within the
// bar's device pixels.
wxRect TitleInk(const std::function<int(int x, int y)>& red, const wxRect& bar)
{
    wxRect ink;
    for (int y = bar.y; y < bar.GetBottom(); ++y)
    {
        for (int x = bar.x; x < bar.GetRight(); ++x)
        {
            if (red(x, y) > 128)
            {
                ink.Union(wxRect(x, y, 1, 1));
            }
        }
    }
    return ink;
}

// At a zoom never drawn before, the titles are drawn at once, sharp, where the toolkit draws them at that
// size: each from its glyphs' pictures at that size, with nothing left to be made later.
TEST_F(RasterDraw, ATextAtAZoomNeverDrawnIsDrawnWhereTheToolkitDrawsIt)
{
    for (const double zoom : {1.37, 0.63, 2.41})
    {
        SCOPED_TRACE(zoom);
        const wxSize size(static_cast<int>(480 * zoom), static_cast<int>(80 * zoom));
        kxRasterDC raster(wxRect(wxPoint(0, 0), size), zoom, 0.0, 0.0, RGB(255, 255, 255));
        Draw(raster);
        const wxImage toolkit = DrawnThroughWx(size, zoom, [&](CDC& dc) { Draw(dc); });
        for (const int barLeft : {20, 300})
        {
            // Inside the outline, above the body.
            const wxRect bar(static_cast<int>((barLeft + 2) * zoom), static_cast<int>(22 * zoom),
                             static_cast<int>(146 * zoom), static_cast<int>(14 * zoom));
            const wxRect drawn = TitleInk([&](int x, int y) { return GetRValue(raster.Pixel(x, y)); }, bar);
            const wxRect expected = TitleInk([&](int x, int y) { return toolkit.GetRed(x, y); }, bar);
            ASSERT_FALSE(expected.IsEmpty());
            EXPECT_NEAR(drawn.x, expected.x, 1);
            EXPECT_NEAR(drawn.y, expected.y, 1);
            EXPECT_NEAR(drawn.height, expected.height, 1);
            EXPECT_NEAR(drawn.width, expected.width, 1 + expected.width / 25) << "at the bar at " << barLeft;
        }
    }
}

// A box is outlined on all four sides, its right and bottom edges inside it, at any zoom: the plain rectangle
// and a node's box (its title bar and body) give the pixels the toolkit gives for the same rectangles on whole
// device pixels with a one-pixel pen, through the view's context and through the printer's.
TEST(BoxDraw, EveryEdgeLiesWhereTheToolkitDrawsIt)
{
    constexpr COLORREF kWhite = RGB(255, 255, 255);
    const CRect box{20, 15, 170, 52};
    const wxSize size(400, 140);
    BareBox node;
    node.SetRect(box.left, box.top, box.right, box.bottom);
    for (const double zoom : {1.0, 0.8, 2.0})
    {
        for (const bool isNode : {false, true})
        {
            // The rectangles as the toolkit draws them: the plain one in green; the node's title bar
            // (one text line and 2 high) in the title brush, its body under it in the body brush.
            struct Part
            {
                CRect rect;
                COLORREF brush;
            };
            std::vector<Part> parts;
            if (!isNode)
            {
                parts.push_back({box, RGB(0, 128, 0)});
            }
            else
            {
                kxRasterDC measure(wxRect(0, 0, 1, 1), zoom, 0.0, 0.0, kWhite);
                measure.SelectObject(&node.MeasureFont());
                TEXTMETRIC metrics;
                measure.GetTextMetrics(metrics);
                const std::int32_t bar = box.top + metrics.tmHeight + 2;
                parts.push_back({CRect{box.left, box.top, box.right, bar}, RGB(0, 0, 100)});
                parts.push_back({CRect{box.left, bar, box.right, box.bottom}, node.BodyColour(false)});
            }
            wxBitmap toolkitBitmap(size, 24);
            {
                wxMemoryDC memory(toolkitBitmap);
                memory.SetBackground(*wxWHITE_BRUSH);
                memory.Clear();
                memory.SetPen(wxPen(*wxBLACK, 1));
                for (const Part& part : parts)
                {
                    memory.SetBrush(wxBrush(wxColour(GetRValue(part.brush), GetGValue(part.brush), GetBValue(part.brush))));
                    memory.DrawRectangle(DevicePixels(part.rect, zoom));
                }
            }
            const wxImage toolkit = toolkitBitmap.ConvertToImage();
            const auto draw = [&](CDC& dc)
            {
                if (isNode)
                {
                    node.Draw(dc);
                    return;
                }
                const CBrush green(RGB(0, 128, 0));
                dc.SelectObject(&green);
                dc.Rectangle(box);
            };

            kxRasterDC raster(wxRect(wxPoint(0, 0), size), zoom, 0.0, 0.0, kWhite);
            draw(raster);
            const wxImage printed = DrawnThroughWx(size, zoom, draw);

            const wxRect device = DevicePixels(box, zoom);
            struct Drawing
            {
                const char* name;
                std::function<COLORREF(int x, int y)> pixel;
            };
            const Drawing drawings[] = {
                {"the view's", [&](int x, int y) { return raster.Pixel(x, y); }},
                {"the printer's", [&](int x, int y) { return RGB(printed.GetRed(x, y), printed.GetGreen(x, y), printed.GetBlue(x, y)); }},
            };
            for (const Drawing& drawing : drawings)
            {
                // The pixels that differ, by where they lie, and the first of each.
                std::map<std::string, std::pair<int, std::string>> wrong;
                for (int y = device.y - 2; y <= device.GetBottom() + 2; ++y)
                {
                    for (int x = device.x - 2; x <= device.GetRight() + 2; ++x)
                    {
                        const COLORREF expected = RGB(toolkit.GetRed(x, y), toolkit.GetGreen(x, y), toolkit.GetBlue(x, y));
                        const COLORREF drawn = drawing.pixel(x, y);
                        if (!Near(drawn, expected) && wrong[Where(device, x, y)].first++ == 0)
                        {
                            std::ostringstream first;
                            first << x << "," << y << " is " << Rgb(drawn) << ", the toolkit's " << Rgb(expected);
                            wrong[Where(device, x, y)].second = first.str();
                        }
                    }
                }
                for (const auto& [where, count] : wrong)
                {
                    ADD_FAILURE() << drawing.name << (isNode ? " node box" : " rectangle") << " at zoom "
                                  << std::lround(zoom * 100) << ", " << where << ": " << count.first
                                  << " pixels differ, first " << count.second;
                }
            }
        }
    }
}
