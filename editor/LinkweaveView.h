#pragma once
// CLinkweaveView: the editor's view of a mission document, a scrolling, zoomable drawing of the node graph.
// The user places nodes with the palette's current tool, selects and drags nodes, draws a band around
// nodes, makes and selects links, deletes, opens a node's settings with a double click and runs the
// mission; selection and link editing are its controller's (kxGraphSelection). Every change of the graph
// marks the document modified.
//
// Graph coordinates are the drawing's logical units: a graph unit is zoom/100 device pixels (window extent
// 100, viewport extent the zoom). Device points become graph points by truncating each term toward zero.
// The scrollable area starts at graph (0, 0), or further up and left when a node lies at negative
// coordinates (a file may place one there), so that every node can be reached.
#include <cstdint>

#include "editor/PaletteDialog.h"
#include "editor/graph/GraphSelection.h"
#include "platform/mfc/wx/ScrollView.h"

class CLinkweaveDoc;
class kxRasterDC;

class CLinkweaveView final : public CScrollView, public kxPaletteView
{
public:
    CLinkweaveView();
    ~CLinkweaveView() override;

    // Null before the view has its document.
    CLinkweaveDoc* GetDocument() const;

    CPoint DeviceToGraph(CPoint point) const;
    // Taken only between 5 and 200, both excluded.
    void SetZoom(std::int32_t zoom) override;
    // 25 more, without bound.
    void ZoomIn() override;
    // 25 less while the zoom is above 25.
    void ZoomOut() override;
    std::int32_t Zoom() const override { return viewportExtent.cx; }
    // The drawing's size: 100 units beyond the farthest right and bottom edges, in device pixels, from the
    // graph origin.
    void UpdateScrollSizes();
    // The graph point at the scrollable area's top-left corner: (0, 0), or negative to hold nodes that lie
    // at negative coordinates.
    CPoint GraphOrigin() const { return graphOrigin; }
    // The node at the point with its minimum size, in the document and its registry, selected alone.
    void PlaceNode(kxEditNode* node, CPoint point);

    void OnDraw(wxDC* dc) override;
    void OnInitialUpdate() override;
    void OnActivateView(bool activate, wxView* activated, wxView* deactivated) override;
    bool OnClose(bool deleteWindow) override;
    // The whole graph on one page, as large as the page and the view's zoom allow.
    wxPrintout* OnCreatePrintout() override;

    void OnLButtonDown(std::uint32_t flags, CPoint point) override;
    void OnLButtonUp(std::uint32_t flags, CPoint point) override;
    void OnLButtonDblClk(std::uint32_t flags, CPoint point) override;
    void OnRButtonDown(std::uint32_t flags, CPoint point) override;
    void OnMouseMove(std::uint32_t flags, CPoint point) override;
    bool OnMouseWheel(std::uint32_t flags, std::int16_t delta, CPoint point) override;
    void OnKeyDown(std::uint32_t key) override;

    // The commands: the whole mission, the selected nodes, a new car settings dialog.
    void OnRunMission();
    void OnRunSelection();
    void OnCarSettings();

    const kxGraphSelection& Selection() const { return selection; }
    bool BandActive() const { return bandActive; }
    const CRect& Band() const { return band; }
    // While a link tool's button is held after a press on a node: the line from that node to the mouse.
    bool LinkLineActive() const { return linkLineActive; }

    // The graph, as OnDraw draws it, into any device context whose units are graph units; with `visible`,
    // only what may reach into that graph area.
    void DrawGraph(CDC& dc, const CRect* visible = nullptr) const;
    // The same into the view's own pixels, from the front to the back.
    void DrawGraph(kxRasterDC& dc, const CRect& visible) const;

private:
    void Redraw() { Invalidate(); }
    // The band of a box selection, while there is one.
    void DrawBand(CDC& dc) const;
    // Whether a node and its handles may reach into the graph area.
    static bool Shows(const kxEditNode& node, const CRect& visible);
    // While the button drags nodes the area only grows: at its top and left, so that the graph does not move
    // under the mouse, and at its right and bottom half a window ahead, since the toolkit draws the whole
    // window again for every new size. It takes its exact size again once the button is up.
    void UpdateScrollSizes(bool mayShrink);
    // The zoom changed: the scroll sizes, the palette's zoom box, the whole view drawn again.
    void ZoomChanged();
    // The graph's edit made the document differ from its file.
    void MarkModified();
    // The box of a node in device pixels, for drawing it again.
    CRect DeviceRect(const CRect& graph) const;
    // The line the link tool draws, from the source's border to the mouse.
    void DrawLinkLine(CDC& dc) const;
    CRect LinkLineArea() const;
    // The graph area the selected nodes, their handles and their links cover; empty without a selection.
    CRect SelectionArea() const;
    // The graph area drawn again (nothing for an empty one).
    void InvalidateGraph(const CRect& area);

    CPoint downPoint;
    CPoint lastPoint;
    kxGraphSelection selection;
    CSize windowExtent{100, 100};
    CSize viewportExtent{80, 80};
    CRect band;
    bool bandActive = false;
    CPoint graphOrigin;
    bool linkLineActive = false;
    CPoint linkLineEnd;
    bool dragged = false;
};
