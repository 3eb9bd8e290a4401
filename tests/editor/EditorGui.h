#pragma once
// The editor played with the mouse and the keyboard on the X server: screen points of graph points, clicks on
// the palette's buttons, drags the view follows step by step, and the screen read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include "EditorFixture.h"
#include "editor/PaletteDialog.h"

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

    void ClickPalette(int command)
    {
        auto* palette = static_cast<wxDialog*>(ThePaletteDialog().nativeWindow);
        ASSERT_NE(palette, nullptr);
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

// The whole screen as the X server shows it; kept as the file VR_EDITOR_SCREENSHOT names, when set.
inline wxImage ScreenShot(const std::string& file)
{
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
