#include "editor/LinkweaveView.h"

#include <algorithm>

#include <wx/dc.h>

#include "editor/CarSettingsDialog.h"
#include "editor/EditorResources.h"
#include "editor/graph/Document.h"
#include "engine/net/NetNode.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/mfc/wx/WinApp.h"
#include "platform/mfc/wx/WxDC.h"

namespace
{

// v / viewport × window in floating point, truncated toward zero.
std::int32_t Scale(std::int32_t value, std::int32_t from, std::int32_t to)
{
    return static_cast<std::int32_t>(static_cast<double>(value) / from * to);
}

} // namespace

CLinkweaveView::CLinkweaveView()
{
    CPaletteDialog& palette = ThePaletteDialog();
    if (!palette.MarkCreated())
    {
        palette.Create(nullptr);
        palette.ShowWindow(true);
    }
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnRunMission(); }, WxCommandId(ID_RUN_MISSION));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnRunSelection(); }, WxCommandId(ID_RUN_SELECTION));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnCarSettings(); }, WxCommandId(ID_CAR_SETTINGS));
}

CLinkweaveView::~CLinkweaveView()
{
    // Another view may serve the palette already.
    if (ThePaletteDialog().View() == this)
    {
        ThePaletteDialog().SetView(nullptr);
    }
}

CLinkweaveDoc* CLinkweaveView::GetDocument() const
{
    auto* held = dynamic_cast<kxWxDocument*>(wxView::GetDocument());
    return held != nullptr ? static_cast<CLinkweaveDoc*>(held->Document()) : nullptr;
}

CPoint CLinkweaveView::DeviceToGraph(CPoint point) const
{
    const CPoint scroll = GetDeviceScrollPosition();
    return CPoint{Scale(point.x, viewportExtent.cx, windowExtent.cx) +
                      Scale(scroll.x, viewportExtent.cx, windowExtent.cx),
                  Scale(point.y, viewportExtent.cy, windowExtent.cy) +
                      Scale(scroll.y, viewportExtent.cy, windowExtent.cy)};
}

void CLinkweaveView::SetZoom(std::int32_t zoom)
{
    if (zoom > 5 && zoom < 200)
    {
        viewportExtent = CSize{zoom, zoom};
        UpdateScrollSizes();
        Redraw();
    }
}

void CLinkweaveView::ZoomIn()
{
    viewportExtent = CSize{viewportExtent.cx + 25, viewportExtent.cy + 25};
    UpdateScrollSizes();
    Redraw();
}

void CLinkweaveView::ZoomOut()
{
    if (viewportExtent.cy > 25)
    {
        viewportExtent = CSize{viewportExtent.cx - 25, viewportExtent.cy - 25};
        UpdateScrollSizes();
        Redraw();
    }
}

void CLinkweaveView::UpdateScrollSizes()
{
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    if (const CLinkweaveDoc* doc = GetDocument())
    {
        for (const kxEditNode* node : doc->nodes)
        {
            const CRect box = node->GetRect();
            right = std::max(right, box.right);
            bottom = std::max(bottom, box.bottom);
        }
    }
    SetScrollSizes(MM_TEXT, CSize{Scale(right + 100, windowExtent.cx, viewportExtent.cx),
                                  Scale(bottom + 100, windowExtent.cy, viewportExtent.cy)});
}

void CLinkweaveView::PlaceNode(kxEditNode* node, CPoint point)
{
    CLinkweaveDoc* doc = GetDocument();
    const CSize size = node->GetMinSize();
    node->SetRect(point.x, point.y, point.x + size.cx, point.y + size.cy);
    doc->AppendNode(node);
    if (kxMessageHandler* runtime = node->GetRuntimeObject())
    {
        doc->Registry()->Add(runtime);
    }
    selection.SelectNode(node, true);
    InvalidateRect(DeviceRect(node->GetRect()));
}

CRect CLinkweaveView::DeviceRect(const CRect& graph) const
{
    const CPoint scroll = GetDeviceScrollPosition();
    // A pixel more on each side for the outline and the corner handles.
    return CRect{Scale(graph.left, windowExtent.cx, viewportExtent.cx) - scroll.x - 8,
                 Scale(graph.top, windowExtent.cy, viewportExtent.cy) - scroll.y - 8,
                 Scale(graph.right, windowExtent.cx, viewportExtent.cx) - scroll.x + 8,
                 Scale(graph.bottom, windowExtent.cy, viewportExtent.cy) - scroll.y + 8};
}

