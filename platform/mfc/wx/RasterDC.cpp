#include "platform/mfc/wx/RasterDC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <tuple>
#include <utility>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/rawbmp.h>

#include <cairo.h>

#include "platform/mfc/wx/WxDC.h"
#include "platform/mfc/wx/WxText.h"

namespace
{

// GDI's background colour of opaque text.
constexpr COLORREF kTextBackground = RGB(255, 255, 255);

// A pixel as cairo's RGB24 surface holds it: 0x00RRGGBB.
std::uint32_t PixelOf(COLORREF colour)
{
    return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | static_cast<std::uint32_t>(GetBValue(colour));
}

COLORREF ColourOfPixel(std::uint32_t pixel)
{
    return RGB(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
               static_cast<int>(pixel & 0xFF));
}

// `pixel` over `under` by the coverage `alpha` (0 to 255), channel by channel.
std::uint32_t Blend(std::uint32_t under, std::uint32_t pixel, std::uint32_t alpha)
{
    const std::uint32_t rest = 255 - alpha;
    const std::uint32_t redBlue =
        ((pixel & 0xFF00FF) * alpha + (under & 0xFF00FF) * rest + 0x800080) >> 8 & 0xFF00FF;
    const std::uint32_t green = ((pixel & 0x00FF00) * alpha + (under & 0x00FF00) * rest + 0x008000) >> 8 & 0x00FF00;
    return redBlue | green;
}

// A text's coverage at one size: one byte a pixel from its top-left corner, and the part that has any.
struct Mask
{
    std::int32_t scaleKey = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
    int inkLeft = 0;
    int inkTop = 0;
    int inkRight = 0;
    int inkBottom = 0;
};

// The key of a scale: its 4096ths.
std::int32_t ScaleKey(double scale)
{
    return static_cast<std::int32_t>(std::lround(scale * 4096.0));
}

// The toolkit's fonts by their description, and what measures texts in them.
class Fonts
{
public:
    static Fonts& Shared()
    {
        // Never destroyed: its objects belong to the toolkit, which may be gone at exit.
        static auto* fonts = new Fonts();
        return *fonts;
    }

    const wxFont& Font(const std::string& key, const LOGFONT& description)
    {
        auto known = fonts.find(key);
        if (known == fonts.end())
        {
            known = fonts.emplace(key, WxFontOf(description)).first;
        }
        return known->second;
    }

    // The text's size in device pixels at the scale, as the masks' contexts draw it.
    wxSize Extent(const wxFont& font, const wxString& text, double scale)
    {
        if (measurer == nullptr)
        {
            return wxSize(1, 1);
        }
        measurer->SetTransform(measurer->CreateMatrix(scale, 0.0, 0.0, scale, 0.0, 0.0));
        measurer->SetFont(font, *wxBLACK);
        wxDouble width = 0.0;
        wxDouble height = 0.0;
        measurer->GetTextExtent(text, &width, &height);
        return wxSize(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)));
    }

    // Height and descent.
    std::pair<int, int> Metrics(const std::string& key, const wxFont& font)
    {
        auto known = metrics.find(key);
        if (known == metrics.end())
        {
            measure.SetFont(font);
            wxCoord width = 0;
            wxCoord height = 0;
            wxCoord descent = 0;
            measure.GetTextExtent(wxS("Ag"), &width, &height, &descent);
            known = metrics.emplace(key, std::make_pair(height, descent)).first;
        }
        return known->second;
    }

private:
    Fonts() : bitmap(1, 1, 24), scratch(1, 1), measurer(wxGraphicsContext::Create(scratch))
    {
        measure.SelectObject(bitmap);
    }

    wxBitmap bitmap;
    wxMemoryDC measure;
    wxImage scratch;
    std::unique_ptr<wxGraphicsContext> measurer;
    std::unordered_map<std::string, wxFont> fonts;
    std::unordered_map<std::string, std::pair<int, int>> metrics;
};

// The texts' masks, the least recently drawn going first, and the texts waiting for a mask of their size.
class TextMasks
{
public:
    static TextMasks& Shared()
    {
        static auto* masks = new TextMasks();
        return *masks;
    }

    struct Entry
    {
        std::string font;
        std::u16string text;
        std::vector<Mask> masks;
    };
    using Bucket = std::unordered_map<std::u16string, std::list<Entry>::iterator>;

    // The texts of a font; made on first use.
    Bucket& BucketOf(const std::string& fontKey) { return index[fontKey]; }

