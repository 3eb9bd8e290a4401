#pragma once
// A device context that draws into pixels of its own and puts them on a wxDC in one copy: a view of
// thousands of boxes, lines and texts is drawn in a few milliseconds, where the toolkit's drawing calls cost
// microseconds each. Boxes and lines land on whole device pixels as GDI draws them (right and bottom edges
// outside, a line without its end point). A text is laid out by the toolkit once, and drawn at any scale
// from its glyphs' pictures at that scale, which the toolkit draws once per font and size: a zoom never seen
// costs the pictures of the few glyphs the texts use, and every text is sharp at once. Underline and
// strike-out are not drawn.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/gdicmn.h>

#include "platform/mfc/Gdi.h"
#include "platform/mfc/wx/WxDC.h"

class wxDC;
struct _cairo_surface;
typedef struct _cairo_surface cairo_surface_t;

// Device pixels of a raster drawing, right and bottom outside.
struct kxPixelBox
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
};

class kxRasterDC final : public kxSelectedObjects<kxPixelBox>
{
public:
    // Draws the device pixels of `area` (the target's device units): a logical point (x, y) lies at
    // (x * scale + offsetX, y * scale + offsetY) device pixels. The pixels start as `background`.
    kxRasterDC(const wxRect& area, double scale, double offsetX, double offsetY, COLORREF background);
    // The same for that target: where it draws into pixels in memory of the same form (cairo's on an image
    // surface of 24-bit pixels, the area within them), straight into them, and Present has nothing to copy.
    kxRasterDC(wxDC& target, const wxRect& area, double scale, double offsetX, double offsetY, COLORREF background);
    ~kxRasterDC() override;
    kxRasterDC(const kxRasterDC&) = delete;
    kxRasterDC& operator=(const kxRasterDC&) = delete;

    // The pixels onto the target at their device position, whatever its scale and logical origin.
    void Present(wxDC& target) const;

    // Drawing from the front to the back: while occluding, what is drawn skips the pixels that the opaque
    // boxes of earlier occluders hold; the opaque boxes drawn between BeginOccluder and EndOccluder (one
    // node) hide what is drawn after. A graph of many overlapping boxes then fills each pixel about once.
    void SetOccluding(bool on) { occluding = on; }
    void BeginOccluder() { collecting = true; }
    void EndOccluder();
    // What is drawn, for tests: the colour of a device pixel of the area (its top-left corner is (0, 0)).
    COLORREF Pixel(int x, int y) const;

    bool RestoreDC(int saved) override { return RestoreState(saved); }
    void IntersectClipRect(const CRect& rect) override;
    CPoint MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    void Rectangle(const CRect& rect) override;
    void FillRect(const CRect& rect, const CBrush& brush) override;
    void TextOut(std::int32_t x, std::int32_t y, const std::u16string& text) override;
    void GetTextMetrics(TEXTMETRIC& metrics) override;

private:
    using Box = kxPixelBox;

    // Intervals of a row's pixels, sorted and apart.
    using Spans = std::vector<std::pair<int, int>>;
    // The memory a drawing uses, kept from one drawing to the next (a frame's worth each time).
    struct Surface
    {
        std::vector<std::uint32_t> pixels;
        std::vector<Spans> covered;
        // One byte a pixel, the same as `covered`, for what asks pixel by pixel (lines).
        std::vector<std::uint8_t> coveredPixels;
        bool anyCovered = false;
    };

    // The parts of [from, to) of the row that no occluder covers.
    template <typename Visit>
    void ForVisible(int row, int from, int to, Visit visit) const;
    void Cover(const Box& box);
    // Whether occluders cover the whole box.
    bool Hidden(const Box& box) const;
    // The image surface of a target drawn straight into, else null.
    static cairo_surface_t* DrawsInto(wxDC& dc, const wxRect& area);
    int DeviceX(double x) const;
    int DeviceY(double y) const;
    Box DeviceBox(const CRect& rect) const;
    void Fill(Box box, std::uint32_t pixel);
    // A line of the pen's width in pixels, the end point left out.
    void Line(int x0, int y0, int x1, int y1, std::uint32_t pixel, int width);

    int width;
    int height;
    wxRect area;
    double scale;
    double offsetX;
    double offsetY;
    std::unique_ptr<Surface> surface;
    // The area's pixels, rows of `stride` apart: the surface's own, or the target's.
    std::uint32_t* pixels = nullptr;
    int stride = 0;
    cairo_surface_t* target = nullptr;
    CPoint position;
    kxFontKeys fontKeys;
    bool occluding = false;
    bool collecting = false;
    std::vector<Box> collected;
    // The font key the laid-out texts' bucket below was found for (kxFontKeys gives the same text again).
    const std::string* bucketKey = nullptr;
    void* bucket = nullptr;
};

// Pixels as kxRasterDC holds them (rows of `stride` pixels from the area's top-left corner) onto a wxDC at the
// area's device position, whatever its scale and logical origin.
void PresentPixels(wxDC& target, const std::uint32_t* pixels, int stride, const wxRect& area);
