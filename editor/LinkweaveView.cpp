/*
 * Shows a mission's node graph in a scrolling, zooming window and turns mouse and key input into
 * edits of it. Handlers first convert device pixels to graph units, then the palette's current
 * tool decides whether a press places a node, selects, or starts a link. Edits go through the
 * selection and the document, then mark the document modified and invalidate what changed. Zoom,
 * scroll position and graphOrigin together define the mapping, and DeviceToGraph, DeviceRect and
 * OnDraw must agree on it. OnInitialUpdate has to give the selection its document before input
 * arrives. Printing uses a separate drawing path with its own scale.
 */
#include "editor/LinkweaveView.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <wx/dc.h>
#include <wx/prntbase.h>

#include "editor/CarSettingsDialog.h"
#include "editor/EditorResources.h"
#include "editor/graph/Document.h"
#include "engine/net/NetNode.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/mfc/wx/RasterDC.h"
#include "platform/mfc/wx/WinApp.h"
#include "platform/mfc/wx/WxDC.h"

namespace
{

// How far the scrollable area reaches beyond a node at negative coordinates: its corner handles and a gap.
constexpr std::int32_t kNegativeMargin = 20;
// Around the graph on a printed page, in graph units.
constexpr std::int32_t kPrintMargin = 10;

// v / viewport × window in floating point, truncated toward zero.
std::int32_t Scale(std::int32_t value, std::int32_t from, std::int32_t to)
{
    // Dividing in floating point keeps value × to from overflowing 32 bits. Scale(10, 75, 100)
    // gives 13 and Scale(-10, 75, 100) gives -13, not -14. The divisor must not be zero, which the
    // lower zoom limits ensure.
    return static_cast<std::int32_t>(static_cast<double>(value) / from * to);
}

// The boxes of all nodes together; empty when there are none.
CRect GraphBounds(const CLinkweaveDoc& doc)
{
    CRect bounds;
    // The first box replaces the default rectangle instead of being merged with it; otherwise a
    // graph far from the origin would get bounds stretched back to it.
    bool first = true;
    for (const kxEditNode* node : doc.nodes)
    {
        const CRect box = node->GetRect();
        bounds = first ? box
                       : CRect{std::min(bounds.left, box.left), std::min(bounds.top, box.top),
                               std::max(bounds.right, box.right), std::max(bounds.bottom, box.bottom)};
        first = false;
    }
    return bounds;
}

// The graph on one page: its nodes' bounds and a margin fill the page's printable area, no larger than the
// view shows them on the screen.
class kxGraphPrintout final : public wxPrintout
{
public:
    explicit kxGraphPrintout(const CLinkweaveView& graphView) : wxPrintout(wxS("Mission")), view(graphView) {}

    // One page, as the preview and the print dialog count them.
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override
    {
        *minPage = 1;
        *maxPage = 1;
        *pageFrom = 1;
        *pageTo = 1;
    }

    // Picks one scale for both directions, so the graph keeps its proportions, then shifts the
    // origin and draws through the view. Returning false tells the print framework to stop the
    // job.
    bool OnPrintPage(int page) override
    {
        wxDC* dc = GetDC();
        const CLinkweaveDoc* doc = view.GetDocument();
        if (page != 1 || dc == nullptr || doc == nullptr)
        {
            return false;
        }
        CRect bounds = GraphBounds(*doc);
        bounds = CRect{bounds.left - kPrintMargin, bounds.top - kPrintMargin, bounds.right + kPrintMargin,
                       bounds.bottom + kPrintMargin};
        // The scale that fits the bounds on the page, and the one that gives the screen's size at the zoom.
        FitThisSizeToPage(wxSize(std::max(bounds.Width(), 1), std::max(bounds.Height(), 1)));
        // Both mapping calls work by setting the context's user scale, so the fitting scale must
        // be read back before MapScreenSizeToPage overwrites it.
        double fitX = 1.0;
        double fitY = 1.0;
        dc->GetUserScale(&fitX, &fitY);
        MapScreenSizeToPage();
        double screenX = 1.0;
        double screenY = 1.0;
        dc->GetUserScale(&screenX, &screenY);
        const double zoom = view.Zoom() / 100.0;
        // The smallest wins: with a fit of 0.5 and a screen scale of 2.0 at zoom 50, the
        // candidates are 0.5 and 1.0, and the page gets 0.5.
        const double scale = std::min({fitX, fitY, screenX * zoom, screenY * zoom});
        // The scale must be in place before the page rectangle is read, because that rectangle is
        // given in logical units.
        dc->SetUserScale(scale, scale);
        // The bounds' corner at the printable area's corner.
        const wxRect area = GetLogicalPageRect();
        // OffsetLogicalOrigin moves the origin from where it stands, so it is first put back to
        // zero.
        dc->SetLogicalOrigin(0, 0);
        OffsetLogicalOrigin(area.x - bounds.left, area.y - bounds.top);
        kxWxDC graph(*dc);
        // With no visible rectangle passed, no node is left out.
        view.DrawGraph(graph);
        return true;
    }

private:
    // Not owned. The view must outlive the printout, which reads the document and the zoom when
    // the page is printed.
    const CLinkweaveView& view;
};

} // namespace