    // The mask at the scale, else null with `other` the mask of the nearest other scale, if any.
    const Mask* Find(const std::string& fontKey, const std::u16string& text, std::int32_t scaleKey,
                     const Mask*& other)
    {
        return Find(BucketOf(fontKey), text, scaleKey, other);
    }

    const Mask* Find(Bucket& texts, const std::u16string& text, std::int32_t scaleKey, const Mask*& other)
    {
        other = nullptr;
        const auto found = texts.find(text);
        if (found == texts.end())
        {
            return nullptr;
        }
        order.splice(order.begin(), order, found->second);
        const Entry& entry = *found->second;
        for (const Mask& mask : entry.masks)
        {
            if (mask.scaleKey == scaleKey)
            {
                return &mask;
            }
            if (other == nullptr || std::abs(mask.scaleKey - scaleKey) < std::abs(other->scaleKey - scaleKey))
            {
                other = &mask;
            }
        }
        return nullptr;
    }

    const Mask& Render(const LOGFONT& description, const std::string& fontKey, const std::u16string& text,
                       double scale)
    {
        Mask mask = Draw(description, fontKey, text, scale);
        const std::size_t size = mask.alpha.size();
        auto& texts = index[fontKey];
        auto found = texts.find(text);
        if (found == texts.end())
        {
            order.push_front(Entry{fontKey, text, {}});
            found = texts.emplace(text, order.begin()).first;
        }
        else
        {
            order.splice(order.begin(), order, found->second);
        }
        Entry& entry = *found->second;
        entry.masks.push_back(std::move(mask));
        pixels += size;
        // The oldest texts go, never the one just made.
        while (pixels > kMaxPixels && order.size() > 1)
        {
            const Entry& old = order.back();
            for (const Mask& gone : old.masks)
            {
                pixels -= gone.alpha.size();
            }
            index[old.font].erase(old.text);
            order.pop_back();
        }
        return entry.masks.back();
    }

    // A text waits for its mask at the size it was drawn at last.
    void Wait(const LOGFONT& description, const std::string& fontKey, const std::u16string& text, double scale)
    {
        auto& texts = waiting[fontKey];
        const auto [entry, fresh] = texts.try_emplace(text, Waiting{description, scale});
        entry->second.scale = scale;
        if (fresh)
        {
            waitingOrder.emplace_back(fontKey, text);
        }
    }

    bool RenderWaiting(std::chrono::steady_clock::duration budget)
    {
        const auto end = std::chrono::steady_clock::now() + budget;
        while (!waitingOrder.empty() && std::chrono::steady_clock::now() < end)
        {
            const auto [fontKey, text] = std::move(waitingOrder.front());
            waitingOrder.pop_front();
            auto& texts = waiting[fontKey];
            const auto entry = texts.find(text);
            if (entry == texts.end())
            {
                continue;
            }
            const Waiting next = entry->second;
            texts.erase(entry);
            const Mask* other = nullptr;
            if (Find(fontKey, text, ScaleKey(next.scale), other) == nullptr)
            {
                Render(next.description, fontKey, text, next.scale);
            }
        }
        return !waitingOrder.empty();
    }

    bool Waits() const { return !waitingOrder.empty(); }

private:
    // Bounded by their pixels (a byte each), which grow with the zoom, rather than by their count.
    static constexpr std::size_t kMaxPixels = std::size_t{24} << 20;

    struct Waiting
    {
        LOGFONT description;
        double scale;
    };

    static Mask Draw(const LOGFONT& description, const std::string& fontKey, const std::u16string& text,
                     double scale)
    {
        Fonts& fonts = Fonts::Shared();
        const wxFont& font = fonts.Font(fontKey, description);
        const wxString shown = WxText(text);
        const wxSize extent = fonts.Extent(font, shown, scale);
        Mask mask;
        mask.scaleKey = ScaleKey(scale);
        mask.width = extent.x + 2;
        mask.height = extent.y + 2;
        wxImage image(mask.width, mask.height);
        image.SetAlpha();
        std::fill_n(image.GetAlpha(), static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height),
                    static_cast<unsigned char>(0));
        {
            const std::unique_ptr<wxGraphicsContext> painter(wxGraphicsContext::Create(image));
            if (painter != nullptr)
            {
                painter->Scale(scale, scale);
                painter->SetFont(font, *wxBLACK);
                painter->DrawText(shown, 0.0, 0.0);
            }
        }
        mask.alpha.assign(image.GetAlpha(),
                          image.GetAlpha() + static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height));
        mask.inkLeft = mask.width;
        mask.inkTop = mask.height;
        for (int y = 0; y < mask.height; ++y)
        {
            for (int x = 0; x < mask.width; ++x)
            {
                if (mask.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.width) +
                               static_cast<std::size_t>(x)] != 0)
                {
                    mask.inkLeft = std::min(mask.inkLeft, x);
                    mask.inkTop = std::min(mask.inkTop, y);
                    mask.inkRight = std::max(mask.inkRight, x + 1);
                    mask.inkBottom = std::max(mask.inkBottom, y + 1);
                }
            }
        }
        return mask;
    }

    std::list<Entry> order;
    // By font, then by text.
    std::unordered_map<std::string, Bucket> index;
    std::size_t pixels = 0;
    // By font, then by text; and in the order they began to wait.
    std::unordered_map<std::string, std::unordered_map<std::u16string, Waiting>> waiting;
    std::deque<std::pair<std::string, std::u16string>> waitingOrder;
};

