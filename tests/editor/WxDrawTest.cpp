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