CLinkweaveView::CLinkweaveView()
{
    CreatePaletteWindow();
    // The handlers are bound on the view itself, so a command acts on this view's document and the
    // captured pointer lives as long as the binding.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnRunMission(); }, WxCommandId(ID_RUN_MISSION));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnRunSelection(); }, WxCommandId(ID_RUN_SELECTION));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnCarSettings(); }, WxCommandId(ID_CAR_SETTINGS));
}

// The palette holds a plain pointer to the view it serves, which would otherwise be left pointing
// at a destroyed object.
CLinkweaveView::~CLinkweaveView()
{
    // Another view may serve the palette already.
    if (ThePaletteDialog().View() == this)
    {
        ThePaletteDialog().SetView(nullptr);
    }
}

// The wx document is a wrapper whose Document() is the mission itself. The result is null when the
// view has no document or one of another type, so callers test it.
CLinkweaveDoc* CLinkweaveView::GetDocument() const
{
    auto* held = dynamic_cast<kxWxDocument*>(wxView::GetDocument());
    return held != nullptr ? static_cast<CLinkweaveDoc*>(held->Document()) : nullptr;
}

// The inverse of DeviceRect. At zoom 50 with scroll 30 and graph origin -40, pixel 10 gives 20 +
// 60 - 40 = 40. Point and scroll are truncated separately, so the result can be a unit off from
// scaling their sum.
CPoint CLinkweaveView::DeviceToGraph(CPoint point) const
{
    const CPoint scroll = GetDeviceScrollPosition();
    return CPoint{Scale(point.x, viewportExtent.cx, windowExtent.cx) +
                      Scale(scroll.x, viewportExtent.cx, windowExtent.cx) + graphOrigin.x,
                  Scale(point.y, viewportExtent.cy, windowExtent.cy) +
                      Scale(scroll.y, viewportExtent.cy, windowExtent.cy) + graphOrigin.y};
}

void CLinkweaveView::SetZoom(std::int32_t zoom)
{
    // Both limits are exclusive: 6 to 199 is accepted, and other values leave the zoom as it was.
    if (zoom > 5 && zoom < 200)
    {
        viewportExtent = CSize{zoom, zoom};
        ZoomChanged();
    }
}

void CLinkweaveView::ZoomIn()
{
    viewportExtent = CSize{viewportExtent.cx + 25, viewportExtent.cy + 25};
    ZoomChanged();
}

void CLinkweaveView::ZoomOut()
{
    // Keeps the extent positive, as DeviceToGraph divides by it: 26 still steps down to 1, while
    // 25 stays.
    if (viewportExtent.cy > 25)
    {
        viewportExtent = CSize{viewportExtent.cx - 25, viewportExtent.cy - 25};
        ZoomChanged();
    }
}

// Each zoom change ends here. The scroll area is measured in device pixels, so it must be
// recomputed before the redraw. The palette's display is refreshed just when it serves this view.
void CLinkweaveView::ZoomChanged()
{
    UpdateScrollSizes();
    if (ThePaletteDialog().View() == this)
    {
        ThePaletteDialog().RefreshZoom();
    }
    Redraw();
}

