#include "platform/mfc/wx/ScrollView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <wx/aui/tabmdi.h>
#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/region.h>
#include <wx/scrolwin.h>

#include <cairo.h>
#include <gtk/gtk.h>

#include "platform/mfc/wx/RasterDC.h"
#include "platform/mfc/wx/WinApp.h"

namespace
{

// How far one scroll step moves, in pixels.
constexpr int kScrollStep = 10;

std::uint32_t FlagsOf(const wxMouseEvent& event)
{
    std::uint32_t flags = 0;
    flags |= event.LeftIsDown() ? MK_LBUTTON : 0;
    flags |= event.RightIsDown() ? MK_RBUTTON : 0;
    flags |= event.MiddleIsDown() ? MK_MBUTTON : 0;
    flags |= event.ShiftDown() ? MK_SHIFT : 0;
    flags |= event.ControlDown() ? MK_CONTROL : 0;
    return flags;
}

CPoint PointOf(const wxMouseEvent& event)
{
    return CPoint{event.GetX(), event.GetY()};
}

// Windows' virtual key of a wxWidgets key code: letters and digits are the same, the others the view asks
// for are translated.
std::uint32_t VirtualKeyOf(int key)
{
    switch (key)
    {
    case WXK_DELETE:
        return VK_DELETE;
    default:
        return static_cast<std::uint32_t>(key);
    }
}

// Counts the changes the views have drawn again: a view's kept pixels stand only while no other view has
// changed anything since it drew them (views may show one document).
long viewChanges = 0;

class ViewCanvas final : public wxScrolledCanvas
{
public:
    ViewCanvas(wxWindow* parent, CScrollView& owner)
        : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxSize(400, 300),
                           wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
          view(owner)
    {
        SetBackgroundColour(*wxWHITE);
        Bind(wxEVT_LEFT_DOWN,
             [this](wxMouseEvent& event)
             {
                 SetFocus();
                 view.OnLButtonDown(FlagsOf(event), PointOf(event));
                 event.Skip();
             });
        ForwardMouse(wxEVT_LEFT_UP, &CScrollView::OnLButtonUp);
        ForwardMouse(wxEVT_LEFT_DCLICK, &CScrollView::OnLButtonDblClk);
        ForwardMouse(wxEVT_RIGHT_DOWN, &CScrollView::OnRButtonDown);
        ForwardMouse(wxEVT_MOTION, &CScrollView::OnMouseMove);
        // The vertical wheel is the view's message; a horizontal one (a tilted wheel, a sideways swipe) only
        // scrolls sideways, as the framework does for it.
        Bind(wxEVT_MOUSEWHEEL,
             [this](wxMouseEvent& event)
             {
                 if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
                 {
                     event.Skip();
                     return;
                 }
                 view.OnMouseWheel(FlagsOf(event), static_cast<std::int16_t>(event.GetWheelRotation()),
                                   PointOf(event));
                 // The framework's scrolling by the wheel, three lines a notch, at once: the view's drawing
                 // after it is then one, where the toolkit's own would scroll only after a first drawing.
                 int x = 0;
                 int y = 0;
                 GetViewStart(&x, &y);
                 const int notches = event.GetWheelRotation() / std::max(event.GetWheelDelta(), 1);
                 Scroll(x, std::max(0, y - notches * event.GetLinesPerAction()));
             });
        Bind(wxEVT_KEY_DOWN,
             [this](wxKeyEvent& event)
             {
                 view.OnKeyDown(VirtualKeyOf(event.GetKeyCode()));
                 event.Skip();
             });
    }

