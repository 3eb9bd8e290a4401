#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "editor/graph/Document.h"
#include "editor/graph/LogicTriggerEditors.h"
#include "engine/net/NetNode.h"
#include "platform/mfc/wx/WxDC.h"

namespace
{

wxColour Pixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

} // namespace

// A selected node with a link, drawn through the device context over wxDC into a bitmap.
TEST(WxDraw, NodesAndLinksReachThePixels)
{
    CLinkweaveDoc doc;
    auto* time = new kxEditTimeTrigger();
    auto* dummy = new kxEditDummyTrigger();
    time->SetRect(20, 20, 170, 57);
    dummy->SetRect(300, 20, 450, 57);
    for (kxEditNode* node : {static_cast<kxEditNode*>(time), static_cast<kxEditNode*>(dummy)})
    {
        doc.AppendNode(node);
        doc.Registry()->Add(node->GetRuntimeObject());
    }
    time->AddLink(dummy, kxLinkKind::Normal);
    time->SetSelected(true);

    wxBitmap bitmap(480, 80, 24);
    {
        wxMemoryDC memory(bitmap);
        memory.SetBackground(*wxWHITE_BRUSH);
        memory.Clear();
        kxWxDC dc(memory);
        time->DrawLinks(doc.Registry(), {}, dc);
        time->Draw(dc);
        dummy->Draw(dc);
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
TEST(WxDraw, ZoomedTitlesAreCutAtTheirBoxAndTheClipEndsWithTheNode)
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