void CLinkweaveView::UpdateScrollSizes()
{
    UpdateScrollSizes(true);
}

// Fits the scrollable area to the nodes, from graphOrigin to 100 units past the rightmost and
// lowest edges. With mayShrink false, as during a drag, the area can grow but not contract, so it
// does not shift back under the mouse.
void CLinkweaveView::UpdateScrollSizes(bool mayShrink)
{
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    CPoint origin;
    if (const CLinkweaveDoc* doc = GetDocument())
    {
        for (const kxEditNode* node : doc->nodes)
        {
            const CRect box = node->GetRect();
            right = std::max(right, box.right);
            bottom = std::max(bottom, box.bottom);
            origin.x = std::min(origin.x, box.left);
            origin.y = std::min(origin.y, box.top);
        }
    }
    // The origin stays at 0 unless a node lies at negative coordinates: a left edge of -30 gives
    // -50.
    origin.x = origin.x < 0 ? origin.x - kNegativeMargin : 0;
    origin.y = origin.y < 0 ? origin.y - kNegativeMargin : 0;
    if (!mayShrink)
    {
        origin = CPoint{std::min(origin.x, graphOrigin.x), std::min(origin.y, graphOrigin.y)};
    }
    // The drawing stays where it is on the screen when the area grows or shrinks at its top or left.
    const CPoint moved{origin.x - graphOrigin.x, origin.y - graphOrigin.y};
    // Read before the sizes change, since the correction further down starts from the old
    // position.
    const CPoint scroll = GetDeviceScrollPosition();
    graphOrigin = origin;
    // Node extents are graph units, the scroll size is pixels: right edge 400 with origin -50 at
    // zoom 50 gives 550 units, or 275 pixels.
    CSize size{Scale(right + 100 - origin.x, windowExtent.cx, viewportExtent.cx),
               Scale(bottom + 100 - origin.y, windowExtent.cy, viewportExtent.cy)};
    if (!mayShrink && Canvas() != nullptr)
    {
        const CSize now = GetTotalSize();
        const wxSize client = Canvas()->GetClientSize();
        // Growth adds half a window in reserve, so the area is not resized at each mouse move.
        // With 1000 now, 1010 needed and a client width of 600, it becomes 1310 and stays there
        // until that is passed.
        size.cx = size.cx <= now.cx ? now.cx : size.cx + client.x / 2;
        size.cy = size.cy <= now.cy ? now.cy : size.cy + client.y / 2;
    }
    SetScrollSizes(MM_TEXT, size);
    if (moved.x != 0 || moved.y != 0)
    {
        // An origin going from 0 to -50 at zoom 100 makes moved.x -50, so the scroll position
        // rises by 50 and the nodes keep their place on the screen.
        ScrollToDevicePosition(CPoint{scroll.x - Scale(moved.x, windowExtent.cx, viewportExtent.cx),
                                      scroll.y - Scale(moved.y, windowExtent.cy, viewportExtent.cy)});
        Redraw();
    }
}

// Puts the node's top-left corner at the point, in graph units and at its minimum size, then hands
// it to the document. The view must have a document.
void CLinkweaveView::PlaceNode(kxEditNode* node, CPoint point)
{
    CLinkweaveDoc* doc = GetDocument();
    const CSize size = node->GetMinSize();
    node->SetRect(point.x, point.y, point.x + size.cx, point.y + size.cy);
    doc->AppendNode(node);
    // Links are resolved by handle through this registry, so a node with a runtime object has to
    // be entered there as well.
    if (kxMessageHandler* runtime = node->GetRuntimeObject())
    {
        doc->Registry()->Add(runtime);
    }
    selection.SelectNode(node, true);
    MarkModified();
    InvalidateRect(DeviceRect(node->GetRect()));
}

void CLinkweaveView::MarkModified()
{
    if (CLinkweaveDoc* doc = GetDocument())
    {
        doc->SetModifiedFlag(true);
    }
}

