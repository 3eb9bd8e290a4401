#pragma once
// The editor played with the mouse and the keyboard on the X server: screen points of graph points, clicks on
// the palette's buttons, drags the view follows step by step, and the screen read back. Each step waits for
// what it needs (a window on the screen and at rest, a move, a press, a paint), never for a while.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "EditorFixture.h"
#include "XServer.h"
#include "editor/PaletteDialog.h"

// Waits until the windows are where they stay: the editor has done what it had waiting, a window manager
// (when one runs) what the editor asked of it, and the editor what came of that in turn. Screen points
// taken afterwards are where a click lands, and a stacking seen afterwards is the one that stays.
inline void Quiet()
{
    const bool managed = WindowManagerRuns();
    for (int round = 0; round < 100; ++round)
    {
        Settle();
        if (!managed)
        {
            return;
        }
        ASSERT_TRUE(WindowManagerCaughtUp()) << "the window manager does not answer";
        if (!RoundTrip(wxGetX11Display()) && !wxTheApp->HasPendingEvents())
        {
            return;
        }
    }
    ADD_FAILURE() << "the editor and the window manager never came to rest";
}

// What the windows show has reached the X server, as after a pause in which nothing is done: the editor
// at rest, the paints it has waiting made now, and the server has taken them.
inline void Drawn()
{
    Quiet();
    for (wxWindow* window : wxTopLevelWindows)
    {
        window->Update();
    }
    Settle();
}

class EditorGui : public EditorFixture
{
protected:
    // The screen point of a graph point in the view.
    wxPoint Screen(CPoint graph) const
    {
        const CPoint scroll = View()->GetDeviceScrollPosition();
        const CPoint origin = View()->GraphOrigin();
        return View()->Canvas()->ClientToScreen(wxPoint((graph.x - origin.x) * View()->Zoom() / 100 - scroll.x,
                                                        (graph.y - origin.y) * View()->Zoom() / 100 - scroll.y));
    }
    static wxPoint Inside(const kxEditNode* node)
    {
        return wxPoint(node->GetRect().left + 40, node->GetRect().top + 25);
    }
    wxPoint Screen(wxPoint graph) const { return Screen(CPoint{graph.x, graph.y}); }

    // The main frame's view on the screen where it stays (see Quiet).
    void WaitForTheView()
    {
        ASSERT_TRUE(PumpUntil([&] { return View() != nullptr && View()->Canvas()->IsShownOnScreen(); }));
        Quiet();
    }

    void ClickPalette(int command)
    {
        auto* palette = static_cast<wxDialog*>(ThePaletteDialog().nativeWindow);
        ASSERT_NE(palette, nullptr);
        wxWindow* button = palette->FindWindow(command);
        ASSERT_NE(button, nullptr);
        // The palette where the click lands: on the screen (a window manager maps it when its turn comes) and
        // placed.
        ASSERT_TRUE(PumpUntil([&] { return ShownOnScreen(palette->GetTitle().utf8_string()); }))
            << "the palette is not on the screen";
        Quiet();
        const wxRect area = button->GetScreenRect();
        MoveTo(wxPoint(area.x + area.width / 2, area.y + area.height / 2));
        input.MouseClick();
    }
    void MoveTo(wxPoint screen) { input.MouseMove(screen); }
    // Waits until the view has been told of the move as well: on a busy machine the X server may tell of a
    // move only after the button that follows it has gone up, and a drag then ends short.
    void MoveWithin(wxPoint screen)
    {
        if (wxGetMousePosition() == screen && mouse.last != screen)
        {
            // Already there, unseen: a move there tells nothing, a move from a pixel aside does.
            input.MouseMove(wxPoint(screen.x + 1, screen.y));
        }
        input.MouseMove(screen);
        ASSERT_TRUE(PumpUntil([&] { return mouse.last == screen; }))
            << "the view was not told of the move to " << screen.x << "," << screen.y;
    }
    // The left button down and up where the pointer is, each waited for until a window of the editor has it.
    void Press()
    {
        const int before = mouse.pressed;
        input.MouseDown();
        ASSERT_TRUE(PumpUntil([&] { return mouse.pressed > before; })) << "the press was not seen";
    }
    void Release()
    {
        const int before = mouse.released;
        input.MouseUp();
        ASSERT_TRUE(PumpUntil([&] { return mouse.released > before; })) << "the release was not seen";
    }
    // Press, move there in a few steps (the view sees the motion with the button held), release.
    void Drag(wxPoint from, wxPoint to)
    {
        MoveWithin(from);
        Press();
        for (int step = 1; step <= 4; ++step)
        {
            MoveWithin(wxPoint(from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4));
        }
        Release();
    }

    // What the windows of the editor were told of the mouse: the last pointer position, on the screen (the
    // palette's buttons are the toolkit's own and tell nothing), and how many presses and releases of the
    // left button.
    struct MouseSeen final : wxEventFilter
    {
        MouseSeen() { wxEvtHandler::AddFilter(this); }
        ~MouseSeen() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override
        {
            const wxEventType type = event.GetEventType();
            if (type == wxEVT_MOTION)
            {
                if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()))
                {
                    last = window->ClientToScreen(static_cast<wxMouseEvent&>(event).GetPosition());
                }
            }
            pressed += type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK ? 1 : 0;
            released += type == wxEVT_LEFT_UP ? 1 : 0;
            return Event_Skip;
        }
        wxPoint last{-1, -1};
        int pressed = 0;
        int released = 0;
    };

    MouseSeen mouse;
    wxUIActionSimulator input;
};

inline wxColour PixelAt(const wxImage& image, wxPoint at)
{
    return wxColour(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y), image.GetBlue(at.x, at.y));
}

// The darkest pixel within two of the point.
inline int DarkestNear(const wxImage& image, wxPoint at)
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

// The whole screen as the X server shows it once the editor has drawn what it has to; kept as the file
// VR_EDITOR_SCREENSHOT names, when set.
inline wxImage ScreenShot(const std::string& file)
{
    Drawn();
    wxImage screen;
    if (std::system(("import -window root " + file).c_str()) != 0)
    {
        ADD_FAILURE() << "no screenshot";
        return screen;
    }
    if (const char* keep = std::getenv("VR_EDITOR_SCREENSHOT"))
    {
        std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
    {
        wxImage::AddHandler(new wxPNGHandler());
    }
    EXPECT_TRUE(screen.LoadFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG));
    return screen;
}
