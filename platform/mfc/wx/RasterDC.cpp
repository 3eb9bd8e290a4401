#include "platform/mfc/wx/RasterDC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <tuple>
#include <utility>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/fontutil.h>
#include <wx/graphics.h>
#include <wx/rawbmp.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/mfc/wx/WxDC.h"
#include "platform/mfc/wx/WxText.h"

namespace
{

// GDI's background colour of opaque text.
constexpr COLORREF kRasterTextBackground = RGB(255, 255, 255);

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

// To the nearest whole number, halves up, so that a drawing moved by whole pixels (a scroll) lands on the
// same pixels; without a call, as a graph's drawing asks for it some hundred thousand times. Far beyond any
// device (a file's box at a deep zoom) it stays in range.
int Nearest(double value)
{
    constexpr double kFar = 1e9;
    const double up = std::clamp(value + 0.5, -kFar, kFar);
    const int truncated = static_cast<int>(up);
    return up < truncated ? truncated - 1 : truncated;
}

// The key of a scale: its 4096ths.
std::int32_t ScaleKey(double scale)
{
    return static_cast<std::int32_t>(std::lround(scale * 4096.0));
}

// The toolkit's fonts by their description, and their height and descent as its device contexts measure them.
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
    Fonts() : bitmap(1, 1, 24) { measure.SelectObject(bitmap); }

    wxBitmap bitmap;
    wxMemoryDC measure;
    std::unordered_map<std::string, wxFont> fonts;
    std::unordered_map<std::string, std::pair<int, int>> metrics;
};

// A text as the toolkit lays it out once, at its font's size with metrics not rounded to whole pixels: its
// glyphs in order (the font of each, its index there, its advance and its offset from the pen, in pixels),
// its size and its base line. At any zoom its glyphs follow one another by their advances at that size, each
// rounded to whole pixels, as the toolkit places them when it draws at that size; each is drawn from its
// picture at that size. A text needs no picture of its own at any zoom, and a zoom never seen needs only the
// few glyphs' pictures.
// A glyph's coverage at one size: one byte a pixel over the box it inks, from its origin.
struct GlyphPicture
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
};

struct LaidOutText
{
    struct Glyph
    {
        std::uint32_t face = 0;
        std::uint32_t index = 0;
        float advance = 0.0f;
        float x = 0.0f;
        float y = 0.0f;
        // Whether it inks anything: an empty glyph or one the font lacks is only its advance.
        bool drawn = true;
    };
    std::vector<Glyph> glyphs;
    float width = 0.0f;
    float height = 0.0f;
    float baseline = 0.0f;
    // The frame it was last drawn in.
    std::uint64_t drawn = 0;

    // Where its glyphs' pictures go, in pixels from its corner, at the scale it was last drawn at (0: none),
    // while no pictures have been let go since; and the box they ink.
    struct Placed
    {
        const GlyphPicture* picture = nullptr;
        int x = 0;
        int y = 0;
    };
    std::vector<Placed> placed;
    std::int32_t placedScale = 0;
    std::uint64_t placedPictures = 0;
    int inkLeft = 0;
    int inkTop = 0;
    int inkRight = 0;
    int inkBottom = 0;
};

// The glyphs' pictures of one font at one size.
struct GlyphSize
{
    cairo_scaled_font_t* font = nullptr;
    // The pictures by glyph index, for the indices a font's common glyphs have.
    std::vector<const GlyphPicture*> byIndex;
    std::unordered_map<std::uint32_t, GlyphPicture> pictures;
    std::size_t pixels = 0;
    std::uint64_t drawn = 0;
};

// The texts laid out by font and text, the fonts their glyphs come from, and the glyphs' pictures by font and
// size. Both caches are trimmed between frames, never during one: what a frame looked up stays valid to its end.
class GlyphTexts
{
public:
    static GlyphTexts& Shared()
    {
        static auto* texts = new GlyphTexts();
        return *texts;
    }

    using Bucket = std::unordered_map<std::u16string, LaidOutText>;

