#pragma once
// The drawing shapes of the Windows interface the editor is written against: colours, points, rectangles,
// pens, brushes, fonts and a device context. The pens, brushes and fonts are descriptions; a device context
// is an interface that a backend implements (the one over wxDC in platform/mfc/wx, a recording one in the
// tests), so that code which draws needs no window system to build or to be tested.
#include <cstdint>
#include <string>

// 0x00BBGGRR, as GDI packs it.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int red, int green, int blue)
{
    return static_cast<COLORREF>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF colour) { return static_cast<int>(colour & 0xFF); }
constexpr int GetGValue(COLORREF colour) { return static_cast<int>((colour >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF colour) { return static_cast<int>((colour >> 16) & 0xFF); }

struct CPoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const CPoint&) const = default;
};

struct CSize
{
    std::int32_t cx = 0;
    std::int32_t cy = 0;

    bool operator==(const CSize&) const = default;
};

struct CRect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    // Left not beyond right, top not below bottom.
    void NormalizeRect();
    // Left and top edges inside, right and bottom edges outside.
    bool PtInRect(CPoint point) const;

    bool operator==(const CRect&) const = default;
};

constexpr int PS_SOLID = 0;

// A pen as CreatePen describes it.
struct CPen
{
    CPen() = default;
    CPen(int penStyle, int penWidth, COLORREF penColour) : style(penStyle), width(penWidth), colour(penColour) {}

    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = RGB(0, 0, 0);
};

// A solid brush.
struct CBrush
{
    CBrush() = default;
    explicit CBrush(COLORREF brushColour) : colour(brushColour) {}

    COLORREF colour = RGB(255, 255, 255);
};

constexpr std::int32_t FW_NORMAL = 400;
constexpr std::int32_t FW_BOLD = 700;
constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::uint8_t OUT_DEFAULT_PRECIS = 0;
constexpr std::uint8_t CLIP_DEFAULT_PRECIS = 0;
constexpr std::uint8_t PROOF_QUALITY = 2;
constexpr std::uint8_t VARIABLE_PITCH = 2;
constexpr std::uint8_t FF_ROMAN = 0x10;

// A font as CreateFontIndirect describes it. A positive height is the cell height in logical units.
struct LOGFONT
{
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = FW_NORMAL;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = ANSI_CHARSET;
    std::uint8_t lfOutPrecision = OUT_DEFAULT_PRECIS;
    std::uint8_t lfClipPrecision = CLIP_DEFAULT_PRECIS;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    std::u16string lfFaceName;
};

struct CFont
{
    CFont() = default;
    explicit CFont(const LOGFONT& description) : logFont(description) {}

    LOGFONT logFont;
};

struct TEXTMETRIC
{
    std::int32_t tmHeight = 0;
    std::int32_t tmAscent = 0;
    std::int32_t tmDescent = 0;
};

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// A device context. Selecting an object returns the one it replaces, which the caller selects again when
// done; the context does not own what is selected into it. SaveDC and RestoreDC keep and bring back the
// selected objects, the clip, the text colour and the background mode.
class CDC
{
public:
    virtual ~CDC() = default;

    // A number for RestoreDC; 0 when nothing could be saved.
    virtual int SaveDC() = 0;
    // The state SaveDC gave `saved` for, dropping every state saved after it.
    virtual bool RestoreDC(int saved) = 0;

    virtual const CPen* SelectObject(const CPen* pen) = 0;
    virtual const CBrush* SelectObject(const CBrush* brush) = 0;
    virtual const CFont* SelectObject(const CFont* font) = 0;

    // The clip becomes its intersection with the rectangle.
    virtual void IntersectClipRect(const CRect& rect) = 0;

    // Returns the previous current position.
    virtual CPoint MoveTo(std::int32_t x, std::int32_t y) = 0;
    // A line with the current pen from the current position to the point, which becomes current; the end
    // point itself is not drawn.
    virtual void LineTo(std::int32_t x, std::int32_t y) = 0;
    // Outlined with the current pen, filled with the current brush; the right and bottom edges are outside.
    virtual void Rectangle(const CRect& rect) = 0;
    // Filled with the brush, without outline; the right and bottom edges are outside.
    virtual void FillRect(const CRect& rect, const CBrush& brush) = 0;

    virtual int SetBkMode(int mode) = 0;
    virtual COLORREF SetTextColor(COLORREF colour) = 0;
    // In the current font and text colour, the top-left corner of the text at the point.
    virtual void TextOut(std::int32_t x, std::int32_t y, const std::u16string& text) = 0;
    // Of the current font.
    virtual void GetTextMetrics(TEXTMETRIC& metrics) = 0;
};