const LOGFONT& DefaultFont()
{
    static const LOGFONT font = []
    {
        LOGFONT description;
        description.lfHeight = 12;
        return description;
    }();
    return font;
}

} // namespace

namespace
{

// Surfaces of finished drawings, for the next ones.
template <typename Surface>
std::vector<std::unique_ptr<Surface>>& SparedSurfaces()
{
    static std::vector<std::unique_ptr<Surface>> spared;
    return spared;
}

template <typename Surface>
std::unique_ptr<Surface> TakeSurface()
{
    auto& spared = SparedSurfaces<Surface>();
    if (spared.empty())
    {
        return std::make_unique<Surface>();
    }
    std::unique_ptr<Surface> surface = std::move(spared.back());
    spared.pop_back();
    return surface;
}

} // namespace

kxRasterDC::kxRasterDC(const wxRect& drawn, double drawScale, double x, double y, COLORREF background)
    : width(std::max(drawn.width, 0)), height(std::max(drawn.height, 0)), area(drawn), scale(drawScale),
      offsetX(x - drawn.x), offsetY(y - drawn.y), surface(TakeSurface<Surface>()), pixels(surface->pixels)
{
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), PixelOf(background));
    surface->anyCovered = false;
    state.clip = Box{0, 0, width, height};
}

kxRasterDC::~kxRasterDC()
{
    SparedSurfaces<Surface>().push_back(std::move(surface));
}

void kxRasterDC::Present(wxDC& target) const
{
    if (width == 0 || height == 0)
    {
        return;
    }
    wxGraphicsContext* graphics = target.GetGraphicsContext();
    if (graphics != nullptr && graphics->GetRenderer() == wxGraphicsRenderer::GetCairoRenderer() &&
        graphics->GetNativeContext() != nullptr)
    {
        // One copy of the pixels through the context's own surface, in the context's device pixels (the
        // identity of wxWidgets' transform; the toolkit's own offset of the window and its clip stay).
        graphics->PushState();
        graphics->SetTransform(graphics->CreateMatrix());
        auto* cairo = static_cast<cairo_t*>(graphics->GetNativeContext());
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels.data())), CAIRO_FORMAT_RGB24, width,
            height, width * 4);
        cairo_save(cairo);
        cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cairo, surface, area.x, area.y);
        cairo_rectangle(cairo, area.x, area.y, width, height);
        cairo_fill(cairo);
        cairo_restore(cairo);
        cairo_surface_destroy(surface);
        graphics->PopState();
        return;
    }
    // Through a bitmap where the context is not cairo's.
    wxBitmap bitmap(width, height, 24);
    {
        wxNativePixelData data(bitmap);
        wxNativePixelData::Iterator row(data);
        for (int y = 0; y < height; ++y)
        {
            wxNativePixelData::Iterator at = row;
            for (int x = 0; x < width; ++x, ++at)
            {
                const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                   static_cast<std::size_t>(x)];
                at.Red() = static_cast<unsigned char>(pixel >> 16);
                at.Green() = static_cast<unsigned char>(pixel >> 8);
                at.Blue() = static_cast<unsigned char>(pixel);
            }
            row.OffsetY(data, 1);
        }
    }
    double userX = 1.0;
    double userY = 1.0;
    target.GetUserScale(&userX, &userY);
    const wxPoint logical = target.GetLogicalOrigin();
    target.SetUserScale(1.0, 1.0);
    target.SetLogicalOrigin(0, 0);
    const wxPoint device = target.GetDeviceOrigin();
    target.DrawBitmap(bitmap, area.x - device.x, area.y - device.y);
    target.SetLogicalOrigin(logical.x, logical.y);
    target.SetUserScale(userX, userY);
}

