#include "platform/mfc/wx/WxDC.h"

#include <algorithm>
#include <cstdlib>

#include <wx/brush.h>
#include <wx/pen.h>

#include "platform/core/CodePage.h"

namespace
{

wxColour ColourOf(COLORREF colour)
{
    return wxColour(static_cast<unsigned char>(GetRValue(colour)), static_cast<unsigned char>(GetGValue(colour)),
                    static_cast<unsigned char>(GetBValue(colour)));
}

wxString WxText(const std::u16string& text)
{
    return wxString::FromUTF8(platform::Utf8FromUtf16(text));
}

wxFontFamily FamilyOf(std::uint8_t pitchAndFamily)
{
    switch (pitchAndFamily & 0xF0)
    {
    case 0x10:
        return wxFONTFAMILY_ROMAN;
    case 0x20:
        return wxFONTFAMILY_SWISS;
    case 0x30:
        return wxFONTFAMILY_MODERN;
    case 0x40:
        return wxFONTFAMILY_SCRIPT;
    case 0x50:
        return wxFONTFAMILY_DECORATIVE;
    default:
        return wxFONTFAMILY_DEFAULT;
    }
}

} // namespace

kxWxDC::kxWxDC(wxDC& target) : dc(target)
{
    state.pen = &stockPen;
    state.brush = &stockBrush;
    Apply();
}

kxWxDC::~kxWxDC()
{
    dc.DestroyClippingRegion();
}

int kxWxDC::SaveDC()
{
    saved.push_back(state);
    return static_cast<int>(saved.size());
}

bool kxWxDC::RestoreDC(int level)
{
    if (level <= 0 || level > static_cast<int>(saved.size()))
    {
        return false;
    }
    state = saved[static_cast<std::size_t>(level) - 1];
    saved.resize(static_cast<std::size_t>(level) - 1);
    Apply();
    return true;
}

const CPen* kxWxDC::SelectObject(const CPen* pen)
{
    const CPen* previous = state.pen;
    state.pen = pen != nullptr ? pen : &stockPen;
    dc.SetPen(wxPen(ColourOf(state.pen->colour), std::max(1, state.pen->width), wxPENSTYLE_SOLID));
    return previous;
}

const CBrush* kxWxDC::SelectObject(const CBrush* brush)
{
    const CBrush* previous = state.brush;
    state.brush = brush != nullptr ? brush : &stockBrush;
    dc.SetBrush(wxBrush(ColourOf(state.brush->colour), wxBRUSHSTYLE_SOLID));
    return previous;
}

const CFont* kxWxDC::SelectObject(const CFont* font)
{
    const CFont* previous = state.font;
    state.font = font;
    dc.SetFont(font != nullptr ? FontOf(font) : *wxNORMAL_FONT);
    return previous;
}

void kxWxDC::IntersectClipRect(const CRect& rect)
{
    CRect clip = rect;
    if (state.clip.has_value())
    {
        clip.left = std::max(clip.left, state.clip->left);
        clip.top = std::max(clip.top, state.clip->top);
        clip.right = std::min(clip.right, state.clip->right);
        clip.bottom = std::min(clip.bottom, state.clip->bottom);
    }
    clip.right = std::max(clip.right, clip.left);
    clip.bottom = std::max(clip.bottom, clip.top);
    state.clip = clip;
    dc.DestroyClippingRegion();
    dc.SetClippingRegion(clip.left, clip.top, clip.Width(), clip.Height());
}

CPoint kxWxDC::MoveTo(std::int32_t x, std::int32_t y)
{
    const CPoint previous = position;
    position = CPoint{x, y};
    return previous;
}

void kxWxDC::LineTo(std::int32_t x, std::int32_t y)
{
    dc.DrawLine(position.x, position.y, x, y);
    position = CPoint{x, y};
}

void kxWxDC::Rectangle(const CRect& rect)
{
    dc.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
}

void kxWxDC::FillRect(const CRect& rect, const CBrush& brush)
{
    const wxPen pen = dc.GetPen();
    const wxBrush old = dc.GetBrush();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ColourOf(brush.colour), wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
    dc.SetPen(pen);
    dc.SetBrush(old);
}

int kxWxDC::SetBkMode(int mode)
{
    const int previous = state.bkMode;
    state.bkMode = mode;
    dc.SetBackgroundMode(mode == TRANSPARENT ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID);
    return previous;
}

COLORREF kxWxDC::SetTextColor(COLORREF colour)
{
    const COLORREF previous = state.textColour;
    state.textColour = colour;
    dc.SetTextForeground(ColourOf(colour));
    return previous;
}

void kxWxDC::TextOut(std::int32_t x, std::int32_t y, const std::u16string& text)
{
    dc.DrawText(WxText(text), x, y);
}

void kxWxDC::GetTextMetrics(TEXTMETRIC& metrics)
{
    wxCoord width = 0;
    wxCoord height = 0;
    wxCoord descent = 0;
    dc.GetTextExtent(wxS("Ag"), &width, &height, &descent);
    metrics.tmHeight = height;
    metrics.tmDescent = descent;
    // GDI makes a font of a positive height exactly that tall.
    if (state.font != nullptr && state.font->logFont.lfHeight > 0)
    {
        metrics.tmHeight = state.font->logFont.lfHeight;
    }
    metrics.tmAscent = metrics.tmHeight - metrics.tmDescent;
}

void kxWxDC::Apply()
{
    SelectObject(state.pen);
    SelectObject(state.brush);
    SelectObject(state.font);
    SetTextColor(state.textColour);
    SetBkMode(state.bkMode);
    dc.DestroyClippingRegion();
    if (state.clip.has_value())
    {
        dc.SetClippingRegion(state.clip->left, state.clip->top, state.clip->Width(), state.clip->Height());
    }
}

const wxFont& kxWxDC::FontOf(const CFont* font)
{
    const LOGFONT& lf = font->logFont;
    const FontKey key{lf.lfHeight, lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfPitchAndFamily,
                      lf.lfFaceName};
    auto known = fonts.find(key);
    if (known == fonts.end())
    {
        const int pixels = lf.lfHeight == 0 ? 12 : std::abs(lf.lfHeight);
        wxFontInfo info(wxSize(0, pixels));
        info.Family(FamilyOf(lf.lfPitchAndFamily))
            .FaceName(WxText(lf.lfFaceName))
            .Weight(lf.lfWeight)
            .Italic(lf.lfItalic != 0)
            .Underlined(lf.lfUnderline != 0)
            .Strikethrough(lf.lfStrikeOut != 0);
        known = fonts.emplace(key, wxFont(info)).first;
    }
    return known->second;
}
