/*
 * Builds texture images in memory and turns them into file bytes. MakeKxt cuts a picture into
 * levels, EncodeKxt lays an image out through Write on a memory stream, and SaveKxt sends the same
 * bytes to a file. RadialPicture makes a pixel buffer in the form that MakeKxt takes.
 */
#include "tools/kxt/KxtWriter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Stream.h"

namespace
{

void Write(kxOutputStream& out, const KxtImage& image)
{
    out.Write("KX2", 3);
    out.WriteInt32(image.version);
    out.WriteInt32(image.frameCount);
    out.WriteFloat(image.lodBias);
    out.WriteInt32(0);
    out.WriteInt32(image.imageWidth);
    out.WriteInt32(image.imageHeight);
    out.WriteInt32(0);
    out.WriteByte(image.formatCode);
    out.WriteInt32(static_cast<std::int32_t>(image.levels.size()));
    // The first level's size belongs to the header, ahead of its byte count; without levels both
    // numbers are zero.
    out.WriteInt32(image.levels.empty() ? 0 : image.levels[0].width);
    out.WriteInt32(image.levels.empty() ? 0 : image.levels[0].height);
    for (std::size_t i = 0; i < image.levels.size(); ++i)
    {
        const KxtLevel& level = image.levels[i];
        out.WriteInt32(static_cast<std::int32_t>(level.bytes.size()));
        out.Write(level.bytes.data(), level.bytes.size());
        // Each later size follows the bytes of the level before it, so the last level is followed
        // by nothing.
        if (i + 1 < image.levels.size())
        {
            out.WriteInt32(image.levels[i + 1].width);
            out.WriteInt32(image.levels[i + 1].height);
        }
    }
}

} // namespace

std::vector<std::uint8_t> EncodeKxt(const KxtImage& image)
{
    kxMemoryOutputStream out;
    Write(out, image);
    return out.Bytes();
}

bool SaveKxt(const KxtImage& image, const std::u16string& path)
{
    const std::vector<std::uint8_t> bytes = EncodeKxt(image);
    kxOutputStream out(path);
    // A file that did not open and a short write both give false.
    return out.IsOpen() && out.Write(bytes.data(), bytes.size()) == bytes.size();
}

// Both sides must be at least 1, and bgra must hold width * height * 4 bytes.
KxtImage MakeKxt(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& bgra, bool rgb24,
                 bool mips)
{
    KxtImage image;
    image.imageWidth = width;
    image.imageHeight = height;
    image.formatCode = rgb24 ? 5 : 0;
    std::vector<std::uint8_t> current = bgra;
    std::int32_t w = width, h = height;
    while (true)
    {
        KxtLevel level;
        level.width = w;
        level.height = h;
        for (std::int32_t i = 0; i < w * h; ++i)
        {
            // With rgb24 the fourth byte, alpha, is left out of the level. The averaging below
            // still works on four-byte pixels.
            level.bytes.insert(level.bytes.end(), current.begin() + i * 4,
                               current.begin() + i * 4 + (rgb24 ? 3 : 4));
        }
        image.levels.push_back(std::move(level));
        if (!mips || (w == 1 && h == 1))
        {
            break;
        }
        // A side that reaches 1 stays there while the other shrinks: 8 by 2 goes to 4 by 1, 2 by 1
        // and 1 by 1.
        const std::int32_t nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        std::vector<std::uint8_t> next(static_cast<std::size_t>(nw) * nh * 4);
        for (std::int32_t y = 0; y < nh; ++y)
        {
            for (std::int32_t x = 0; x < nw; ++x)
            {
                for (int k = 0; k < 4; ++k)
                {
                    int sum = 0;
                    for (int d = 0; d < 4; ++d)
                    {
                        // The low bit of d picks the column and d / 2 the row. The clamp repeats
                        // the only column or row of a side that is already 1; the last column of
                        // an odd width such as 5 goes unread.
                        const std::int32_t sx = std::min(x * 2 + (d & 1), w - 1),
                                           sy = std::min(y * 2 + d / 2, h - 1);
                        sum += current[(static_cast<std::size_t>(sy) * w + sx) * 4 + k];
                    }
                    // Adding 2 rounds to the nearest value: a sum of 7 gives 2, where plain
                    // division would give 1.
                    next[(static_cast<std::size_t>(y) * nw + x) * 4 + k] =
                        static_cast<std::uint8_t>((sum + 2) / 4);
                }
            }
        }
        current.swap(next);
        w = nw;
        h = nh;
    }
    return image;
}

std::vector<std::uint8_t> RadialPicture(std::int32_t width, std::int32_t height, std::uint32_t centre,
                                        std::uint32_t edge)
{
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const float cx = 0.5f * static_cast<float>(width);
    const float cy = 0.5f * static_cast<float>(height);
    for (std::int32_t y = 0; y < height; ++y)
    {
        for (std::int32_t x = 0; x < width; ++x)
        {
            // Distances are taken at pixel centres: a width of 4 gives -0.75, -0.25, 0.25 and
            // 0.75. Each axis is divided by its own half side, so a picture that is not square
            // gets an ellipse.
            const float dx = (static_cast<float>(x) + 0.5f - cx) / cx;
            const float dy = (static_cast<float>(y) + 0.5f - cy) / cy;
            // Without the limit the squared weight would rise again beyond the radius and bring
            // the centre colour back in the corners.
            const float d2 = std::min(dx * dx + dy * dy, 1.0f);
            const float weight = (1.0f - d2) * (1.0f - d2);
            std::uint8_t* out = &bgra[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4];
            for (int channel = 0; channel < 4; ++channel)
            {
                const float inner = static_cast<float>((centre >> (8 * channel)) & 0xFF);
                const float outer = static_cast<float>((edge >> (8 * channel)) & 0xFF);
                out[channel] = static_cast<std::uint8_t>(std::lround(outer + (inner - outer) * weight));
            }
        }
    }
    return bgra;
}