COLORREF kxRasterDC::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
    {
        return RGB(0, 0, 0);
    }
    return ColourOfPixel(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
}

int kxRasterDC::DeviceX(double x) const
{
    return static_cast<int>(std::lround(x * scale + offsetX));
}

int kxRasterDC::DeviceY(double y) const
{
    return static_cast<int>(std::lround(y * scale + offsetY));
}

kxRasterDC::Box kxRasterDC::DeviceBox(const CRect& rect) const
{
    return Box{DeviceX(rect.left), DeviceY(rect.top), DeviceX(rect.right), DeviceY(rect.bottom)};
}

void kxRasterDC::IntersectClipRect(const CRect& rect)
{
    const Box box = DeviceBox(rect);
    Box& clip = state.clip;
    clip.left = std::max(clip.left, box.left);
    clip.top = std::max(clip.top, box.top);
    clip.right = std::max(clip.left, std::min(clip.right, box.right));
    clip.bottom = std::max(clip.top, std::min(clip.bottom, box.bottom));
}

CPoint kxRasterDC::MoveTo(std::int32_t x, std::int32_t y)
{
    const CPoint previous = position;
    position = CPoint{x, y};
    return previous;
}

void kxRasterDC::LineTo(std::int32_t x, std::int32_t y)
{
    Line(DeviceX(position.x), DeviceY(position.y), DeviceX(x), DeviceY(y), PixelOf(state.pen->colour),
         std::max(1, state.pen->width));
    position = CPoint{x, y};
}

template <typename Visit>
void kxRasterDC::ForVisible(int row, int from, int to, Visit visit) const
{
    if (!occluding || !surface->anyCovered)
    {
        visit(from, to);
        return;
    }
    int cursor = from;
    for (const auto& [start, end] : surface->covered[static_cast<std::size_t>(row)])
    {
        if (end <= cursor)
        {
            continue;
        }
        if (start >= to)
        {
            break;
        }
        if (start > cursor)
        {
            visit(cursor, start);
        }
        cursor = end;
        if (cursor >= to)
        {
            return;
        }
    }
    visit(cursor, to);
}

void kxRasterDC::Cover(const Box& box)
{
    if (!surface->anyCovered)
    {
        surface->anyCovered = true;
        surface->covered.resize(static_cast<std::size_t>(height));
        for (Spans& row : surface->covered)
        {
            row.clear();
        }
        surface->coveredPixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    }
    for (int y = box.top; y < box.bottom; ++y)
    {
        std::fill_n(surface->coveredPixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(box.left),
                    box.right - box.left, static_cast<std::uint8_t>(1));
        Spans& spans = surface->covered[static_cast<std::size_t>(y)];
        // Merged with the spans it touches, in place of them.
        auto first = std::lower_bound(spans.begin(), spans.end(), box.left,
                                      [](const std::pair<int, int>& span, int left) { return span.second < left; });
        int start = box.left;
        int end = box.right;
        auto last = first;
        while (last != spans.end() && last->first <= end)
        {
            start = std::min(start, last->first);
            end = std::max(end, last->second);
            ++last;
        }
        if (first == last)
        {
            spans.insert(first, {start, end});
        }
        else
        {
            *first = {start, end};
            spans.erase(first + 1, last);
        }
    }
}