// The inverse of DeviceToGraph: at zoom 50 with scroll 30 and graph origin -40, graph 40 becomes
// 40 - 30 = 10. The margin is added after scaling, so it keeps its pixel size at any zoom.
CRect CLinkweaveView::DeviceRect(const CRect& graph) const
{
    const CPoint scroll = GetDeviceScrollPosition();
    const auto x = [&](std::int32_t v) { return Scale(v - graphOrigin.x, windowExtent.cx, viewportExtent.cx) - scroll.x; };
    const auto y = [&](std::int32_t v) { return Scale(v - graphOrigin.y, windowExtent.cy, viewportExtent.cy) - scroll.y; };
    // A pixel more on each side for the outline and the corner handles.
    return CRect{x(graph.left) - 8, y(graph.top) - 8, x(graph.right) + 8, y(graph.bottom) + 8};
}

void CLinkweaveView::OnDraw(wxDC* dc)
{
    if (GetDocument() == nullptr)
    {
        return;
    }
    // The device pixels to draw: what the paint asks for, else the whole context (a bitmap).
    dc->SetUserScale(1.0, 1.0);
    // With scale and origin neutral, the clipping box comes out in pixels relative to the device
    // origin; adding that origin below gives true device pixels.
    dc->SetLogicalOrigin(0, 0);
    const wxPoint deviceOrigin = dc->GetDeviceOrigin();
    wxRect area;
    dc->GetClippingBox(area);
    if (area.IsEmpty())
    {
        area = wxRect(wxPoint(0, 0), dc->GetSize());
    }
    else
    {
        area.Offset(deviceOrigin);
    }
    // The window extent 100 and the viewport extent the zoom, from the graph origin.
    const double scale = static_cast<double>(viewportExtent.cx) / windowExtent.cx;
    // Graph x lands on pixel x × scale + offsetX. Device origin -30, graph origin -40 and zoom 50
    // give an offset of -10, so graph 40 falls on pixel 10, as in DeviceRect.
    const double offsetX = deviceOrigin.x - graphOrigin.x * scale;
    const double offsetY = deviceOrigin.y - graphOrigin.y * scale;
    kxRasterDC graph(*dc, area, scale, offsetX, offsetY, RGB(255, 255, 255));
    // The area mapped back to graph units, rounded outward and widened by one unit so that nothing
    // partly covered is dropped. GetRight and GetBottom name the last pixel inside, hence the + 1.
    const CRect visible{static_cast<std::int32_t>(std::floor((area.x - offsetX) / scale)) - 1,
                        static_cast<std::int32_t>(std::floor((area.y - offsetY) / scale)) - 1,
                        static_cast<std::int32_t>(std::ceil((area.GetRight() + 1 - offsetX) / scale)) + 1,
                        static_cast<std::int32_t>(std::ceil((area.GetBottom() + 1 - offsetY) / scale)) + 1};
    DrawGraph(graph, visible);
    graph.Present(*dc);
}

// Paints from back to front: band, links, nodes, then the link line, so nodes cover links. A null
// rectangle means no clipping. The raster overload must produce the same stacking, so a change of
// order belongs in both.
void CLinkweaveView::DrawGraph(CDC& dc, const CRect* visible) const
{
    const CLinkweaveDoc* doc = GetDocument();
    if (doc == nullptr)
    {
        return;
    }
    DrawBand(dc);
    for (const kxEditNode* node : doc->nodes)
    {
        node->DrawLinks(doc->Registry(), selection.SelectedLinks(), dc, visible);
    }
    for (const kxEditNode* node : doc->nodes)
    {
        if (visible == nullptr || Shows(*node, *visible))
        {
            node->Draw(dc);
        }
    }
    if (linkLineActive)
    {
        DrawLinkLine(dc);
    }
}

