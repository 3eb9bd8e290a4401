#pragma once
// The texture file ".KXT": a small header and the mip levels of one picture, already in the pixel format
// the device wants (32-bit or 24-bit colour, or DXT1/3/5 blocks). The reader needs no device; the
// decoders that make textures from it are in TextureDecoder.h.
//
// Layout (little-endian): "KX2", int32 version 2, int32 frame count 1, float LOD bias, four ignored
// bytes, int32 image width, int32 image height, an ignored int32, a format code byte (0 A8R8G8B8,
// 5 R8G8B8, 8 DXT1, 9 DXT3, 10 DXT5), int32 level count, int32 level-0 width and height; then per level
// an int32 byte count and the bytes, and before every level but the last the next level's width and
// height. The reader checks every size and count against the file before it allocates.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class kxStream;

struct kxTextureFileLevel
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bytes;
};

struct kxTextureFile
{
    float lodBias = 0.0f;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int32_t formatCode = 0;
    std::int32_t format = 0; // engine pixel format
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<kxTextureFileLevel> levels;
};

enum class kxTextureFileStatus
{
    Ok,
    NotValid,      // too short, wrong magic or version, or sizes and counts the file cannot hold
    Multiframe,    // a frame count other than 1
    UnknownFormat, // a format code outside the table
};

// Engine format of a file format code, -1 for an unknown code.
std::int32_t TextureFileFormat(std::int32_t code);
// Bytes a level of that engine format and size occupies.
std::int64_t TextureLevelBytes(std::int32_t engineFormat, std::int32_t width, std::int32_t height);

// Reads and checks the whole file, logging as the decoder does ("%s is not a valid texture", "Multiframe
// texture %s is not supported"; an unknown format code is not logged).
kxTextureFileStatus ReadTextureFile(kxStream& stream, const std::u16string& name, kxTextureFile& file);