void kxRasterDC::EndOccluder()
{
    collecting = false;
    // Boxes that continue one another (a title bar over its body) cover as one.
    std::sort(collected.begin(), collected.end(), [](const Box& a, const Box& b) {
        return std::tie(a.left, a.right, a.top) < std::tie(b.left, b.right, b.top);
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < collected.size(); ++i)
    {
        Box& last = collected[kept];
        const Box& next = collected[i];
        if (i > 0 && next.left == last.left && next.right == last.right && next.top <= last.bottom)
        {
            last.bottom = std::max(last.bottom, next.bottom);
        }
        else
        {
            collected[i == 0 ? 0 : ++kept] = next;
        }
    }
    if (!collected.empty())
    {
        collected.resize(kept + 1);
    }
    for (const Box& box : collected)
    {
        Cover(box);
    }
    collected.clear();
}

void kxRasterDC::Fill(Box box, std::uint32_t pixel)
{
    const Box& clip = state.clip;
    box.left = std::max(box.left, clip.left);
    box.top = std::max(box.top, clip.top);
    box.right = std::min(box.right, clip.right);
    box.bottom = std::min(box.bottom, clip.bottom);
    if (box.Empty())
    {
        return;
    }
    if (collecting)
    {
        collected.push_back(box);
    }
    std::uint32_t* row = pixels.data() + static_cast<std::size_t>(box.top) * static_cast<std::size_t>(width);
    for (int y = box.top; y < box.bottom; ++y, row += width)
    {
        ForVisible(y, box.left, box.right,
                   [row, pixel](int from, int to) { std::fill(row + from, row + to, pixel); });
    }
}

void kxRasterDC::Line(int x0, int y0, int x1, int y1, std::uint32_t pixel, int penWidth)
{
    const Box& clip = state.clip;
    const int reach = penWidth / 2 + 1;
    // Nothing of a line wholly beside the clip is drawn: only its test is paid for.
    if (std::max(x0, x1) + reach < clip.left || std::min(x0, x1) - reach >= clip.right ||
        std::max(y0, y1) + reach < clip.top || std::min(y0, y1) - reach >= clip.bottom || clip.Empty())
    {
        return;
    }
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1;
    const int stepY = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    int x = x0;
    int y = y0;
    const int before = (penWidth - 1) / 2;
    const std::uint8_t* hidden = occluding && surface->anyCovered ? surface->coveredPixels.data() : nullptr;
    while (x != x1 || y != y1)
    {
        if (penWidth == 1)
        {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom && (hidden == nullptr || hidden[at] == 0))
            {
                pixels[at] = pixel;
            }
        }
        else
        {
            Fill(Box{x - before, y - before, x - before + penWidth, y - before + penWidth}, pixel);
        }
        const int twice = 2 * error;
        if (twice >= dy)
        {
            error += dy;
            x += stepX;
        }
        if (twice <= dx)
        {
            error += dx;
            y += stepY;
        }
    }
}

void kxRasterDC::Rectangle(const CRect& rect)
{
    const Box box = DeviceBox(rect);
    if (box.Empty())
    {
        return;
    }
    // The pen's outline inside the box, the brush within it; it hides what lies under it as one box.
    const std::uint32_t outline = PixelOf(state.pen->colour);
    const int pen = std::max(1, state.pen->width);
    if (box.right - box.left <= 2 * pen || box.bottom - box.top <= 2 * pen)
    {
        Fill(box, outline);
        return;
    }
    const bool wasCollecting = collecting;
    collecting = false;
    Fill(Box{box.left, box.top, box.right, box.top + pen}, outline);
    Fill(Box{box.left, box.bottom - pen, box.right, box.bottom}, outline);
    Fill(Box{box.left, box.top + pen, box.left + pen, box.bottom - pen}, outline);
    Fill(Box{box.right - pen, box.top + pen, box.right, box.bottom - pen}, outline);
    Fill(Box{box.left + pen, box.top + pen, box.right - pen, box.bottom - pen}, PixelOf(state.brush->colour));
    collecting = wasCollecting;
    if (collecting)
    {
        const Box& clip = state.clip;
        const Box shown{std::max(box.left, clip.left), std::max(box.top, clip.top), std::min(box.right, clip.right),
                        std::min(box.bottom, clip.bottom)};
        if (!shown.Empty())
        {
            collected.push_back(shown);
        }
    }
}

void kxRasterDC::FillRect(const CRect& rect, const CBrush& brush)
{
    Fill(DeviceBox(rect), PixelOf(brush.colour));
}