    // The pixels the window shows are kept: what the view has not changed since it drew them is copied, so
    // that an expose (a window that covered it gone) costs a copy. The view draws only the changed part.
    void OnDraw(wxDC& dc) override
    {
        const wxSize size = GetClientSize();
        const wxPoint scroll = CalcUnscrolledPosition(wxPoint(0, 0));
        if (size.x <= 0 || size.y <= 0)
        {
            return;
        }
        if (size == keptSize && scroll != keptScroll && seenChanges == viewChanges)
        {
            Scrolled(scroll);
        }
        if (size != keptSize || scroll != keptScroll || seenChanges != viewChanges)
        {
            kept.assign(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y), 0);
            keptSize = size;
            keptScroll = scroll;
            seenChanges = viewChanges;
            changed = wxRegion(0, 0, size.x, size.y);
        }
        const wxRect asked = GetUpdateRegion().GetBox().Intersect(wxRect(size));
        wxRegion redrawn(asked);
        redrawn.Intersect(changed);
        if (!redrawn.IsEmpty())
        {
            const wxRect box = redrawn.GetBox();
            cairo_surface_t* surface = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(kept.data()), CAIRO_FORMAT_RGB24, size.x, size.y, size.x * 4);
            cairo_t* cairo = cairo_create(surface);
            {
                // The toolkit's context over it leaves the cairo context to its maker.
                wxGCDC pixels(wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cairo));
                pixels.SetDeviceOrigin(-scroll.x, -scroll.y);
                pixels.SetClippingRegion(box.x + scroll.x, box.y + scroll.y, box.width, box.height);
                view.OnDraw(&pixels);
            }
            cairo_destroy(cairo);
            cairo_surface_destroy(surface);
            changed.Subtract(box);
        }
        PresentPixels(dc, kept.data() + static_cast<std::size_t>(asked.y) * static_cast<std::size_t>(size.x) +
                              static_cast<std::size_t>(asked.x),
                      size.x, asked);
    }

    // Scrolled: what was drawn moves with the drawing, and what comes into the window is drawn.
    void Scrolled(const wxPoint& scroll)
    {
        const int dx = scroll.x - keptScroll.x;
        const int dy = scroll.y - keptScroll.y;
        const int width = keptSize.x;
        const int height = keptSize.y;
        if (std::abs(dx) >= width || std::abs(dy) >= height)
        {
            changed = wxRegion(0, 0, width, height);
            keptScroll = scroll;
            return;
        }
        // Row by row, in the order that leaves no row overwritten before it is moved.
        const int rows = height - std::abs(dy);
        const int columns = width - std::abs(dx);
        for (int i = 0; i < rows; ++i)
        {
            const int to = dy > 0 ? i : height - 1 - i;
            const int from = to + dy;
            std::memmove(kept.data() + static_cast<std::size_t>(to) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(std::max(-dx, 0)),
                         kept.data() + static_cast<std::size_t>(from) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(std::max(dx, 0)),
                         static_cast<std::size_t>(columns) * sizeof(std::uint32_t));
        }
        changed.Offset(-dx, -dy);
        wxRegion still(dx > 0 ? 0 : -dx, dy > 0 ? 0 : -dy, columns, rows);
        wxRegion uncovered(0, 0, width, height);
        uncovered.Subtract(still);
        changed.Union(uncovered);
        changed.Intersect(wxRect(0, 0, width, height));
        keptScroll = scroll;
    }

    // The view changed what a part of the window (or all of it) shows.
    void Changed(const wxRect& area)
    {
        if (seenChanges != viewChanges)
        {
            changed = wxRegion(0, 0, keptSize.x, keptSize.y);
        }
        changed.Union(area);
        seenChanges = ++viewChanges;
    }

private:
    // The view's handler of the mouse message, with the framework's handling after it.
    void ForwardMouse(const wxEventTypeTag<wxMouseEvent>& type,
                      void (CScrollView::*handler)(std::uint32_t, CPoint))
    {
        Bind(type,
             [this, handler](wxMouseEvent& event)
             {
                 (view.*handler)(FlagsOf(event), PointOf(event));
                 event.Skip();
             });
    }

    CScrollView& view;
    std::vector<std::uint32_t> kept;
    wxSize keptSize;
    wxPoint keptScroll;
    long seenChanges = -1;
    wxRegion changed;
};

} // namespace