    // A frame begins: what the last ones left beyond the bounds goes, the least recently drawn first.
    std::uint64_t BeginFrame()
    {
        if (textCount > kMaxTexts)
        {
            for (auto& [font, texts] : laidOut)
            {
                std::erase_if(texts, [this](const auto& entry) { return entry.second.drawn + 1 < frame; });
            }
            textCount = 0;
            for (const auto& [font, texts] : laidOut)
            {
                textCount += texts.size();
            }
        }
        while (glyphPixels > kMaxGlyphPixels && sizes.size() > 1)
        {
            auto oldest = sizes.begin();
            for (auto each = sizes.begin(); each != sizes.end(); ++each)
            {
                oldest = each->second.drawn < oldest->second.drawn ? each : oldest;
            }
            if (oldest->second.drawn + 1 >= frame)
            {
                break;
            }
            glyphPixels -= oldest->second.pixels;
            cairo_scaled_font_destroy(oldest->second.font);
            sizes.erase(oldest);
            ++picturesLetGo;
        }
        return ++frame;
    }

    Bucket& BucketOf(const std::string& fontKey) { return laidOut[fontKey]; }

    LaidOutText& Text(Bucket& texts, const LOGFONT& description, const std::string& fontKey,
                      const std::u16string& text)
    {
        auto found = texts.find(text);
        if (found == texts.end())
        {
            found = texts.emplace(text, LayOut(Fonts::Shared().Font(fontKey, description), text)).first;
            ++textCount;
        }
        found->second.drawn = frame;
        return found->second;
    }

    // The pictures of a font's glyphs at a scale.
    GlyphSize& Size(std::uint32_t face, std::int32_t scaleKey)
    {
        const std::uint64_t key = (static_cast<std::uint64_t>(face) << 32) | static_cast<std::uint32_t>(scaleKey);
        auto found = sizes.find(key);
        if (found == sizes.end())
        {
            found = sizes.emplace(key, GlyphSize{}).first;
            found->second.font = ScaledFont(face, scaleKey / 4096.0);
        }
        found->second.drawn = frame;
        return found->second;
    }

    // Counts the times pictures were let go: a text's placed pictures stand while it has not changed.
    std::uint64_t PicturesLetGo() const { return picturesLetGo; }

    // The text's glyphs placed at the scale, with their pictures there.
    void Place(LaidOutText& laid, std::int32_t scaleKey)
    {
        const double scale = scaleKey / 4096.0;
        const int baseline = Nearest(laid.baseline * scale);
        laid.placed.clear();
        laid.inkLeft = laid.inkTop = std::numeric_limits<int>::max();
        laid.inkRight = laid.inkBottom = std::numeric_limits<int>::min();
        // Whole pixels, as the toolkit places glyphs at a size.
        int pen = 0;
        for (const LaidOutText::Glyph& glyph : laid.glyphs)
        {
            const int x = pen + Nearest(glyph.x * scale);
            const int y = baseline + Nearest(glyph.y * scale);
            pen += Nearest(glyph.advance * scale);
            if (!glyph.drawn)
            {
                continue;
            }
            const GlyphPicture& picture = Picture(Size(glyph.face, scaleKey), glyph.index);
            if (picture.alpha.empty())
            {
                continue;
            }
            laid.placed.push_back({&picture, x + picture.left, y + picture.top});
            laid.inkLeft = std::min(laid.inkLeft, x + picture.left);
            laid.inkTop = std::min(laid.inkTop, y + picture.top);
            laid.inkRight = std::max(laid.inkRight, x + picture.left + picture.width);
            laid.inkBottom = std::max(laid.inkBottom, y + picture.top + picture.height);
        }
        laid.placedScale = scaleKey;
        laid.placedPictures = picturesLetGo;
    }

    const GlyphPicture& Picture(GlyphSize& size, std::uint32_t index)
    {
        if (index < size.byIndex.size() && size.byIndex[index] != nullptr)
        {
            return *size.byIndex[index];
        }
        auto found = size.pictures.find(index);
        if (found == size.pictures.end())
        {
            found = size.pictures.emplace(index, Draw(size.font, index)).first;
            size.pixels += found->second.alpha.size();
            glyphPixels += found->second.alpha.size();
        }
        constexpr std::uint32_t kIndexed = 4096;
        if (index < kIndexed)
        {
            size.byIndex.resize(std::max<std::size_t>(size.byIndex.size(), index + 1), nullptr);
            size.byIndex[index] = &found->second;
        }
        return found->second;
    }

private:
    // Far more than a graph shows at once.
    static constexpr std::size_t kMaxTexts = 100000;
    static constexpr std::size_t kMaxGlyphPixels = std::size_t{8} << 20;

    GlyphTexts() : context(pango_font_map_create_context(pango_cairo_font_map_get_default()))
    {
        // Advances as the outlines give them, so that a text laid out once scales to every zoom.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
    }

