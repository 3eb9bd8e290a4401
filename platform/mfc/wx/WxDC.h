#pragma once
// A device context over a wxDC: what the editor draws (its nodes, links and the palette's icons) goes to
// the window, a memory bitmap or a printer through it. Logical units are the wxDC's (its user scale is the
// view's zoom). A font's cell height is its positive LOGFONT height, as GDI makes it.
//
// A graph of thousands of nodes is drawn in a frame's time: where the wxDC draws through a graphics context
// (every wxDC of GTK but a printer's), lines in one pen are stroked together, clips are the context's own,
// lines and boxes are not smoothed (GDI draws pixel for pixel), and each text is drawn once as a picture at
// its size on the device and copied after that.
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/geometry.h>
#include <wx/graphics.h>

#include "platform/mfc/Gdi.h"

// The toolkit's font of a description: Arial's metrics where the face is missing, the pixel height.
wxFont WxFontOf(const LOGFONT& description);

// The text naming a font description, for caches; the same description gives the same string object for as
// long as this lives. The last description's text serves again at once: a graph's nodes hold equal
// descriptions in separate objects.
class kxFontKeys
{
public:
    const std::string& Of(const LOGFONT& description);

private:
    // Height, weight, italic, underline, strike-out, pitch and family, face.
    using Description = std::tuple<std::int32_t, std::int32_t, int, int, int, int, std::u16string>;
    std::optional<std::pair<Description, const std::string*>> last;
    std::unordered_set<std::string> keys;
};

// What a device context keeps of what is selected into it, and what SaveDC keeps of that: the pen, brush and
// font (the stock pen and brush until others are selected), the text colour, the background mode, and the
// clip in the form the context keeps it.
template <typename Clip>
class kxSelectedObjects : public CDC
{
public:
    int SaveDC() override
    {
        saved.push_back(state);
        return static_cast<int>(saved.size());
    }
    const CPen* SelectObject(const CPen* pen) override
    {
        const CPen* previous = state.pen;
        state.pen = pen != nullptr ? pen : &stockPen;
        PenSelected();
        return previous;
    }
    const CBrush* SelectObject(const CBrush* brush) override
    {
        const CBrush* previous = state.brush;
        state.brush = brush != nullptr ? brush : &stockBrush;
        return previous;
    }
    const CFont* SelectObject(const CFont* font) override
    {
        const CFont* previous = state.font;
        state.font = font;
        return previous;
    }
    int SetBkMode(int mode) override
    {
        const int previous = state.bkMode;
        state.bkMode = mode;
        return previous;
    }
    COLORREF SetTextColor(COLORREF colour) override
    {
        const COLORREF previous = state.textColour;
        state.textColour = colour;
        return previous;
    }

protected:
    struct State
    {
        const CPen* pen = nullptr;
        const CBrush* brush = nullptr;
        const CFont* font = nullptr;
        COLORREF textColour = RGB(0, 0, 0);
        int bkMode = OPAQUE;
        Clip clip;
    };

    kxSelectedObjects()
    {
        state.pen = &stockPen;
        state.brush = &stockBrush;
    }
    // The state SaveDC gave `level` for, dropping every state saved after it; false for no such state.
    bool RestoreState(int level)
    {
        if (level <= 0 || level > static_cast<int>(saved.size()))
        {
            return false;
        }
        state = saved[static_cast<std::size_t>(level) - 1];
        saved.resize(static_cast<std::size_t>(level) - 1);
        return true;
    }
    // A pen was selected (or brought back).
    virtual void PenSelected() {}

    CPen stockPen;
    CBrush stockBrush;
    State state;
    std::vector<State> saved;
};

// The clip of a context over wxDC: the rectangle, how many of the graphics context's saved states hold clips
// of this state, and whether the clip is not the context's yet.
struct kxWxClip
{
    std::optional<CRect> rect;
    std::size_t depth = 0;
    bool pending = false;
};

