// kxt-write: makes ".KXT" textures for the sample data.
//   kxt-write OUT.KXT WIDTH HEIGHT (solid AARRGGBB | checker AARRGGBB AARRGGBB | raw FILE.BGRA) [rgb] [mips]
// raw reads WIDTH x HEIGHT pixels of B, G, R, A bytes.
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
                 "raw FILE.BGRA) [rgb] [mips]\n");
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