    LaidOutText LayOut(const wxFont& font, const std::u16string& text)
    {
        LaidOutText laid;
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font.GetNativeFontInfo()->description);
        const std::string utf8 = WxText(text).utf8_string();
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
        PangoRectangle logical{};
        pango_layout_get_extents(layout, nullptr, &logical);
        laid.width = static_cast<float>(logical.width) / PANGO_SCALE;
        laid.height = static_cast<float>(logical.height) / PANGO_SCALE;
        // The toolkit rounds the font's ascent up to a whole pixel at its own size, then scales it.
        laid.baseline = std::ceil(static_cast<float>(pango_layout_get_baseline(layout)) / PANGO_SCALE - 1e-4f);
        PangoLayoutIter* runs = pango_layout_get_iter(layout);
        do
        {
            PangoLayoutRun* run = pango_layout_iter_get_run_readonly(runs);
            if (run == nullptr)
            {
                continue;
            }
            const std::uint32_t face = FaceOf(run->item->analysis.font);
            for (int i = 0; i < run->glyphs->num_glyphs; ++i)
            {
                const PangoGlyphInfo& glyph = run->glyphs->glyphs[i];
                // One the font lacks would be drawn as its code in a box: it keeps its place.
                laid.glyphs.push_back({face, glyph.glyph, static_cast<float>(glyph.geometry.width) / PANGO_SCALE,
                                       static_cast<float>(glyph.geometry.x_offset) / PANGO_SCALE,
                                       static_cast<float>(glyph.geometry.y_offset) / PANGO_SCALE,
                                       face != kNoFace && glyph.glyph != PANGO_GLYPH_EMPTY &&
                                           (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0});
            }
        } while (pango_layout_iter_next_run(runs));
        pango_layout_iter_free(runs);
        g_object_unref(layout);
        return laid;
    }

    static constexpr std::uint32_t kNoFace = ~std::uint32_t{0};

    std::uint32_t FaceOf(PangoFont* font)
    {
        if (font == nullptr || !PANGO_IS_CAIRO_FONT(font))
        {
            return kNoFace;
        }
        const auto known = std::find(faces.begin(), faces.end(), font);
        if (known != faces.end())
        {
            return static_cast<std::uint32_t>(known - faces.begin());
        }
        // Kept for the run: the glyphs' pictures are drawn from it at every size.
        faces.push_back(PANGO_FONT(g_object_ref(font)));
        return static_cast<std::uint32_t>(faces.size() - 1);
    }

    // The face's font at a multiple of its size, drawn on whole pixels as the toolkit draws texts.
    cairo_scaled_font_t* ScaledFont(std::uint32_t face, double scale) const
    {
        cairo_scaled_font_t* unit = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(faces[face]));
        cairo_matrix_t size;
        cairo_scaled_font_get_font_matrix(unit, &size);
        cairo_matrix_scale(&size, scale, scale);
        cairo_matrix_t device;
        cairo_matrix_init_identity(&device);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_scaled_font_get_font_options(unit, options);
        cairo_scaled_font_t* scaled =
            cairo_scaled_font_create(cairo_scaled_font_get_font_face(unit), &size, &device, options);
        cairo_font_options_destroy(options);
        return scaled;
    }

    static GlyphPicture Draw(cairo_scaled_font_t* font, std::uint32_t index)
    {
        GlyphPicture picture;
        cairo_glyph_t glyph{index, 0.0, 0.0};
        cairo_text_extents_t ink{};
        cairo_scaled_font_glyph_extents(font, &glyph, 1, &ink);
        if (ink.width <= 0.0 || ink.height <= 0.0)
        {
            return picture;
        }
        // A pixel around the ink for the smoothing of its edges.
        picture.left = static_cast<int>(std::floor(ink.x_bearing)) - 1;
        picture.top = static_cast<int>(std::floor(ink.y_bearing)) - 1;
        picture.width = static_cast<int>(std::ceil(ink.x_bearing + ink.width)) + 1 - picture.left;
        picture.height = static_cast<int>(std::ceil(ink.y_bearing + ink.height)) + 1 - picture.top;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, picture.width, picture.height);
        cairo_t* cairo = cairo_create(surface);
        cairo_set_scaled_font(cairo, font);
        glyph.x = -picture.left;
        glyph.y = -picture.top;
        cairo_show_glyphs(cairo, &glyph, 1);
        cairo_destroy(cairo);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        picture.alpha.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
        for (int y = 0; data != nullptr && y < picture.height; ++y)
        {
            std::memcpy(picture.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width),
                        data + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(picture.width));
        }
        cairo_surface_destroy(surface);
        return picture;
    }

    PangoContext* context;
    std::vector<PangoFont*> faces;
    std::unordered_map<std::string, Bucket> laidOut;
    std::size_t textCount = 0;
    std::unordered_map<std::uint64_t, GlyphSize> sizes;
    std::size_t glyphPixels = 0;
    std::uint64_t picturesLetGo = 0;
    std::uint64_t frame = 0;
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
      offsetX(x - drawn.x), offsetY(y - drawn.y), surface(TakeSurface<Surface>())
{
    GlyphTexts::Shared().BeginFrame();
    surface->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), PixelOf(background));
    pixels = surface->pixels.data();
    stride = width;
    surface->anyCovered = false;
    state.clip = Box{0, 0, width, height};
}