class kxWxDC : public kxSelectedObjects<kxWxClip>
{
public:
    explicit kxWxDC(wxDC& target);
    ~kxWxDC() override;
    kxWxDC(const kxWxDC&) = delete;
    kxWxDC& operator=(const kxWxDC&) = delete;

    bool RestoreDC(int saved) override;
    void IntersectClipRect(const CRect& rect) override;
    CPoint MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    void Rectangle(const CRect& rect) override;
    void FillRect(const CRect& rect, const CBrush& brush) override;
    void TextOut(std::int32_t x, std::int32_t y, const std::u16string& text) override;
    void GetTextMetrics(TEXTMETRIC& metrics) override;

protected:
    void PenSelected() override;

private:

    void ApplyPen(COLORREF colour, int width);
    void ApplyBrush(COLORREF colour);
    // The selected font and text colour on the wxDC, for what it measures and draws itself.
    void ApplyTextState();
    void FlushLines();
    // Whether the context only scales and moves, so that the drawing's units map onto device pixels.
    bool OnPixelGrid() const;
    // The context in device pixels (its transform the identity) until LeaveDevice: what is drawn on the
    // pixel grid shares one saved state rather than saving and restoring one for each box and text.
    void EnterDevice();
    void LeaveDevice();
    // The wxDC's pen and brush on the context again after boxes drawn with its own.
    void RestoreContextPenAndBrush();
    // The pending clip given to the context, unless what is drawn next (its device pixels) lies inside it.
    void EnsureClip(const wxRect* device);
    // The rectangle in the current brush or `fill` (and the pen when outlined) on the device's pixel grid;
    // false when the context cannot draw it there.
    bool DrawDeviceRectangle(const CRect& rect, bool outlined, std::optional<COLORREF> fill = std::nullopt);
    const wxGraphicsBrush& GraphicsBrush(COLORREF colour);
    // False when the context cannot take the text as a picture.
    bool DrawTextPicture(std::int32_t x, std::int32_t y, const std::u16string& text);
    const wxFont& FontOf(const CFont* font);
    // The font's description as a key of the caches.
    const std::string& FontKeyOf(const CFont* font);

    wxDC& dc;
    // The context the wxDC draws through; null for one that has none.
    wxGraphicsContext* graphics = nullptr;
    CPoint position;
    // Height, weight, italic, underline, strike-out, pitch and family, face.
    using FontKey = std::tuple<std::int32_t, std::int32_t, int, int, int, int, std::u16string>;
    std::map<FontKey, wxFont> fonts;
    kxFontKeys fontKeys;
    // What the wxDC has now; nothing until first set.
    std::optional<std::pair<COLORREF, int>> appliedPen;
    std::optional<COLORREF> appliedBrush;
    const wxFont* appliedFont = nullptr;
    std::optional<COLORREF> appliedTextColour;
    // Saved states of the graphics context that hold clips.
    std::size_t pushedClips = 0;
    // Lines drawn and not yet stroked, in the current pen.
    std::vector<wxPoint2DDouble> lineStarts;
    std::vector<wxPoint2DDouble> lineEnds;
    std::map<COLORREF, wxGraphicsBrush> graphicsBrushes;
    // The wxDC's pen as the context's, made when first needed; the surface's own coordinates.
    wxGraphicsPen graphicsPen;
    bool contextPenOff = false;
    bool contextBrushOff = false;
    wxGraphicsMatrix identity;
    // The context's transform, the drawing's units to device pixels: a x + c y + tx, b x + d y + ty.
    struct Transform
    {
        wxDouble a = 1.0;
        wxDouble b = 0.0;
        wxDouble c = 0.0;
        wxDouble d = 1.0;
        wxDouble tx = 0.0;
        wxDouble ty = 0.0;
    } transform;
    bool deviceMode = false;
    // Height and descent by font, measured once per context.
    std::map<std::string, std::pair<wxCoord, wxCoord>> measuredFonts;
};