CScrollView::CScrollView() = default;

CScrollView::~CScrollView() = default;

bool CScrollView::OnCreate(wxDocument* document, long flags)
{
    if (!wxView::OnCreate(document, flags))
    {
        return false;
    }
    auto* docTemplate = dynamic_cast<CMultiDocTemplate*>(document->GetDocumentTemplate());
    wxWindow* frame = docTemplate != nullptr ? docTemplate->CreateFrame(document, this) : nullptr;
    if (frame == nullptr)
    {
        return false;
    }
    canvas = new ViewCanvas(frame, *this);
    // Scroll bars beside the drawing, as a scroll view has them, rather than the toolkit's indicators over
    // it, whose fading in and out on every move of the mouse draws the view again from edge to edge.
    if (GTK_IS_SCROLLED_WINDOW(canvas->GetHandle()))
    {
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(canvas->GetHandle()), FALSE);
    }
    nativeWindow = canvas;
    canvas->SetScrollRate(kScrollStep, kScrollStep);
    frame->Show(true);
    // A new frame is the active one, as the framework activates the frame it has just made.
    Activate(true);
    return true;
}

bool CScrollView::OnClose(bool deleteWindow)
{
    // Another view of the document keeps it open: only its last view asks to save it and closes it.
    wxDocument* document = GetDocument();
    const bool lastView = document == nullptr || document->GetViewsVector().size() <= 1;
    if (lastView && !wxView::OnClose(deleteWindow))
    {
        return false;
    }
    Activate(false);
    if (deleteWindow)
    {
        if (wxWindow* frame = GetFrame())
        {
            frame->Destroy();
        }
        SetFrame(nullptr);
    }
    canvas = nullptr;
    nativeWindow = nullptr;
    return true;
}

void CScrollView::SetScrollSizes(int, CSize total)
{
    // The toolkit lays the window out again, and draws it whole, for every new size: only a change is told.
    if (canvas != nullptr && total != totalSize)
    {
        canvas->SetVirtualSize(total.cx, total.cy);
    }
    totalSize = total;
}

CPoint CScrollView::GetDeviceScrollPosition() const
{
    if (canvas == nullptr)
    {
        return {};
    }
    const wxPoint origin = canvas->CalcUnscrolledPosition(wxPoint(0, 0));
    return CPoint{origin.x, origin.y};
}

void CScrollView::ScrollToDevicePosition(CPoint position)
{
    if (canvas != nullptr)
    {
        canvas->Scroll((std::max(position.x, 0) + kScrollStep / 2) / kScrollStep,
                       (std::max(position.y, 0) + kScrollStep / 2) / kScrollStep);
    }
}

void CScrollView::Invalidate()
{
    if (canvas != nullptr)
    {
        static_cast<ViewCanvas*>(canvas)->Changed(wxRect(canvas->GetClientSize()));
        canvas->Refresh(true);
    }
}

void CScrollView::InvalidateRect(const CRect& device)
{
    if (canvas != nullptr)
    {
        CRect area = device;
        area.NormalizeRect();
        const wxRect changed(area.left, area.top, area.Width() + 1, area.Height() + 1);
        static_cast<ViewCanvas*>(canvas)->Changed(changed);
        canvas->RefreshRect(changed, true);
    }
}

void CScrollView::OnLButtonDown(std::uint32_t, CPoint) {}

void CScrollView::OnLButtonUp(std::uint32_t, CPoint) {}

void CScrollView::OnLButtonDblClk(std::uint32_t, CPoint) {}

void CScrollView::OnRButtonDown(std::uint32_t, CPoint) {}

void CScrollView::OnMouseMove(std::uint32_t, CPoint) {}

bool CScrollView::OnMouseWheel(std::uint32_t, std::int16_t, CPoint)
{
    return false;
}

void CScrollView::OnKeyDown(std::uint32_t) {}