kxRasterDC::kxRasterDC(wxDC& dc, const wxRect& drawn, double drawScale, double x, double y, COLORREF background)
    : kxRasterDC(DrawsInto(dc, drawn) != nullptr ? wxRect(drawn.GetPosition(), wxSize(0, 0)) : drawn, drawScale, x,
                 y, background)
{
    cairo_surface_t* into = DrawsInto(dc, drawn);
    if (into == nullptr)
    {
        return;
    }
    // The target's own pixels, where the area lies in them.
    target = into;
    width = std::max(drawn.width, 0);
    height = std::max(drawn.height, 0);
    area = drawn;
    stride = cairo_image_surface_get_stride(into) / 4;
    cairo_surface_flush(into);
    pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(into)) +
             static_cast<std::size_t>(drawn.y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(drawn.x);
    for (int row = 0; row < height; ++row)
    {
        std::fill_n(pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride), width,
                    PixelOf(background));
    }
    state.clip = Box{0, 0, width, height};
}

kxRasterDC::~kxRasterDC()
{
    SparedSurfaces<Surface>().push_back(std::move(surface));
}

cairo_surface_t* kxRasterDC::DrawsInto(wxDC& dc, const wxRect& drawn)
{
    wxGraphicsContext* graphics = dc.GetGraphicsContext();
    if (graphics == nullptr || graphics->GetRenderer() != wxGraphicsRenderer::GetCairoRenderer() ||
        graphics->GetNativeContext() == nullptr)
    {
        return nullptr;
    }
    cairo_surface_t* into = cairo_get_target(static_cast<cairo_t*>(graphics->GetNativeContext()));
    double offsetX = 0.0;
    double offsetY = 0.0;
    if (into != nullptr)
    {
        cairo_surface_get_device_offset(into, &offsetX, &offsetY);
    }
    if (into == nullptr || cairo_surface_get_type(into) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(into) != CAIRO_FORMAT_RGB24 || offsetX != 0.0 || offsetY != 0.0 ||
        drawn.x < 0 || drawn.y < 0 || drawn.GetRight() >= cairo_image_surface_get_width(into) ||
        drawn.GetBottom() >= cairo_image_surface_get_height(into))
    {
        return nullptr;
    }
    return into;
}

void kxRasterDC::Present(wxDC& into) const
{
    if (target != nullptr)
    {
        cairo_surface_mark_dirty_rectangle(static_cast<cairo_surface_t*>(target), area.x, area.y, width, height);
        return;
    }
    PresentPixels(into, pixels, stride, area);
}

void PresentPixels(wxDC& target, const std::uint32_t* pixels, int stride, const wxRect& area)
{
    const int width = area.width;
    const int height = area.height;
    if (width <= 0 || height <= 0)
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
            reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels)), CAIRO_FORMAT_RGB24, width,
            height, stride * 4);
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
                const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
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
    return ColourOfPixel(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)]);
}

int kxRasterDC::DeviceX(double x) const
{
    return Nearest(x * scale + offsetX);
}