void kxRasterDC::TextOut(std::int32_t x, std::int32_t y, const std::u16string& text)
{
    if (text.empty() || state.clip.Empty())
    {
        return;
    }
    const LOGFONT& description = state.font != nullptr ? state.font->logFont : DefaultFont();
    const std::string& fontKey = fontKeys.Of(description);
    TextMasks& masks = TextMasks::Shared();
    if (bucketKey != &fontKey)
    {
        bucketKey = &fontKey;
        bucket = &masks.BucketOf(fontKey);
    }
    const std::int32_t scaleKey = ScaleKey(scale);
    const Mask* other = nullptr;
    const Mask* mask = masks.Find(*static_cast<TextMasks::Bucket*>(bucket), text, scaleKey, other);
    // The resized mask of another size stands in until this size's is made.
    double stretch = 1.0;
    if (mask == nullptr && other != nullptr)
    {
        masks.Wait(description, fontKey, text, scale);
        mask = other;
        stretch = static_cast<double>(scaleKey) / other->scaleKey;
    }
    if (mask == nullptr)
    {
        mask = &masks.Render(description, fontKey, text, scale);
    }
    const int left = DeviceX(x);
    const int top = DeviceY(y);
    const int shownWidth = static_cast<int>(std::lround(mask->width * stretch));
    const int shownHeight = static_cast<int>(std::lround(mask->height * stretch));
    if (state.bkMode != TRANSPARENT)
    {
        Fill(Box{left, top, left + shownWidth, top + shownHeight}, PixelOf(kTextBackground));
    }
    // Only where the mask has ink, inside the clip.
    const Box& clip = state.clip;
    const int fromX = std::max(left + static_cast<int>(mask->inkLeft * stretch), clip.left);
    const int toX = std::min({left + static_cast<int>(std::ceil(mask->inkRight * stretch)), left + shownWidth, clip.right});
    const int fromY = std::max(top + static_cast<int>(mask->inkTop * stretch), clip.top);
    const int toY = std::min({top + static_cast<int>(std::ceil(mask->inkBottom * stretch)), top + shownHeight, clip.bottom});
    if (fromX >= toX || fromY >= toY)
    {
        return;
    }
    const std::uint32_t ink = PixelOf(state.textColour);
    const auto put = [ink](std::uint32_t& out, std::uint32_t alpha)
    {
        if (alpha == 255)
        {
            out = ink;
        }
        else if (alpha != 0)
        {
            out = Blend(out, ink, alpha);
        }
    };
    if (stretch == 1.0)
    {
        for (int row = fromY; row < toY; ++row)
        {
            const std::uint8_t* coverage = mask->alpha.data() +
                                           static_cast<std::size_t>(row - top) * static_cast<std::size_t>(mask->width) +
                                           static_cast<std::size_t>(fromX - left);
            std::uint32_t* out = pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(fromX);
            ForVisible(row, fromX, toX, [&](int fromColumn, int toColumn) {
                const int to = toColumn - fromX;
                int i = fromColumn - fromX;
                // Eight empty mask pixels at a time.
                for (; i + 8 <= to; i += 8)
                {
                    std::uint64_t eight = 0;
                    std::memcpy(&eight, coverage + i, sizeof(eight));
                    if (eight == 0)
                    {
                        continue;
                    }
                    for (int j = i; j < i + 8; ++j)
                    {
                        put(out[j], coverage[j]);
                    }
                }
                for (; i < to; ++i)
                {
                    put(out[i], coverage[i]);
                }
            });
        }
        return;
    }
    // A resized mask: each shown pixel takes the mask's pixel under its corner, in 65536ths.
    const auto step = static_cast<std::int64_t>(std::lround(65536.0 / stretch));
    for (int row = fromY; row < toY; ++row)
    {
        const int maskRow =
            std::min(mask->height - 1, static_cast<int>((static_cast<std::int64_t>(row - top) * step) >> 16));
        const std::uint8_t* coverage =
            mask->alpha.data() + static_cast<std::size_t>(maskRow) * static_cast<std::size_t>(mask->width);
        std::uint32_t* out = pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        ForVisible(row, fromX, toX, [&](int from, int to) {
            std::int64_t source = static_cast<std::int64_t>(from - left) * step;
            for (int column = from; column < to; ++column, source += step)
            {
                put(out[column], coverage[std::min(mask->width - 1, static_cast<int>(source >> 16))]);
            }
        });
    }
}

void kxRasterDC::GetTextMetrics(TEXTMETRIC& metrics)
{
    const LOGFONT& description = state.font != nullptr ? state.font->logFont : DefaultFont();
    const std::string& fontKey = fontKeys.Of(description);
    Fonts& fonts = Fonts::Shared();
    const auto [measuredHeight, descent] = fonts.Metrics(fontKey, fonts.Font(fontKey, description));
    metrics.tmHeight = measuredHeight;
    metrics.tmDescent = descent;
    // GDI makes a font of a positive height exactly that tall.
    if (description.lfHeight > 0)
    {
        metrics.tmHeight = description.lfHeight;
    }
    metrics.tmAscent = metrics.tmHeight - metrics.tmDescent;
}

bool RenderWaitingTexts(std::chrono::steady_clock::duration budget)
{
    return TextMasks::Shared().RenderWaiting(budget);
}

bool TextsWaiting()
{
    return TextMasks::Shared().Waits();
}
