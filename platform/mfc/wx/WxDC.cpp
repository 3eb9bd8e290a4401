#include "platform/mfc/wx/WxDC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>
#include <memory>
#include <unordered_map>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/pen.h>

#include "platform/core/CodePage.h"
#include "platform/mfc/wx/WxText.h"

namespace
{

// GDI's background colour of opaque text.
constexpr COLORREF kTextBackground = RGB(255, 255, 255);

wxColour ColourOf(COLORREF colour)
{
    return wxColour(static_cast<unsigned char>(GetRValue(colour)),
                    static_cast<unsigned char>(GetGValue(colour)),
                    static_cast<unsigned char>(GetBValue(colour)));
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

// Texts drawn once as pictures and copied after that: shaping a text anew for each of the thousands of
// node titles and lines of a graph costs more than a frame. The least recently drawn go first.
class TextPictures
{
public:
    struct Picture
    {
        wxGraphicsBitmap bitmap;
        int width = 0;
        int height = 0;
        // The pixels it covers, from its corner.
        wxRect ink;
    };

    static TextPictures& Shared()
    {
        // Never destroyed: its pictures belong to the drawing library, which may be gone at exit.
        static auto* pictures = new TextPictures();
        return *pictures;
    }

    const Picture* Find(const std::string& key)
    {
        const auto found = index.find(key);
        if (found == index.end())
        {
            return nullptr;
        }
        order.splice(order.begin(), order, found->second);
        return &found->second->second;
    }

    const Picture& Add(const std::string& key, Picture picture)
    {
        const std::size_t size = Pixels(picture);
        while (!order.empty() && pixels + size > kMaxPixels)
        {
            pixels -= Pixels(order.back().second);
            index.erase(order.back().first);
            order.pop_back();
        }
        pixels += size;
        order.emplace_front(key, std::move(picture));
        index[key] = order.begin();
        return order.front().second;
    }

private:
    // Bounded by their pixels (4 bytes each), which grow with the zoom, rather than by their count.
    static constexpr std::size_t kMaxPixels = std::size_t{16} << 20;
    static std::size_t Pixels(const Picture& picture)
    {
        return static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    }
    std::size_t pixels = 0;
    using Entry = std::pair<std::string, Picture>;
    std::list<Entry> order;
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
};

} // namespace

kxWxDC::kxWxDC(wxDC& target) : dc(target), graphics(target.GetGraphicsContext())
{
    if (graphics != nullptr)
    {
        graphics->SetAntialiasMode(wxANTIALIAS_NONE);
        // Nothing here changes the context's transform: it is read once.
        graphics->GetTransform().Get(&transform.a, &transform.b, &transform.c, &transform.d, &transform.tx,
                                     &transform.ty);
        identity = graphics->CreateMatrix();
    }
    dc.DestroyClippingRegion();
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.SetTextBackground(ColourOf(kTextBackground));
    ApplyPen(stockPen.colour, stockPen.width);
}

kxWxDC::~kxWxDC()
{
    FlushLines();
    LeaveDevice();
    if (graphics != nullptr)
    {
        RestoreContextPenAndBrush();
    }
    for (; pushedClips > 0; --pushedClips)
    {
        graphics->PopState();
    }
    dc.DestroyClippingRegion();
}

bool kxWxDC::RestoreDC(int level)
{
    if (level <= 0 || level > static_cast<int>(saved.size()))
    {
        return false;
    }
    FlushLines();
    LeaveDevice();
    RestoreState(level);
    PenSelected();
    if (graphics != nullptr)
    {
        for (; pushedClips > state.clip.depth; --pushedClips)
        {
            graphics->PopState();
        }
    }
    else
    {
        dc.DestroyClippingRegion();
        if (const std::optional<CRect>& clip = state.clip.rect; clip.has_value())
        {
            dc.SetClippingRegion(clip->left, clip->top, clip->Width(), clip->Height());
        }
    }
    return true;
}

void kxWxDC::PenSelected()
{
    ApplyPen(state.pen->colour, state.pen->width);
}

// The wxDC's pen changes only when the one selected differs from the one it has: a graph of thousands of
// nodes selects the same few again and again. Its brush is set only for what the wxDC draws itself.
void kxWxDC::ApplyPen(COLORREF colour, int width)
{
    const auto wanted = std::make_pair(colour, std::max(1, width));
    if (!appliedPen.has_value() || *appliedPen != wanted)
    {
        FlushLines();
        dc.SetPen(wxPen(ColourOf(wanted.first), wanted.second, wxPENSTYLE_SOLID));
        appliedPen = wanted;
        graphicsPen = wxGraphicsPen();
        contextPenOff = false;
    }
}

void kxWxDC::ApplyBrush(COLORREF colour)
{
    if (!appliedBrush.has_value() || *appliedBrush != colour)
    {
        dc.SetBrush(wxBrush(ColourOf(colour), wxBRUSHSTYLE_SOLID));
        appliedBrush = colour;
        contextBrushOff = false;
    }
}

void kxWxDC::ApplyTextState()
{
    const wxFont& font = state.font != nullptr ? FontOf(state.font) : *wxNORMAL_FONT;
    if (appliedFont != &font)
    {
        dc.SetFont(font);
        appliedFont = &font;
    }
    if (!appliedTextColour.has_value() || *appliedTextColour != state.textColour)
    {
        dc.SetTextForeground(ColourOf(state.textColour));
        appliedTextColour = state.textColour;
    }
}

void kxWxDC::IntersectClipRect(const CRect& rect)
{
    FlushLines();
    CRect clip = rect;
    if (const std::optional<CRect>& current = state.clip.rect; current.has_value())
    {
        clip.left = std::max(clip.left, current->left);
        clip.top = std::max(clip.top, current->top);
        clip.right = std::min(clip.right, current->right);
        clip.bottom = std::min(clip.bottom, current->bottom);
    }
    clip.right = std::max(clip.right, clip.left);
    clip.bottom = std::max(clip.bottom, clip.top);
    state.clip.rect = clip;
    if (graphics != nullptr)
    {
        // Given to the context only for something that reaches beyond it (a node's own boxes and most of
        // its texts do not).
        state.clip.pending = true;
        return;
    }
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
    if (graphics != nullptr)
    {
        lineStarts.emplace_back(position.x, position.y);
        lineEnds.emplace_back(x, y);
    }
    else
    {
        dc.DrawLine(position.x, position.y, x, y);
    }
    position = CPoint{x, y};
}

void kxWxDC::RestoreContextPenAndBrush()
{
    if (contextPenOff)
    {
        if (graphicsPen.IsNull())
        {
            graphicsPen = graphics->CreatePen(dc.GetPen());
        }
        graphics->SetPen(graphicsPen);
        contextPenOff = false;
    }
    if (contextBrushOff)
    {
        graphics->SetBrush(graphics->CreateBrush(dc.GetBrush()));
        contextBrushOff = false;
    }
}

void kxWxDC::EnsureClip(const wxRect* device)
{
    if (graphics == nullptr || !state.clip.pending || !state.clip.rect.has_value())
    {
        return;
    }
    const CRect& clip = *state.clip.rect;
    const Transform& t = transform;
    // Pixels wholly inside the clip lose nothing to it.
    if (device != nullptr && t.b == 0.0 && t.c == 0.0 && device->x >= std::ceil(t.a * clip.left + t.tx) &&
        device->y >= std::ceil(t.d * clip.top + t.ty) &&
        device->GetRight() + 1 <= std::floor(t.a * clip.right + t.tx) &&
        device->GetBottom() + 1 <= std::floor(t.d * clip.bottom + t.ty))
    {
        return;
    }
    // The context's clip narrows the one it has, in the drawing's units; the saved state brings the wider
    // one back.
    LeaveDevice();
    graphics->PushState();
    graphics->Clip(clip.left, clip.top, clip.Width(), clip.Height());
    state.clip.depth = ++pushedClips;
    state.clip.pending = false;
}

bool kxWxDC::OnPixelGrid() const
{
    return graphics != nullptr && transform.b == 0.0 && transform.c == 0.0 && transform.a > 0.0 &&
           transform.d > 0.0;
}

void kxWxDC::EnterDevice()
{
    if (!deviceMode)
    {
        graphics->PushState();
        graphics->SetTransform(identity);
        deviceMode = true;
    }
}

void kxWxDC::LeaveDevice()
{
    if (deviceMode)
    {
        graphics->PopState();
        deviceMode = false;
    }
}

void kxWxDC::FlushLines()
{
    if (lineStarts.empty())
    {
        return;
    }
    EnsureClip(nullptr);
    RestoreContextPenAndBrush();
    // Through the centres of device pixels, the pen's width in pixels: a pen of one unit is one pixel wide
    // at any zoom, as GDI's, rather than a thinner line that unsmoothed drawing would break up.
    if (OnPixelGrid())
    {
        const Transform& t = transform;
        const auto device = [&](wxPoint2DDouble& p)
        { p = wxPoint2DDouble(std::round(t.a * p.m_x + t.tx) + 0.5, std::round(t.d * p.m_y + t.ty) + 0.5); };
        std::for_each(lineStarts.begin(), lineStarts.end(), device);
        std::for_each(lineEnds.begin(), lineEnds.end(), device);
        EnterDevice();
    }
    else
    {
        LeaveDevice();
    }
    graphics->StrokeLines(lineStarts.size(), lineStarts.data(), lineEnds.data());
    lineStarts.clear();
    lineEnds.clear();
}

void kxWxDC::Rectangle(const CRect& rect)
{
    FlushLines();
    // On the device's pixel grid the context fills and strokes boxes fastest, and a one-unit pen is one
    // pixel wide there, as GDI draws it.
    if (appliedPen.has_value() && appliedPen->second == 1 && DrawDeviceRectangle(rect, true))
    {
        return;
    }
    EnsureClip(nullptr);
    if (graphics != nullptr)
    {
        LeaveDevice();
        RestoreContextPenAndBrush();
    }
    ApplyBrush(state.brush->colour);
    dc.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
}

void kxWxDC::FillRect(const CRect& rect, const CBrush& brush)
{
    FlushLines();
    if (DrawDeviceRectangle(rect, false, brush.colour))
    {
        return;
    }
    EnsureClip(nullptr);
    if (graphics != nullptr)
    {
        LeaveDevice();
        RestoreContextPenAndBrush();
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    appliedPen.reset();
    ApplyBrush(brush.colour);
    dc.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
    ApplyPen(state.pen->colour, state.pen->width);
}

bool kxWxDC::DrawDeviceRectangle(const CRect& rect, bool outlined, std::optional<COLORREF> fill)
{
    if (!OnPixelGrid() || !appliedPen.has_value())
    {
        return false;
    }
    // The pixels from the left and top edges up to, not including, the right and bottom ones.
    const Transform& t = transform;
    const double left = std::round(t.a * rect.left + t.tx);
    const double top = std::round(t.d * rect.top + t.ty);
    const double right = std::round(t.a * rect.right + t.tx);
    const double bottom = std::round(t.d * rect.bottom + t.ty);
    if (right <= left || bottom <= top)
    {
        return true;
    }
    const wxRect bounds(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                        static_cast<int>(bottom - top));
    EnsureClip(&bounds);
    // Filled boxes only, the outline as the pen's box under the brush's one a pixel smaller: the context
    // fills boxes on the pixel grid, in the surface's own units, far faster than it strokes them.
    if (!contextPenOff)
    {
        graphics->SetPen(wxNullGraphicsPen);
        contextPenOff = true;
    }
    contextBrushOff = true;
    EnterDevice();
    const auto box = [&](double l, double tp, double r, double bt, COLORREF colour)
    {
        graphics->SetBrush(GraphicsBrush(colour));
        graphics->DrawRectangle(l, tp, r - l, bt - tp);
    };
    if (outlined)
    {
        box(left, top, right, bottom, appliedPen->first);
        if (right - left > 2.0 && bottom - top > 2.0)
        {
            box(left + 1.0, top + 1.0, right - 1.0, bottom - 1.0, state.brush->colour);
        }
    }
    else
    {
        box(left, top, right, bottom, fill.value_or(state.brush->colour));
    }
    return true;
}

const wxGraphicsBrush& kxWxDC::GraphicsBrush(COLORREF colour)
{
    auto known = graphicsBrushes.find(colour);
    if (known == graphicsBrushes.end())
    {
        known = graphicsBrushes.emplace(colour, graphics->CreateBrush(wxBrush(ColourOf(colour)))).first;
    }
    return known->second;
}

void kxWxDC::TextOut(std::int32_t x, std::int32_t y, const std::u16string& text)
{
    FlushLines();
    if (text.empty() || (graphics != nullptr && DrawTextPicture(x, y, text)))
    {
        return;
    }
    EnsureClip(nullptr);
    if (graphics != nullptr)
    {
        LeaveDevice();
    }
    ApplyTextState();
    dc.SetBackgroundMode(state.bkMode == TRANSPARENT ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID);
    dc.DrawText(WxText(text), x, y);
}

bool kxWxDC::DrawTextPicture(std::int32_t x, std::int32_t y, const std::u16string& text)
{
    // Only a context that scales without turning, alike on both axes, onto a surface of device pixels.
    if (!OnPixelGrid() || transform.a != transform.d)
    {
        return false;
    }
    const double a = transform.a;
    const bool opaque = state.bkMode != TRANSPARENT;
    std::string key = FontKeyOf(state.font);
    key += '|' + std::to_string(state.textColour) + '|' + std::to_string(std::lround(a * 4096.0)) +
           (opaque ? "|o|" : "|t|") + platform::Utf8FromUtf16(text);
    TextPictures& pictures = TextPictures::Shared();
    const TextPictures::Picture* picture = pictures.Find(key);
    if (picture == nullptr)
    {
        // Measured in the drawing's units.
        LeaveDevice();
        ApplyTextState();
        wxCoord width = 0;
        wxCoord height = 0;
        dc.GetTextExtent(WxText(text), &width, &height);
        const int pixelsWide = static_cast<int>(std::ceil(width * a)) + 2;
        const int pixelsHigh = static_cast<int>(std::ceil(height * a)) + 2;
        wxImage image(pixelsWide, pixelsHigh);
        image.SetAlpha();
        std::fill_n(image.GetAlpha(),
                    static_cast<std::size_t>(pixelsWide) * static_cast<std::size_t>(pixelsHigh),
                    static_cast<unsigned char>(opaque ? 255 : 0));
        if (opaque)
        {
            image.SetRGB(wxRect(0, 0, pixelsWide, pixelsHigh), GetRValue(kTextBackground),
                         GetGValue(kTextBackground), GetBValue(kTextBackground));
        }
        {
            const std::unique_ptr<wxGraphicsContext> painter(wxGraphicsContext::Create(image));
            if (painter == nullptr)
            {
                return false;
            }
            painter->Scale(a, a);
            painter->SetFont(*appliedFont, ColourOf(state.textColour));
            painter->DrawText(WxText(text), 0.0, 0.0);
        }
        wxRect ink(0, 0, pixelsWide, pixelsHigh);
        if (!opaque)
        {
            ink = wxRect();
            const unsigned char* alpha = image.GetAlpha();
            for (int row = 0; row < pixelsHigh; ++row)
            {
                for (int column = 0; column < pixelsWide; ++column)
                {
                    if (alpha[row * pixelsWide + column] != 0)
                    {
                        ink.Union(wxRect(column, row, 1, 1));
                    }
                }
            }
        }
        picture = &pictures.Add(key, {graphics->CreateBitmap(wxBitmap(image)), pixelsWide, pixelsHigh, ink});
    }
    // Copied pixel for pixel with its corner at the text's point on the device.
    const double left = std::round(a * x + transform.tx);
    const double top = std::round(a * y + transform.ty);
    if (picture->ink.IsEmpty())
    {
        return true;
    }
    const wxRect bounds(picture->ink.x + static_cast<int>(left), picture->ink.y + static_cast<int>(top),
                        picture->ink.width, picture->ink.height);
    EnsureClip(&bounds);
    EnterDevice();
    graphics->DrawBitmap(picture->bitmap, left, top, picture->width, picture->height);
    return true;
}

void kxWxDC::GetTextMetrics(TEXTMETRIC& metrics)
{
    const std::string key = FontKeyOf(state.font);
    auto measured = measuredFonts.find(key);
    if (measured == measuredFonts.end())
    {
        if (graphics != nullptr)
        {
            LeaveDevice();
        }
        ApplyTextState();
        wxCoord width = 0;
        wxCoord height = 0;
        wxCoord descent = 0;
        dc.GetTextExtent(wxS("Ag"), &width, &height, &descent);
        measured = measuredFonts.emplace(key, std::make_pair(height, descent)).first;
    }
    metrics.tmHeight = measured->second.first;
    metrics.tmDescent = measured->second.second;
    // GDI makes a font of a positive height exactly that tall.
    if (state.font != nullptr && state.font->logFont.lfHeight > 0)
    {
        metrics.tmHeight = state.font->logFont.lfHeight;
    }
    metrics.tmAscent = metrics.tmHeight - metrics.tmDescent;
}

wxFont WxFontOf(const LOGFONT& lf)
{
    const int pixels = lf.lfHeight == 0 ? 12 : std::abs(lf.lfHeight);
    wxFontInfo info(wxSize(0, pixels));
    info.Family(FamilyOf(lf.lfPitchAndFamily))
        .FaceName(WxText(lf.lfFaceName))
        .Weight(lf.lfWeight)
        .Italic(lf.lfItalic != 0)
        .Underlined(lf.lfUnderline != 0)
        .Strikethrough(lf.lfStrikeOut != 0);
    return wxFont(info);
}

const std::string& kxFontKeys::Of(const LOGFONT& lf)
{
    const auto description = std::tie(lf.lfHeight, lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut,
                                      lf.lfPitchAndFamily, lf.lfFaceName);
    if (last.has_value() && last->first == description)
    {
        return *last->second;
    }
    const std::string& key =
        *keys.insert(std::to_string(lf.lfHeight) + ',' + std::to_string(lf.lfWeight) + ',' +
                     std::to_string(lf.lfItalic) + ',' + std::to_string(lf.lfUnderline) + ',' +
                     std::to_string(lf.lfStrikeOut) + ',' + std::to_string(lf.lfPitchAndFamily) + ',' +
                     platform::Utf8FromUtf16(lf.lfFaceName))
              .first;
    last.emplace(description, &key);
    return key;
}

const wxFont& kxWxDC::FontOf(const CFont* font)
{
    const LOGFONT& lf = font->logFont;
    const FontKey key{lf.lfHeight,    lf.lfWeight,         lf.lfItalic,  lf.lfUnderline,
                      lf.lfStrikeOut, lf.lfPitchAndFamily, lf.lfFaceName};
    auto known = fonts.find(key);
    if (known == fonts.end())
    {
        known = fonts.emplace(key, WxFontOf(lf)).first;
    }
    return known->second;
}

const std::string& kxWxDC::FontKeyOf(const CFont* font)
{
    static const std::string normal = "normal";
    return font != nullptr ? fontKeys.Of(font->logFont) : normal;
}
