// kxt-write: makes ".KXT" textures for the sample data.
//   kxt-write OUT.KXT WIDTH HEIGHT (solid AARRGGBB | checker AARRGGBB AARRGGBB | raw FILE.BGRA |
//                                   gradient AARRGGBB AARRGGBB (down|across) | radial AARRGGBB AARRGGBB |
//                                   glow AARRGGBB AARRGGBB | ring AARRGGBB AARRGGBB AARRGGBB WIDTH |
//                                   needle AARRGGBB LENGTH | cursor) [rgb] [mips]
// raw reads WIDTH x HEIGHT pixels of B, G, R, A bytes. gradient runs from the first colour at the top (left)
// to the second at the bottom (right). radial eases from the first colour in the middle to the second at the
// edge (a soft disc); glow does so steeply, a small hot core in a faint haze (a light seen from afar). ring
// is a disc of the first colour filling the picture, with a rim WIDTH pixels wide of the second and the
// corners outside it of the third. needle is a bar of the colour from the top down LENGTH pixels, clear below:
// turned about the picture's centre it sweeps a dial's rim. cursor is a white arrow outlined in black on
// transparency.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/ByteOrder.h"
#include "platform/core/CodePage.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

void Put(std::vector<std::uint8_t>& pixels, std::size_t i, std::uint32_t argb)
{
    StoreLE32(&pixels[i * 4], static_cast<std::int32_t>(argb));
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: kxt-write OUT.KXT WIDTH HEIGHT (solid AARRGGBB | checker AARRGGBB AARRGGBB | "
                 "raw FILE.BGRA | gradient AARRGGBB AARRGGBB (down|across) | radial AARRGGBB AARRGGBB | "
                 "glow AARRGGBB AARRGGBB | ring AARRGGBB AARRGGBB AARRGGBB WIDTH | needle AARRGGBB LENGTH | cursor) "
                 "[rgb] [mips]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        return Usage();
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
    {
        return Usage();
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    int next = 5;
    const std::string kind = argv[4];
    if (kind == "solid" && argc > 5)
    {
        const std::uint32_t colour = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 16));
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
        {
            Put(pixels, i, colour);
        }
        next = 6;
    }
    else if (kind == "checker" && argc > 6)
    {
        const std::uint32_t a = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 16));
        const std::uint32_t b = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 16));
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                Put(pixels, static_cast<std::size_t>(y) * width + x, ((x / 8 + y / 8) & 1) ? b : a);
            }
        }
        next = 7;
    }
    else if (kind == "raw" && argc > 5)
    {
        std::ifstream in(argv[5], std::ios::binary);
        std::vector<std::uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (raw.size() != pixels.size())
        {
            std::fprintf(stderr, "kxt-write: %s holds %zu bytes, expected %zu\n", argv[5], raw.size(),
                         pixels.size());
            return 1;
        }
        pixels = raw;
        next = 6;
    }
    else if (kind == "gradient" && argc > 7)
    {
        const std::uint32_t a = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 16));
        const std::uint32_t b = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 16));
        const bool across = std::string(argv[7]) == "across";
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const int step = across ? x : y;
                const int steps = std::max(1, (across ? width : height) - 1);
                std::uint32_t colour = 0;
                for (int shift = 0; shift < 32; shift += 8)
                {
                    const int from = static_cast<int>((a >> shift) & 255), to = static_cast<int>((b >> shift) & 255);
                    colour |= static_cast<std::uint32_t>(from + (to - from) * step / steps) << shift;
                }
                Put(pixels, static_cast<std::size_t>(y) * width + x, colour);
            }
        }
        next = 8;
    }
    else if (kind == "radial" && argc > 6)
    {
        pixels = RadialPicture(width, height, static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 16)),
                               static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 16)));
        next = 7;
    }
    else if (kind == "glow" && argc > 6)
    {
        const std::uint32_t centre = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 16));
        const std::uint32_t edge = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 16));
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const float dx = (static_cast<float>(x) + 0.5f) / (0.5f * static_cast<float>(width)) - 1.0f;
                const float dy = (static_cast<float>(y) + 0.5f) / (0.5f * static_cast<float>(height)) - 1.0f;
                const float rest = 1.0f - std::min(std::sqrt(dx * dx + dy * dy), 1.0f);
                const float weight = rest * rest * rest;
                std::uint32_t colour = 0;
                for (int shift = 0; shift < 32; shift += 8)
                {
                    const float inner = static_cast<float>((centre >> shift) & 255);
                    const float outer = static_cast<float>((edge >> shift) & 255);
                    colour |= static_cast<std::uint32_t>(std::lround(outer + (inner - outer) * weight)) << shift;
                }
                Put(pixels, static_cast<std::size_t>(y) * width + x, colour);
            }
        }
        next = 7;
    }
    else if (kind == "needle" && argc > 6)
    {
        const std::uint32_t colour = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 16));
        const int length = std::atoi(argv[6]);
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                Put(pixels, static_cast<std::size_t>(y) * width + x, y < length ? colour : 0u);
            }
        }
        next = 7;
    }
    else if (kind == "ring" && argc > 8)
    {
        const std::uint32_t inside = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 16));
        const std::uint32_t rim = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 16));
        const std::uint32_t outside = static_cast<std::uint32_t>(std::strtoul(argv[7], nullptr, 16));
        const float band = static_cast<float>(std::atof(argv[8]));
        const float radius = 0.5f * static_cast<float>(std::min(width, height));
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const float dx = static_cast<float>(x) + 0.5f - 0.5f * static_cast<float>(width);
                const float dy = static_cast<float>(y) + 0.5f - 0.5f * static_cast<float>(height);
                const float d = std::sqrt(dx * dx + dy * dy);
                Put(pixels, static_cast<std::size_t>(y) * width + x,
                    d > radius ? outside : (d > radius - band ? rim : inside));
            }
        }
        next = 9;
    }
    else if (kind == "cursor")
    {
        // An arrow with its tip in the top-left corner, drawn for 32 by 32 and scaled to the size asked for.
        static const float kArrow[][2] = {{0, 0}, {0, 20}, {5, 15.5f}, {9, 24}, {12.5f, 22.5f}, {8.5f, 14}, {14.5f, 14}};
        auto inside = [&](int px, int py)
        {
            const float x = (static_cast<float>(px) + 0.5f) * 32.0f / static_cast<float>(width);
            const float y = (static_cast<float>(py) + 0.5f) * 32.0f / static_cast<float>(height);
            bool in = false;
            for (std::size_t i = 0, j = std::size(kArrow) - 1; i < std::size(kArrow); j = i++)
            {
                const float* a = kArrow[i];
                const float* b = kArrow[j];
                if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
                {
                    in = !in;
                }
            }
            return in;
        };
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                std::uint32_t colour = 0;
                if (inside(x, y))
                {
                    const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
                    colour = edge ? 0xFF000000u : 0xFFFFFFFFu;
                }
                Put(pixels, static_cast<std::size_t>(y) * width + x, colour);
            }
        }
        next = 5;
    }
    else
    {
        return Usage();
    }
    bool rgb = false, mips = false;
    for (int i = next; i < argc; ++i)
    {
        rgb = rgb || std::strcmp(argv[i], "rgb") == 0;
        mips = mips || std::strcmp(argv[i], "mips") == 0;
    }
    const KxtImage image = MakeKxt(width, height, pixels, rgb, mips);
    if (!SaveKxt(image, platform::Utf16FromUtf8(argv[1])))
    {
        std::fprintf(stderr, "kxt-write: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