int kxRasterDC::DeviceY(double y) const
{
    return Nearest(y * scale + offsetY);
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
    const Spans& spans = surface->covered[static_cast<std::size_t>(row)];
    // The first span that ends past the start: a row of a wide graph holds many.
    const auto first = std::upper_bound(spans.begin(), spans.end(), from,
                                        [](int at, const std::pair<int, int>& span) { return at < span.second; });
    for (auto span = first; span != spans.end(); ++span)
    {
        const auto [start, end] = *span;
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
    std::uint32_t* row = pixels + static_cast<std::size_t>(box.top) * static_cast<std::size_t>(stride);
    for (int y = box.top; y < box.bottom; ++y, row += stride)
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
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)] = pixel;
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
    const std::uint32_t inside = PixelOf(state.brush->colour);
    const Box& clip = state.clip;
    const Box shown{std::max(box.left, clip.left), std::max(box.top, clip.top), std::min(box.right, clip.right),
                    std::min(box.bottom, clip.bottom)};
    if (shown.Empty())
    {
        return;
    }
    if (collecting)
    {
        collected.push_back(shown);
    }
    // Row by row, what is visible of the row found once: the outline's rows whole, the others the outline's
    // columns at both ends and the brush between.
    const int innerLeft = box.left + pen;
    const int innerRight = box.right - pen;
    std::uint32_t* row = pixels + static_cast<std::size_t>(shown.top) * static_cast<std::size_t>(stride);
    for (int y = shown.top; y < shown.bottom; ++y, row += stride)
    {
        const bool edge = y < box.top + pen || y >= box.bottom - pen;
        ForVisible(y, shown.left, shown.right,
                   [&](int from, int to)
                   {
                       if (edge)
                       {
                           std::fill(row + from, row + to, outline);
                           return;
                       }
                       const int a = std::clamp(innerLeft, from, to);
                       const int b = std::clamp(innerRight, a, to);
                       std::fill(row + from, row + a, outline);
                       std::fill(row + a, row + b, inside);
                       std::fill(row + b, row + to, outline);
                   });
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
    GlyphTexts& texts = GlyphTexts::Shared();
    if (bucketKey != &fontKey)
    {
        bucketKey = &fontKey;
        bucket = &texts.BucketOf(fontKey);
    }
    LaidOutText& laid = texts.Text(*static_cast<GlyphTexts::Bucket*>(bucket), description, fontKey, text);
    const int left = DeviceX(x);
    const int top = DeviceY(y);
    if (state.bkMode != TRANSPARENT)
    {
        Fill(Box{left, top, left + static_cast<int>(std::ceil(laid.width * scale)) + 2,
                 top + static_cast<int>(std::ceil(laid.height * scale)) + 2},
             PixelOf(kRasterTextBackground));
    }
    const std::int32_t scaleKey = ScaleKey(scale);
    if (laid.placedScale != scaleKey || laid.placedPictures != texts.PicturesLetGo())
    {
        texts.Place(laid, scaleKey);
    }
    // Nothing of a text wholly beside the clip, or under what is drawn over it, is looked at further.
    const Box& clip = state.clip;
    const Box ink{std::max(left + laid.inkLeft, clip.left), std::max(top + laid.inkTop, clip.top),
                  std::min(left + laid.inkRight, clip.right), std::min(top + laid.inkBottom, clip.bottom)};
    if (ink.Empty() || Hidden(ink))
    {
        return;
    }
    const std::uint32_t colour = PixelOf(state.textColour);
    const auto put = [colour](std::uint32_t& out, std::uint32_t alpha)
    {
        if (alpha == 255)
        {
            out = colour;
        }
        else if (alpha != 0)
        {
            out = Blend(out, colour, alpha);
        }
    };
    // Row by row: what is visible of the row once, then the glyphs' pictures there.
    for (int row = ink.top; row < ink.bottom; ++row)
    {
        std::uint32_t* out = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
        ForVisible(row, ink.left, ink.right, [&](int from, int to) {
            for (const LaidOutText::Placed& glyph : laid.placed)
            {
                const GlyphPicture& picture = *glyph.picture;
                const int pictureLeft = left + glyph.x;
                const int line = row - top - glyph.y;
                const int start = std::max(from, pictureLeft);
                const int end = std::min(to, pictureLeft + picture.width);
                if (line < 0 || line >= picture.height || start >= end)
                {
                    continue;
                }
                const std::uint8_t* coverage =
                    picture.alpha.data() + static_cast<std::size_t>(line) * static_cast<std::size_t>(picture.width);
                for (int column = start; column < end; ++column)
                {
                    put(out[column], coverage[column - pictureLeft]);
                }
            }
        });
    }
}

bool kxRasterDC::Hidden(const Box& box) const
{
    if (!occluding || !surface->anyCovered)
    {
        return false;
    }
    for (int row = box.top; row < box.bottom; ++row)
    {
        const Spans& spans = surface->covered[static_cast<std::size_t>(row)];
        const auto span = std::upper_bound(spans.begin(), spans.end(), box.left,
                                           [](int left, const std::pair<int, int>& each) { return left < each.first; });
        if (span == spans.begin() || std::prev(span)->second < box.right)
        {
            return false;
        }
    }
    return true;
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
