// The designer's way through the editor on the X server, with the mouse and the keyboard: a copy of the
// sample race opened from the command line, two Time Triggers placed from the palette, the select arrow
// back with a right click, one trigger dragged, the root linked to the first and the first to the second,
// the second's time set to 2.5 with a double click, the screen read back (orange bodies, black links),
// Ctrl+S, the file reopened equal, and the wheel zooming in.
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
#include "EditorFixture.h"
#include "XWheel.h"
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

class EditorGui : public EditorFixture
{
protected:
    // The screen point of a graph point in the view.
    wxPoint Screen(CPoint graph) const
    {
        const CPoint scroll = View()->GetDeviceScrollPosition();
        return View()->Canvas()->ClientToScreen(
            wxPoint(graph.x * View()->Zoom() / 100 - scroll.x, graph.y * View()->Zoom() / 100 - scroll.y));
    }
    static wxPoint Inside(const kxEditNode* node)
    {
        return wxPoint(node->GetRect().left + 40, node->GetRect().top + 25);
    }
    wxPoint Screen(wxPoint graph) const { return Screen(CPoint{graph.x, graph.y}); }

    void ClickPalette(int command)
    {
        // There is no window manager to keep the tool window over the main frame.
        auto* palette = static_cast<wxDialog*>(ThePaletteDialog().nativeWindow);
        palette->Raise();
        Pump(2);
        wxWindow* button = palette->FindWindow(command);
        ASSERT_NE(button, nullptr);
        const wxRect area = button->GetScreenRect();
        MoveTo(wxPoint(area.x + area.width / 2, area.y + area.height / 2));
        input.MouseClick();
    }
    void MoveTo(wxPoint screen)
    {
        input.MouseMove(screen);
        Pump(2);
    }
    // Waits until the view has been told of the move as well: on a busy machine the X server may tell of a
    // move only after the button that follows it has gone up, and a drag then ends short.
    void MoveWithin(wxPoint screen)
    {
        const wxPoint before = motion.last;
        input.MouseMove(screen);
        if (before != screen)
        {
            std::ignore = PumpUntil([&] { return motion.last == screen; });
        }
        Pump(2);
    }
    // Press, move there in a few steps (the view sees the motion with the button held), release.
    void Drag(wxPoint from, wxPoint to)
    {
        MoveWithin(from);
        input.MouseDown();
        Pump(2);
        for (int step = 1; step <= 4; ++step)
        {
            MoveWithin(wxPoint(from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4));
        }
        input.MouseUp();
        Pump(2);
    }

    // The last pointer position a window of the editor was told of, on the screen (the palette's buttons are
    // the toolkit's own and tell nothing).
    struct MotionSeen final : wxEventFilter
    {
        MotionSeen() { wxEvtHandler::AddFilter(this); }
        ~MotionSeen() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override
        {
            if (event.GetEventType() == wxEVT_MOTION)
            {
                if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()))
                {
                    last = window->ClientToScreen(static_cast<wxMouseEvent&>(event).GetPosition());
                }
            }
            return Event_Skip;
        }
        wxPoint last{-1, -1};
    };

    MotionSeen motion;
    wxUIActionSimulator input;
};

wxColour PixelAt(const wxImage& image, wxPoint at)
{
    return wxColour(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y), image.GetBlue(at.x, at.y));
}

// The darkest pixel within two of the point.
int DarkestNear(const wxImage& image, wxPoint at)
{
    int darkest = 255;
    for (int dy = -2; dy <= 2; ++dy)
    {
        for (int dx = -2; dx <= 2; ++dx)
        {
            const wxColour c = PixelAt(image, wxPoint(at.x + dx, at.y + dy));
            darkest = std::min(darkest, std::max({int(c.Red()), int(c.Green()), int(c.Blue())}));
        }
    }
    return darkest;
}

TEST_F(EditorGui, PlaceLinkEditSaveReopenAndZoomWithTheMouse)
{
    WriteSampleScript("Race", dir.File("Scripts/Race.kxScript"));
    ASSERT_TRUE(Start(u"-ME Scripts/Race.kxScript"));
    DialogScript user;
    wxFrame* frame = app.m_pMainWnd;
    frame->SetSize(0, 0, 1280, 1024);
    frame->Raise();
    // The palette to the bottom right, off the nodes it places.
    auto* palette = static_cast<wxDialog*>(ThePaletteDialog().nativeWindow);
    palette->Move(1280 - palette->GetSize().x, 1024 - palette->GetSize().y);
    palette->Raise();
    ASSERT_TRUE(PumpUntil(
        [&] { return View()->Canvas()->IsShownOnScreen() && View()->Canvas()->GetClientSize().x > 900; }));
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
    Drag(Screen(Inside(first)), Screen(Inside(second)));
    ASSERT_TRUE(PumpUntil(
        [&] {
            return first->LinkHandles(kxLinkKind::Normal) == std::vector<std::int32_t>{second->NodeHandle()};
        }));
    const std::vector<std::int32_t> fromRoot = root->LinkHandles(kxLinkKind::Normal);
    EXPECT_NE(std::find(fromRoot.begin(), fromRoot.end(), first->NodeHandle()), fromRoot.end());
    MoveTo(Screen(CPoint{1100, 700}));
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([] { return ThePaletteDialog().GetTool() == kToolSelect; }));

    user.Then(
        [](wxDialog& dialog)
        {
            Type(dialog, 1011, "2.5");
            Click(dialog, IDOK);
        });
    MoveTo(Screen(Inside(second)));
    input.MouseDblClick();
    ASSERT_TRUE(PumpUntil([&] { return user.captions.size() == 1; }));
    EXPECT_EQ(user.captions.front(), "Time Trigger");
    EXPECT_EQ(static_cast<kxEditTimeTrigger*>(second)->duration, 2.5f);
    EXPECT_EQ(static_cast<kxEditTimeTrigger*>(second)->Lines().Line(0), u"Time: 2.50");

    // What the X server shows: the second (selected) orange, the first pale orange, black links between.
    Pump(20);
    const std::string shot = dir.File("editor.png");
    ASSERT_EQ(std::system(("import -window root " + shot).c_str()), 0);
    if (const char* keep = std::getenv("VR_EDITOR_SCREENSHOT"))
    {
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
    }
    wxImage::AddHandler(new wxPNGHandler());
    wxImage screen;
    ASSERT_TRUE(screen.LoadFile(wxString::FromUTF8(shot), wxBITMAP_TYPE_PNG));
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
    Pump();
    ASSERT_NE(app.OpenDocumentFile(u"Scripts/Race.kxScript"), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Doc() != nullptr && View()->Canvas()->IsShownOnScreen(); }));
    EXPECT_EQ(Signature(*Doc()), saved);

    MoveTo(Screen(CPoint{600, 500}));
    ASSERT_TRUE(TurnMouseWheel(1));
    ASSERT_TRUE(PumpUntil([&] { return View()->Zoom() == 92; })) << View()->Zoom();
    ASSERT_TRUE(TurnMouseWheel(-2));
    ASSERT_TRUE(PumpUntil([&] { return View()->Zoom() == 68; })) << View()->Zoom();
}

} // namespace