void CLinkweaveView::OnDraw(wxDC* dc)
{
    CLinkweaveDoc* doc = GetDocument();
    if (doc == nullptr)
    {
        return;
    }
    // The window extent 100 and the viewport extent the zoom, over whatever scale a printout has set.
    double scaleX = 1.0;
    double scaleY = 1.0;
    dc->GetUserScale(&scaleX, &scaleY);
    dc->SetUserScale(scaleX * viewportExtent.cx / windowExtent.cx,
                     scaleY * viewportExtent.cy / windowExtent.cy);
    kxWxDC graph(*dc);
    if (bandActive)
    {
        graph.SetBkMode(TRANSPARENT);
        CRect area = band;
        area.NormalizeRect();
        graph.Rectangle(area);
    }
    for (const kxEditNode* node : doc->nodes)
    {
        node->DrawLinks(doc->Registry(), selection.SelectedLinks(), graph);
    }
    for (const kxEditNode* node : doc->nodes)
    {
        node->Draw(graph);
    }
}

void CLinkweaveView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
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
    if (!CScrollView::OnClose(deleteWindow))
    {
        return false;
    }
    // The running game must not place nodes of a document that goes.
    selection.ClearNodes();
    return true;
}

void CLinkweaveView::OnLButtonDown(std::uint32_t flags, CPoint point)
{
    const CPoint q = DeviceToGraph(point);
    downPoint = q;
    lastPoint = q;
    const bool exclusive = (flags & MK_CONTROL) == 0;
    const std::int32_t tool = ThePaletteDialog().GetTool();
    BuildPaletteTable();
    if (tool >= 0 && tool < kPaletteRowCount && PaletteTable[tool].factory != nullptr)
    {
        if (kxEditNode* node = PaletteTable[tool].factory->CreateDetached())
        {
            PlaceNode(node, q);
        }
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
        if (selection.ClickSelect(q.x, q.y, true))
        {
            Redraw();
        }
    }
}

void CLinkweaveView::OnMouseMove(std::uint32_t flags, CPoint point)
{
    CLinkweaveDoc* doc = GetDocument();
    if (doc == nullptr)
    {
        return;
    }
    EditorNodeRegistry = doc->Registry();
    const CPoint q = DeviceToGraph(point);
    if ((flags & MK_LBUTTON) != 0 && ThePaletteDialog().GetTool() == kToolSelect)
    {
        selection.DragSelected(lastPoint.x, lastPoint.y, q.x, q.y);
        Redraw();
        lastPoint = q;
        UpdateScrollSizes();
        if (bandActive)
        {
            band = CRect{downPoint.x, downPoint.y, q.x, q.y};
        }
    }
}

void CLinkweaveView::OnLButtonUp(std::uint32_t flags, CPoint point)
{
    const CPoint q = DeviceToGraph(point);
    const bool exclusive = (flags & MK_CONTROL) == 0;
    const std::int32_t tool = ThePaletteDialog().GetTool();
    kxLinkKind kind = kxLinkKind::Normal;
    if (LinkKindOfTool(tool, kind))
    {
        selection.MakeLink(q.x, q.y, kind);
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
    if (node != nullptr && node->EditSettings(this))
    {
        Redraw();
    }
}

void CLinkweaveView::OnRButtonDown(std::uint32_t, CPoint)
{
    ThePaletteDialog().SetTool(kToolSelect);
}

bool CLinkweaveView::OnMouseWheel(std::uint32_t, std::int16_t delta, CPoint)
{
    SetZoom(viewportExtent.cx + delta / 10);
    return false;
}

void CLinkweaveView::OnKeyDown(std::uint32_t key)
{
    if (key == VK_DELETE)
    {
        selection.DeleteSelection();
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
        doc->RunSelection(selection.SelectedNodes());
    }
}

void CLinkweaveView::OnCarSettings()
{
    LoadCarTypes(true);
    auto* dialog = new CCarSettingsDialog();
    if (!dialog->Create(nullptr))
    {
        delete dialog;
        return;
    }
    dialog->ShowWindow(true);
}