// The same picture as the other overload, painted from front to back: what is already covered by a
// node need not be painted again.
void CLinkweaveView::DrawGraph(kxRasterDC& dc, const CRect& visible) const
{
    const CLinkweaveDoc* doc = GetDocument();
    if (doc == nullptr)
    {
        return;
    }
    // The nodes from the last (on top) to the first, each hiding what lies under it; then, under all of them,
    // the band and the links. The line the link tool draws is over everything.
    dc.SetOccluding(true);
    for (auto node = doc->nodes.rbegin(); node != doc->nodes.rend(); ++node)
    {
        if (Shows(**node, visible))
        {
            dc.BeginOccluder();
            (*node)->Draw(dc);
            dc.EndOccluder();
        }
    }
    DrawBand(dc);
    for (const kxEditNode* node : doc->nodes)
    {
        node->DrawLinks(doc->Registry(), selection.SelectedLinks(), dc, &visible);
    }
    // Occlusion must be off by now, or the nodes would hide the link line.
    dc.SetOccluding(false);
    if (linkLineActive)
    {
        DrawLinkLine(dc);
    }
}

void CLinkweaveView::DrawBand(CDC& dc) const
{
    if (bandActive)
    {
        dc.SetBkMode(TRANSPARENT);
        // The band runs from the press to the mouse, so dragging up or left swaps its sides. A
        // copy is put in order; the member keeps its direction.
        CRect area = band;
        area.NormalizeRect();
        dc.Rectangle(area);
    }
}

bool CLinkweaveView::Shows(const kxEditNode& node, const CRect& visible)
{
    // A node's handles and outline reach a little beyond its box.
    constexpr std::int32_t kHandles = 8;
    // A box ending at 100 still counts for an area starting at 105, because its handles may reach
    // 108.
    const CRect box = node.GetRect();
    return Overlaps(CRect{box.left - kHandles, box.top - kHandles, box.right + kHandles, box.bottom + kHandles},
                    visible);
}

void CLinkweaveView::DrawLinkLine(CDC& dc) const
{
    kxLinkKind kind = kxLinkKind::Normal;
    // The line needs exactly one source node and a link tool, whose kind gives the colour. The
    // tool can change while the button is down, as a right click sets it back to selecting.
    if (selection.SelectedNodes().size() != 1 || !LinkKindOfTool(ThePaletteDialog().GetTool(), kind))
    {
        return;
    }
    const CPoint from = EdgePoint(selection.SelectedNodes().front()->GetRect(), linkLineEnd);
    const CPen pen(PS_SOLID, 1, LinkColour(kind));
    const CPen* previous = dc.SelectObject(&pen);
    dc.MoveTo(from.x, from.y);
    dc.LineTo(linkLineEnd.x, linkLineEnd.y);
    // The pen is local, so the previous one must be selected again before it goes out of scope.
    dc.SelectObject(previous);
}

// The graph area that a drag of the selection affects: the selected boxes and the links at either
// of their ends. OnMouseMove takes it before and after a move and invalidates both.
CRect CLinkweaveView::SelectionArea() const
{
    const CLinkweaveDoc* doc = GetDocument();
    CRect area;
    bool any = false;
    const auto add = [&](const CRect& more)
    {
        area = any ? CRect{std::min(area.left, more.left), std::min(area.top, more.top),
                           std::max(area.right, more.right), std::max(area.bottom, more.bottom)}
                   : more;
        any = true;
    };
    if (doc == nullptr || selection.SelectedNodes().empty())
    {
        return area;
    }
    // A set of handles, so that testing a link's ends does not search the selection for each link.
    std::unordered_set<std::int32_t> moving;
    for (const kxEditNode* node : selection.SelectedNodes())
    {
        moving.insert(node->NodeHandle());
        add(node->GetRect());
    }
    // The links from and to the selected nodes.
    for (const kxEditNode* node : doc->nodes)
    {
        // Links are listed at their source node, so the whole document is searched to find those
        // that lead into the selection.
        const bool from = moving.count(node->NodeHandle()) != 0;
        for (int kind = 0; kind < kLinkKindCount; ++kind)
        {
            node->ForEachLinkHandle(static_cast<kxLinkKind>(kind), [&](const std::int32_t handle) {
                if (!from && moving.count(handle) == 0)
                {
                    return;
                }
                // A handle that resolves to no node is skipped.
                if (const kxEditNode* target = FindEditNode(doc->Registry(), handle))
                {
                    add(LinkArea(node->GetRect(), target->GetRect()));
                }
            });
        }
    }
    return area;
}

