#pragma once
// The screenshots the game writes ("Shot0001.TGA"), read back as pictures for the whole-game tests.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/ByteOrder.h"

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // top row first

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Pixels of a box whose red, green and blue all exceed 200.
    int Bright(int left, int top, int right, int bottom) const { return Lit(left, top, right, bottom, 200); }
    // Pixels of a box whose red, green and blue all exceed the level.
    int Lit(int left, int top, int right, int bottom, std::uint32_t level) const
    {
        int count = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
        {
            for (int x = std::max(left, 0); x < std::min(right, width); ++x)
            {
                const std::uint32_t p = At(x, y);
                count += ((p >> 16) & 255) > level && ((p >> 8) & 255) > level && (p & 255) > level ? 1 : 0;
            }
        }
        return count;
    }
};

inline bool ReadTarga(const std::string& path, Picture& picture)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 32)
    {
        return false;
    }
    picture.width = LoadLE16(&bytes[12]);
    picture.height = LoadLE16(&bytes[14]);
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    if (bytes.size() != 18 + 4 * count)
    {
        return false;
    }
    picture.pixels.resize(count);
    // Descriptor bit 5: stored from the top row down, else from the bottom row up.
    const bool topFirst = (bytes[17] & 0x20) != 0;
    for (int row = 0; row < picture.height; ++row)
    {
        const int stored = topFirst ? row : picture.height - 1 - row;
        const unsigned char* source = &bytes[18 + 4 * static_cast<std::size_t>(stored) * picture.width];
        for (int x = 0; x < picture.width; ++x)
        {
            picture.pixels[static_cast<std::size_t>(row) * picture.width + x] =
                static_cast<std::uint32_t>(LoadLE32(source + 4 * x));
        }
    }
    return true;
}

struct Rgb
{
    double r = 0.0, g = 0.0, b = 0.0;
};

inline Rgb PixelColour(std::uint32_t p)
{
    return Rgb{static_cast<double>((p >> 16) & 255), static_cast<double>((p >> 8) & 255),
               static_cast<double>(p & 255)};
}

// The mean colour of a box of the picture; the box must lie inside it.
inline Rgb Mean(const Picture& shot, int left, int top, int right, int bottom)
{
    Rgb sum;
    int n = 0;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
        {
            const Rgb c = PixelColour(shot.At(x, y));
            sum.r += c.r;
            sum.g += c.g;
            sum.b += c.b;
            ++n;
        }
    }
    return Rgb{sum.r / n, sum.g / n, sum.b / n};
}
