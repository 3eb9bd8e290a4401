// The designer's way through the editor on the X server, with the mouse and the keyboard: a copy of the
// sample race opened from the command line, two Time Triggers placed from the palette, the select arrow
// back with a right click, one trigger dragged, the root linked to the first and the first to the second
// (a line following the mouse meanwhile), the second's time set to 2.5 with a double click and Enter, the
// screen read back (orange bodies, black links),
// Ctrl+S, the file reopened equal, the wheel zooming in and out (and scrolling) and a sideways wheel scrolling
// sideways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <vector>

#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include "DialogScript.h"
#include "EditorGui.h"
#include "XServer.h"
#include "editor/PaletteDialog.h"
#include "editor/graph/LogicTriggerEditors.h"
#include "engine/net/NetNode.h"

namespace
{

// What a reopened file must give again: each node's title, box, description lines and links (by the box of
// their target), in an order that does not depend on the document's.
using NodeSignature = std::tuple<std::int32_t, std::int32_t, std::u16string, std::vector<std::u16string>,
                                 std::vector<std::tuple<int, std::int32_t, std::int32_t>>>;

std::vector<NodeSignature> Signature(const CLinkweaveDoc& doc)
{
    std::vector<NodeSignature> nodes;
    for (const kxEditNode* node : doc.nodes)
    {
        std::vector<std::u16string> lines;
        if (const auto* described = dynamic_cast<const kxEditRuntimeNode*>(node))
        {
            for (std::int32_t i = 0; i < described->Lines().GetCount(); ++i)
            {
                lines.push_back(described->Lines().Line(i));
            }
        }
        std::vector<std::tuple<int, std::int32_t, std::int32_t>> links;
        for (int kind = 0; kind < kLinkKindCount; ++kind)
        {
            for (const std::int32_t handle : node->LinkHandles(static_cast<kxLinkKind>(kind)))
            {
                if (const kxEditNode* target = FindEditNode(doc.Registry(), handle))
                {
                    links.emplace_back(kind, target->GetRect().left, target->GetRect().top);
                }
            }
        }
        nodes.emplace_back(node->GetRect().left, node->GetRect().top, node->Title(), lines, links);
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

TEST_F(EditorGui, PlaceLinkEditSaveReopenAndZoomWithTheMouse)
{
    WriteSampleScript("Race", dir.File("Scripts/Race.kxScript"));
    ASSERT_TRUE(Start(u"-ME Scripts/Race.kxScript"));
    DialogScript user;
    // The palette where it starts, at the right, off the nodes the test places.
    ASSERT_TRUE(PumpUntil(
        [&] { return View()->Canvas()->IsShownOnScreen() && View()->Canvas()->GetClientSize().x > 900; }));
    Quiet();
    CLinkweaveDoc& doc = *Doc();
    kxEditNode* root = doc.Root();
    ASSERT_NE(root, nullptr);
    const std::size_t loaded = doc.nodes.size();

    ClickPalette(1038);
    ASSERT_TRUE(PumpUntil([] { return ThePaletteDialog().GetTool() == 8; }));
    MoveTo(Screen(CPoint{700, 600}));
    input.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return doc.nodes.size() == loaded + 1; }));
    MoveTo(Screen(CPoint{700, 800}));
    input.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return doc.nodes.size() == loaded + 2; }));
    kxEditNode* first = doc.nodes[loaded];
    kxEditNode* second = doc.nodes[loaded + 1];
    EXPECT_EQ(first->GetRect().left, 700);
    EXPECT_EQ(first->GetRect().top, 600);

    MoveTo(Screen(CPoint{1100, 700}));
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([] { return ThePaletteDialog().GetTool() == kToolSelect; }));

    Drag(Screen(Inside(second)), Screen(wxPoint(Inside(second).x + 250, Inside(second).y)));
    ASSERT_TRUE(PumpUntil([&] { return second->GetRect().left == 950; })) << second->GetRect().left;

    ClickPalette(1056);
    ASSERT_TRUE(PumpUntil([] { return ThePaletteDialog().GetTool() == kToolNormalLink; }));
    Drag(Screen(Inside(root)), Screen(Inside(first)));
    // While the button is held, a line follows the mouse from the source.
    const wxPoint halfway((Screen(Inside(first)).x + Screen(Inside(second)).x) / 2,
                          (Screen(Inside(first)).y + Screen(Inside(second)).y) / 2);
    const CPoint from = EdgePoint(first->GetRect(), View()->DeviceToGraph(CPoint{
                                                        View()->Canvas()->ScreenToClient(halfway).x,
                                                        View()->Canvas()->ScreenToClient(halfway).y}));
    const wxPoint alongLine((Screen(from).x + halfway.x) / 2, (Screen(from).y + halfway.y) / 2);
    MoveWithin(Screen(Inside(first)));
    Press();
    MoveWithin(halfway);
    ASSERT_TRUE(PumpUntil([&] { return View()->LinkLineActive(); }));
    EXPECT_LT(DarkestNear(ScreenShot(dir.File("linking.png")), alongLine), 100) << "the line to the mouse";
    MoveWithin(Screen(Inside(second)));
    Release();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return first->LinkHandles(kxLinkKind::Normal) == std::vector<std::int32_t>{second->NodeHandle()};
        }));
    const std::vector<std::int32_t> fromRoot = root->LinkHandles(kxLinkKind::Normal);
    EXPECT_NE(std::find(fromRoot.begin(), fromRoot.end(), first->NodeHandle()), fromRoot.end());
    MoveTo(Screen(CPoint{1100, 700}));
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([] { return ThePaletteDialog().GetTool() == kToolSelect; }));

    // Enter is the dialog's OK.
    user.Then(
        [this](wxDialog& dialog)
        {
            Type(dialog, 1011, "2.5");
            dialog.FindWindow(1011)->SetFocus();
            input.Char(WXK_RETURN);
            EXPECT_TRUE(PumpUntil([&] { return !dialog.IsModal(); }));
        });
    MoveTo(Screen(Inside(second)));
    ASSERT_TRUE(DoubleClick());
    ASSERT_TRUE(PumpUntil([&] { return user.captions.size() == 1; }));
    EXPECT_EQ(user.captions.front(), "Time Trigger");
    EXPECT_EQ(static_cast<kxEditTimeTrigger*>(second)->duration, 2.5f);
    EXPECT_EQ(static_cast<kxEditTimeTrigger*>(second)->Lines().Line(0), u"Time: 2.50");

    // What the X server shows: the second (selected) orange, the first pale orange, black links between.
    const wxImage screen = ScreenShot(dir.File("editor.png"));
    ASSERT_TRUE(screen.IsOk());
    const auto bodyOf = [](const kxEditNode* node) {
        return CPoint{node->GetRect().left + 100, node->GetRect().bottom - 6};
    };
    EXPECT_EQ(PixelAt(screen, Screen(bodyOf(second))), wxColour(255, 155, 0));
    EXPECT_EQ(PixelAt(screen, Screen(bodyOf(first))), wxColour(255, 155, 155));
    const CPoint a = first->GetCentre();
    const CPoint b = second->GetCentre();
    EXPECT_LT(DarkestNear(screen, Screen(CPoint{(a.x + b.x) / 2, (a.y + b.y) / 2})), 100) << "the link";
    EXPECT_EQ(PixelAt(screen, Screen(CPoint{(a.x + b.x) / 2 + 60, (a.y + b.y) / 2})),
              wxColour(255, 255, 255));

    input.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return !user.boxes.empty(); }));
    EXPECT_EQ(user.boxes.front().text, "Mission saved");
    const auto saved = Signature(doc);
    EXPECT_EQ(saved.size(), loaded + 2);

    app.DocManager()->CloseDocuments();
    Settle();
    ASSERT_NE(app.OpenDocumentFile(u"Scripts/Race.kxScript"), nullptr);
    WaitForTheView();
    EXPECT_EQ(Signature(*Doc()), saved);

    MoveTo(Screen(CPoint{600, 500}));
    ASSERT_TRUE(TurnMouseWheel(1));
    ASSERT_TRUE(PumpUntil([&] { return View()->Zoom() == 92; })) << View()->Zoom();
    ASSERT_TRUE(TurnMouseWheel(-2));
    ASSERT_TRUE(PumpUntil([&] { return View()->Zoom() == 68; })) << View()->Zoom();

    // A sideways wheel scrolls sideways and leaves the zoom alone.
    View()->SetZoom(150);
    ASSERT_EQ(View()->GetDeviceScrollPosition().x, 0);
    ASSERT_TRUE(TurnMouseWheelSideways(3));
    ASSERT_TRUE(PumpUntil([&] { return View()->GetDeviceScrollPosition().x > 0; }));
    EXPECT_EQ(View()->Zoom(), 150);
    // What the window kept moved with the drawing: the view drawn whole again shows the same.
    const wxImage scrolled = ScreenShot(dir.File("scrolled.png"));
    View()->Invalidate();
    const wxImage redrawn = ScreenShot(dir.File("redrawn.png"));
    ASSERT_TRUE(scrolled.IsOk() && redrawn.IsOk());
    const wxRect canvas = View()->Canvas()->GetScreenRect();
    int differing = 0;
    for (int y = canvas.y; y < canvas.GetBottom(); ++y)
    {
        for (int x = canvas.x; x < canvas.GetRight(); ++x)
        {
            differing += PixelAt(scrolled, wxPoint(x, y)) != PixelAt(redrawn, wxPoint(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0) << "pixels the scroll left wrong";

    // The wheel scrolls the view as well as it zooms it: toward the user, down.
    View()->SetZoom(190);
    View()->ScrollToDevicePosition(CPoint{0, 0});
    Quiet();
    ASSERT_EQ(View()->GetDeviceScrollPosition().y, 0);
    ASSERT_TRUE(TurnMouseWheel(-1));
    ASSERT_TRUE(PumpUntil([&] { return View()->Zoom() == 178 && View()->GetDeviceScrollPosition().y > 0; }))
        << View()->Zoom() << " " << View()->GetDeviceScrollPosition().y;
}

} // namespace