void CLinkweaveView::InvalidateGraph(const CRect& area)
{
    // A straight link has zero width or height and still needs painting; just an area with neither
    // is dropped, as for an empty selection.
    if (area.Width() > 0 || area.Height() > 0)
    {
        InvalidateRect(DeviceRect(area));
    }
}

CRect CLinkweaveView::LinkLineArea() const
{
    if (selection.SelectedNodes().size() != 1)
    {
        return CRect{linkLineEnd.x, linkLineEnd.y, linkLineEnd.x, linkLineEnd.y};
    }
    // Measured from the centre, whereas DrawLinkLine starts at the edge of the box.
    const CPoint from = selection.SelectedNodes().front()->GetCentre();
    return CRect{std::min(from.x, linkLineEnd.x), std::min(from.y, linkLineEnd.y), std::max(from.x, linkLineEnd.x),
                 std::max(from.y, linkLineEnd.y)};
}

wxPrintout* CLinkweaveView::OnCreatePrintout()
{
    // The print framework takes ownership of the printout and deletes it.
    return new kxGraphPrintout(*this);
}

void CLinkweaveView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    // The selection works on the document it is given here, so this must happen before the first
    // click.
    selection.SetDocument(GetDocument());
    SetScrollSizes(MM_TEXT, CSize{100, 100});
    UpdateScrollSizes();
}

void CLinkweaveView::OnActivateView(bool activate, wxView*, wxView*)
{
    // Deactivation is told too, but the palette serves the view that is active at the end.
    if (activate)
    {
        ThePaletteDialog().SetView(this);
    }
}

bool CLinkweaveView::OnClose(bool deleteWindow)
{
    // When the close is refused, the view stays in use and its selection is left alone.
    if (!CScrollView::OnClose(deleteWindow))
    {
        return false;
    }
    // The running game must not place nodes of a document that goes.
    selection.ClearNodes();
    return true;
}

// Chooses by palette tool: a row with a factory places a new node, the select tool selects or
// starts a band, and a link tool picks the source node.
void CLinkweaveView::OnLButtonDown(std::uint32_t flags, CPoint point)
{
    const CPoint q = DeviceToGraph(point);
    // Kept in graph units, so scrolling during a drag does not shift the point where it began.
    downPoint = q;
    lastPoint = q;
    const bool exclusive = (flags & MK_CONTROL) == 0;
    const std::int32_t tool = ThePaletteDialog().GetTool();
    // The table must be built before its rows are read below.
    BuildPaletteTable();
    if (tool >= 0 && tool < kPaletteRowCount && PaletteTable[tool].factory != nullptr)
    {
        if (kxEditNode* node = PaletteTable[tool].factory->CreateDetached())
        {
            PlaceNode(node, q);
        }
        // Runs even when the factory returned no node, and then acts as a plain click.
        if (selection.ClickSelect(q.x, q.y, exclusive))
        {
            Redraw();
        }
        return;
    }
    if (tool == kToolSelect)
    {
        if (selection.ClickSelect(q.x, q.y, exclusive))
        {
            Redraw();
        }
        else
        {
            bandActive = true;
        }
    }
    else if (tool >= kToolNormalLink && tool <= kToolAlternateLink)
    {
        // Ctrl is ignored here, because a link line needs a single source.
        if (selection.ClickSelect(q.x, q.y, true))
        {
            Redraw();
        }
        // From a node, a line follows the mouse until the button goes up on the target.
        linkLineActive = selection.SelectedNodes().size() == 1;
        linkLineEnd = q;
    }
}

