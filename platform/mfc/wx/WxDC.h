#pragma once
// A device context over a wxDC: what the editor draws (its nodes, links and the palette's icons) goes to
// the window, a memory bitmap or a printer through it. Logical units are the wxDC's (its user scale is the
// view's zoom). A font's cell height is its positive LOGFONT height, as GDI makes it.
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <wx/dc.h>
#include <wx/font.h>

#include "platform/mfc/Gdi.h"

class kxWxDC : public CDC
{
public:
    explicit kxWxDC(wxDC& target);
    ~kxWxDC() override;
    kxWxDC(const kxWxDC&) = delete;
    kxWxDC& operator=(const kxWxDC&) = delete;

    int SaveDC() override;
    bool RestoreDC(int saved) override;
    const CPen* SelectObject(const CPen* pen) override;
    const CBrush* SelectObject(const CBrush* brush) override;
    const CFont* SelectObject(const CFont* font) override;
    void IntersectClipRect(const CRect& rect) override;
    CPoint MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    void Rectangle(const CRect& rect) override;
    void FillRect(const CRect& rect, const CBrush& brush) override;
    int SetBkMode(int mode) override;
    COLORREF SetTextColor(COLORREF colour) override;
    void TextOut(std::int32_t x, std::int32_t y, const std::u16string& text) override;
    void GetTextMetrics(TEXTMETRIC& metrics) override;

private:
    struct State
    {
        const CPen* pen = nullptr;
        const CBrush* brush = nullptr;
        const CFont* font = nullptr;
        COLORREF textColour = RGB(0, 0, 0);
        int bkMode = OPAQUE;
        std::optional<CRect> clip;
    };

    void Apply();
    const wxFont& FontOf(const CFont* font);

    wxDC& dc;
    // The stock objects selected until the caller selects its own.
    CPen stockPen;
    CBrush stockBrush;
    State state;
    std::vector<State> saved;
    CPoint position;
    // Height, weight, italic, underline, strike-out, pitch and family, face.
    using FontKey = std::tuple<std::int32_t, std::int32_t, int, int, int, int, std::u16string>;
    std::map<FontKey, wxFont> fonts;
};
