#pragma once
// Writes ".KXT" texture files: header, then each level's byte count and bytes, with the next level's size
// between levels. The fields a reader checks (magic, version, frame count, counts) can be set to any value
// so tests can build damaged files too.
#include <cstdint>
#include <string>
#include <vector>

struct KxtLevel
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bytes;
};

struct KxtImage
{
    std::int32_t version = 2;
    std::int32_t frameCount = 1;
    float lodBias = 0.0f;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    // 0 A8R8G8B8, 5 R8G8B8, 8 DXT1, 9 DXT3, 10 DXT5.
    std::uint8_t formatCode = 0;
    std::vector<KxtLevel> levels;
};

std::vector<std::uint8_t> EncodeKxt(const KxtImage& image);
bool SaveKxt(const KxtImage& image, const std::u16string& path);

// A picture of 32-bit B, G, R, A pixels as an A8R8G8B8 (or, with rgb24, R8G8B8) image, with a full mip
// chain made by 2x2 averages when mips is set.
KxtImage MakeKxt(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& bgra, bool rgb24,
                 bool mips);

// A round glow of 32-bit B, G, R, A pixels: the centre colour (AARRGGBB) in the middle easing into the edge
// colour at the inscribed circle and beyond, each channel along (1 - d^2)^2 of the distance d from the
// centre as a share of the radius.
std::vector<std::uint8_t> RadialPicture(std::int32_t width, std::int32_t height, std::uint32_t centre,
                                        std::uint32_t edge);