void CLinkweaveView::OnMouseMove(std::uint32_t flags, CPoint point)
{
    CLinkweaveDoc* doc = GetDocument();
    if (doc == nullptr)
    {
        return;
    }
    // This registry pointer is global and another view may have set it to its own document's, so
    // it is set again before nodes are dragged.
    EditorNodeRegistry = doc->Registry();
    const CPoint q = DeviceToGraph(point);
    const std::int32_t tool = ThePaletteDialog().GetTool();
    if ((flags & MK_LBUTTON) != 0 && tool == kToolSelect)
    {
        // Only what moves is drawn again: where the selection and its links were, and where they are.
        const CRect before = SelectionArea();
        if (selection.DragSelected(lastPoint.x, lastPoint.y, q.x, q.y))
        {
            MarkModified();
            dragged = true;
            InvalidateGraph(before);
            InvalidateGraph(SelectionArea());
        }
        // Each step moves the selection by the distance since the previous mouse event, not since
        // the press.
        lastPoint = q;
        // Passing false lets the area grow but not shrink until the button goes up.
        UpdateScrollSizes(false);
        if (bandActive)
        {
            CRect old = band;
            old.NormalizeRect();
            band = CRect{downPoint.x, downPoint.y, q.x, q.y};
            CRect now = band;
            now.NormalizeRect();
            // The old band's place has to be painted again too, or its outline would remain on the
            // screen.
            InvalidateGraph(old);
            InvalidateGraph(now);
        }
    }
    else if ((flags & MK_LBUTTON) != 0 && linkLineActive && q != linkLineEnd)
    {
        // LinkLineArea reads linkLineEnd, so it is called once before and once after the change,
        // covering the old line and the new one.
        InvalidateRect(DeviceRect(LinkLineArea()));
        linkLineEnd = q;
        InvalidateRect(DeviceRect(LinkLineArea()));
    }
}

void CLinkweaveView::OnLButtonUp(std::uint32_t flags, CPoint point)
{
    const CPoint q = DeviceToGraph(point);
    const bool exclusive = (flags & MK_CONTROL) == 0;
    const std::int32_t tool = ThePaletteDialog().GetTool();
    // Cleared first, so that the redraw below no longer shows the line.
    linkLineActive = false;
    if (dragged)
    {
        dragged = false;
        // The drag is over, so the area may now shrink to fit the nodes.
        UpdateScrollSizes();
    }
    kxLinkKind kind = kxLinkKind::Normal;
    if (LinkKindOfTool(tool, kind))
    {
        if (selection.MakeLink(q.x, q.y, kind))
        {
            MarkModified();
        }
        // Needed even when no link was made, to erase the line that followed the mouse.
        Redraw();
    }
    else if (tool == kToolSelect && bandActive)
    {
        selection.BandSelect(downPoint.x, downPoint.y, q.x, q.y, exclusive);
        bandActive = false;
        Redraw();
    }
}

void CLinkweaveView::OnLButtonDblClk(std::uint32_t, CPoint point)
{
    const CPoint q = DeviceToGraph(point);
    kxEditNode* node = selection.SelectNodeAt(q.x, q.y, true);
    // The document is marked modified just when EditSettings reports true.
    if (node != nullptr && node->EditSettings(this))
    {
        MarkModified();
        // The description may have more or fewer lines: the area follows the box.
        UpdateScrollSizes();
        Redraw();
    }
}

void CLinkweaveView::OnRButtonDown(std::uint32_t, CPoint)
{
    ThePaletteDialog().SetTool(kToolSelect);
}

bool CLinkweaveView::OnMouseWheel(std::uint32_t, std::int16_t delta, CPoint)
{
    // A usual wheel notch is 120, so it changes the zoom by 12: 100 becomes 112. From 190 the step
    // would give 202, which SetZoom ignores.
    SetZoom(viewportExtent.cx + delta / 10);
    return false;
}

void CLinkweaveView::OnKeyDown(std::uint32_t key)
{
    if (key == VK_DELETE)
    {
        if (selection.DeleteSelection())
        {
            MarkModified();
        }
        Redraw();
    }
}

void CLinkweaveView::OnRunMission()
{
    if (CLinkweaveDoc* doc = GetDocument())
    {
        doc->RunMission();
    }
}

void CLinkweaveView::OnRunSelection()
{
    if (CLinkweaveDoc* doc = GetDocument())
    {
        // Hands over the nodes selected at this moment.
        doc->RunSelection(selection.SelectedNodes());
    }
}

void CLinkweaveView::OnCarSettings()
{
    LoadCarTypes(true);
    // The dialog is modeless and outlives this call, so it is made on the heap. When Create fails
    // it is deleted here.
    auto* dialog = new CCarSettingsDialog();
    if (!dialog->Create(nullptr))
    {
        delete dialog;
        return;
    }
    dialog->ShowWindow(true);
}
