// movie-write: makes the sample intro movie.
//   movie-write OUT.AVI WIDTH HEIGHT FRAMES TONE_HZ [FONT.TTF]
// 25 pictures a second of the title sliding in over a dark gradient, with a sine tone under them (a tone of
// 0 writes no sound). The title is drawn in the font file's face when one is given.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/font/FontFace.h"
#include "tools/movie/MovieWriter.h"

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: movie-write OUT.AVI WIDTH HEIGHT FRAMES TONE_HZ [FONT.TTF]\n");
    return 2;
}

// The title's coverage, drawn once.
platform::GlyphCanvas DrawTitle(const std::u16string& title, int emPixels)
{
    // The face is needed only while drawing: the canvas keeps the title, so the face can be
    // released when this function returns.
    std::unique_ptr<platform::FontFace> face = platform::FontFace::Create(emPixels, 700, u"Liberation Sans");
    if (face == nullptr)
    {
        // Without a face the movie is still made: a 1 x 1 canvas gives the caller's centring and
        // pixel loops real sizes to work with.
        return platform::GlyphCanvas(1, 1);
    }
    int width = 0;
    int height = 0;
    // The first pass only measures, because the canvas must have its size before a glyph goes in:
    // widths add up and the tallest glyph sets the height.
    for (char16_t c : title)
    {
        const platform::TextExtent extent = face->Extent(c);
        width += extent.cx;
        height = std::max(height, extent.cy);
    }
    platform::GlyphCanvas canvas(std::max(width, 1), std::max(height, 1));
    int x = 0;
    for (char16_t c : title)
    {
        // The pen moves by the same extents that were summed above, so the last glyph ends at the
        // measured width.
        face->Draw(canvas, x, 0, c);
        x += face->Extent(c).cx;
    }
    canvas.MarkDrawn(canvas.Height());
    return canvas;
}

// Mixes each colour channel by weight / 255: 0 keeps `from`, 255 gives `to`. A channel going from
// 16 to 240 at weight 128 becomes 16 + 224 * 128 / 255 = 128. The result is opaque whatever alpha
// the inputs had.
std::uint32_t Blend(std::uint32_t from, std::uint32_t to, int weight)
{
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        // Signed values, because b - a is negative when the channel gets darker.
        const int a = static_cast<int>((from >> shift) & 255);
        const int b = static_cast<int>((to >> shift) & 255);
        out |= static_cast<std::uint32_t>(a + (b - a) * weight / 255) << shift;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7)
    {
        return Usage();
    }
    MovieWriterSettings settings;
    // atoi and atof turn text that is no number into 0, so a bad size or frame count fails the
    // range check below, while a bad tone means no sound.
    settings.width = std::atoi(argv[2]);
    settings.height = std::atoi(argv[3]);
    settings.frameCount = std::atoi(argv[4]);
    settings.toneHz = std::atof(argv[5]);
    // The upper limits also keep the painter's int products small: width times frame number
    // reaches at most 4096 * 10000.
    if (settings.width <= 0 || settings.height <= 0 || settings.width > 4096 || settings.height > 4096 ||
        settings.frameCount <= 0 || settings.frameCount > 10000 || settings.toneHz < 0.0 || settings.toneHz > 20000.0)
    {
        return Usage();
    }
    // The font has to be registered before DrawTitle runs, since the face is created there.
    if (argc == 7)
    {
        std::ifstream font(argv[6], std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
        platform::AddFontFile(std::move(bytes), argv[6]);
    }
    // The em size is a sixth of the picture height, 40 for 240 rows, and never under 8. The title
    // is drawn once here and only blended in per frame.
    const platform::GlyphCanvas title = DrawTitle(u"VELVET RUN", std::max(8, settings.height / 6));
    const int frames = settings.frameCount;
    // Paints back to front: gradient, title, bar. It expects `pixels` to hold width x height
    // entries already, and it captures locals by reference, so it must not be called after main's
    // variables are gone.
    auto paint = [&](int frame, std::vector<std::uint32_t>& pixels)
    {
        const int w = settings.width;
        const int h = settings.height;
        for (int y = 0; y < h; ++y)
        {
            // Runs from 16 in the top row to 63 in the bottom one at 240 rows. Row 120 gives 16 +
            // 24 = 40, stored as red 20, green 13 and blue 40.
            const auto shade = static_cast<std::uint32_t>(16 + 48 * y / h);
            const std::uint32_t colour = 0xFF000000u | (shade / 2) << 16 | (shade / 3) << 8 | shade;
            std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(y) * w,
                      pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * w, colour);
        }
        // The title slides in from the left and rests in the middle for the last third.
        const double t = std::min(1.0, 1.5 * frame / std::max(1, frames - 1));
        // Fast at first and slowing towards the end: halfway through the slide, t = 0.5, the title
        // has covered 0.75 of its way.
        const double ease = 1.0 - (1.0 - t) * (1.0 - t);
        // At ease 0 the title is just outside the left edge, at ease 1 it is centred. With w = 320
        // and a title 200 wide, `left` goes from -200 to -200 + 520 / 2 = 60.
        const int left = static_cast<int>(-title.Width() + ease * (w + title.Width()) / 2.0);
        const int top = (h - title.Height()) / 2;
        for (int y = 0; y < title.Height(); ++y)
        {
            const int py = top + y;
            if (py < 0 || py >= h)
            {
                continue;
            }
            for (int x = 0; x < title.Width(); ++x)
            {
                const int px = left + x;
                // Columns are clipped one by one because the title starts at a negative x and may
                // be wider than the picture.
                if (px >= 0 && px < w)
                {
                    std::uint32_t& p = pixels[static_cast<std::size_t>(py) * w + px];
                    p = Blend(p, 0xFFF0E8FFu, title.Row(y)[x]);
                }
            }
        }
        // A bar sweeping under the title.
        const int barTop = top + title.Height() + h / 40;
        // frame + 1 makes the bar visible in the first frame and full width in the last: for 320
        // pixels and 25 frames it grows from 12 to 320.
        const int barWidth = w * (frame + 1) / frames;
        for (int y = barTop; y < std::min(h, barTop + std::max(2, h / 100)); ++y)
        {
            std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(y) * w,
                      pixels.begin() + static_cast<std::ptrdiff_t>(y) * w + barWidth, 0xFFC02040u);
        }
    };
    std::string error;
    const std::vector<std::uint8_t> bytes = WriteMovie(settings, paint, error);
    if (bytes.empty())
    {
        std::fprintf(stderr, "movie-write: %s\n", error.c_str());
        return 1;
    }
    // Opened only after the encoding has succeeded, so refused settings leave an existing file as
    // it was.
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open keeps the stream in its failed state through the write, so this check reports
    // that too.
    if (!out)
    {
        std::fprintf(stderr, "movie-write: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
