#pragma once
// A scrolling view of a document, after MFC's CScrollView, over wxWidgets' document framework: the view
// (a wxView) owns a scrolled window in its child frame, which reports the mouse and the keyboard as MFC's
// messages (client coordinates in device pixels, the MK_ flags) and has the view draw itself (OnDraw with
// the device context's origin already moved by the scroll position). Printing and its preview are the
// framework's: wxWidgets' printout calls the same OnDraw.
#include <cstdint>

#include <wx/docview.h>
#include <wx/scrolwin.h>

#include "platform/mfc/Dialog.h"
#include "platform/mfc/Gdi.h"

// Mouse-message flags.
constexpr std::uint32_t MK_LBUTTON = 0x0001;
constexpr std::uint32_t MK_RBUTTON = 0x0002;
constexpr std::uint32_t MK_SHIFT = 0x0004;
constexpr std::uint32_t MK_CONTROL = 0x0008;
constexpr std::uint32_t MK_MBUTTON = 0x0010;

// Virtual keys the views look at.
constexpr std::uint32_t VK_DELETE = 46;

// The mapping mode of SetScrollSizes: one logical unit is one pixel.
constexpr int MM_TEXT = 1;

class CScrollView : public wxView, public CWnd
{
public:
    CScrollView();
    ~CScrollView() override;

    // Makes the child frame through the document's template and the scrolled window in it.
    bool OnCreate(wxDocument* document, long flags) override;
    bool OnClose(bool deleteWindow) override;
    // Once the document is new or read; the framework's own does nothing.
    virtual void OnInitialUpdate() {}

    // The scrollable area in device pixels.
    void SetScrollSizes(int mapMode, CSize total);
    CSize GetTotalSize() const { return totalSize; }
    // The device position of the view's top-left corner in the scrollable area.
    CPoint GetDeviceScrollPosition() const;
    // Scrolls so that the device position of the scrollable area is at the view's top-left corner (as near
    // as the scroll steps allow).
    void ScrollToDevicePosition(CPoint position);
    // The whole client area, or a rectangle of it in device pixels, drawn again with its background erased.
    void Invalidate();
    void InvalidateRect(const CRect& device);
    wxScrolledCanvas* Canvas() const { return canvas; }

    // Messages; every one gets the framework's own handling after the view's (the wheel also scrolls).
    virtual void OnLButtonDown(std::uint32_t flags, CPoint point);
    virtual void OnLButtonUp(std::uint32_t flags, CPoint point);
    virtual void OnLButtonDblClk(std::uint32_t flags, CPoint point);
    virtual void OnRButtonDown(std::uint32_t flags, CPoint point);
    virtual void OnMouseMove(std::uint32_t flags, CPoint point);
    virtual bool OnMouseWheel(std::uint32_t flags, std::int16_t delta, CPoint point);
    virtual void OnKeyDown(std::uint32_t key);

private:
    wxScrolledCanvas* canvas = nullptr;
    CSize totalSize;
};
