/*
 * Reads a texture file in one forward pass and refuses it at the first value that does not hold.
 * ReadTextureFile checks the header, maps the format code with TextureFileFormat, then takes the
 * mip levels in turn, using TextureLevelBytes to bound each byte count before the bytes are read.
 * Fields are filled as they arrive, so `file` is complete only when the status is Ok.
 */
#include "engine/render/formats/TextureFile.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/render/formats/ByteBlock.h"
#include "engine/render/formats/PixelFormat.h"

namespace
{

// Levels beyond a full chain of the largest texture cannot be placed.
constexpr std::int32_t kMaxLevels = 16;
// At this edge a 32-bit level is 16384 * 16384 * 4 = 2^30 bytes, which still fits the file's int32
// byte count.
constexpr std::int32_t kMaxEdge = 16384;

bool IsBlockFormat(std::int32_t format)
{
    return format == kxFormatDXT1 || format == kxFormatDXT3 || format == kxFormatDXT5;
}

} // namespace

std::int32_t TextureFileFormat(std::int32_t code)
{
    switch (code)
    {
    case 0:
        return kxFormatA8R8G8B8;
    case 5:
        return kxFormatR8G8B8;
    case 8:
        return kxFormatDXT1;
    case 9:
        return kxFormatDXT3;
    case 10:
        return kxFormatDXT5;
    // The result is -1 and not kxFormatUnknown (13), because ReadTextureFile tests for a negative
    // format.
    default:
        return -1;
    }
}

std::int64_t TextureLevelBytes(std::int32_t format, std::int32_t width, std::int32_t height)
{
    if (IsBlockFormat(format))
    {
        // Partial blocks count as whole ones: a 5x5 DXT1 level has 2 * 2 blocks and takes 32
        // bytes, and a 1x1 level still takes 8.
        const std::int64_t blocks = static_cast<std::int64_t>((width + 3) / 4) * ((height + 3) / 4);
        return blocks * (format == kxFormatDXT1 ? 8 : 16);
    }
    const std::int64_t bytesPerPixel = format == kxFormatR8G8B8 ? 3 : 4;
    return static_cast<std::int64_t>(width) * height * bytesPerPixel;
}

kxTextureFileStatus ReadTextureFile(kxStream& stream, const std::u16string& name, kxTextureFile& file)
{
    auto notValid = [&]()
    {
        LogMessage(gLog, "%s is not a valid texture", name.c_str());
        return kxTextureFileStatus::NotValid;
    };
    char magic[3] = {};
    if (stream.Size() < 10 || stream.ReadBytes(magic, 3) != 3 || std::memcmp(magic, "KX2", 3) != 0)
    {
        return notValid();
    }
    if (stream.ReadInt32() != 2)
    {
        return notValid();
    }
    if (stream.ReadInt32() != 1)
    {
        LogWarning(gLog, "Multiframe texture %s is not supported", name.c_str());
        return kxTextureFileStatus::Multiframe;
    }
    file.lodBias = stream.ReadFloat();
    stream.Skip(4);
    file.imageWidth = stream.ReadInt32();
    file.imageHeight = stream.ReadInt32();
    stream.Skip(4);
    file.formatCode = stream.ReadByte();
    file.format = TextureFileFormat(file.formatCode);
    // Tested before the format, so a header that ends early is reported as NotValid and not as an
    // unknown format.
    if (stream.Failed())
    {
        return notValid();
    }
    if (file.format < 0)
    {
        return kxTextureFileStatus::UnknownFormat;
    }
    const std::int32_t levelCount = stream.ReadInt32();
    file.width = stream.ReadInt32();
    file.height = stream.ReadInt32();
    // Sizes and counts the device or the file cannot hold are refused before anything is allocated.
    if (stream.Failed() || levelCount < 1 || levelCount > kMaxLevels || file.width < 1 || file.height < 1 ||
        file.width > kMaxEdge || file.height > kMaxEdge || file.imageWidth < 0 || file.imageHeight < 0)
    {
        return notValid();
    }
    std::int32_t levelWidth = file.width, levelHeight = file.height;
    for (std::int32_t i = 0; i < levelCount; ++i)
    {
        // A level must fit the texture's level i, which the device halves from level 0.
        const std::int32_t maxWidth = std::max(file.width >> i, 1), maxHeight = std::max(file.height >> i, 1);
        // The last condition ends the chain after the 1x1 level. For 8x4 the levels 0 to 3 pass,
        // but at i = 4 both shifts give 0 and the file is refused, although maxWidth and maxHeight
        // are still 1.
        if (levelWidth < 1 || levelHeight < 1 || levelWidth > maxWidth || levelHeight > maxHeight ||
            (i > 0 && (file.width >> i) == 0 && (file.height >> i) == 0))
        {
            return notValid();
        }
        const std::int32_t count = stream.ReadInt32();
        kxTextureFileLevel level;
        // The count has only an upper bound here, so a level may hold fewer bytes than its size
        // calls for.
        if (stream.Failed() || count > TextureLevelBytes(file.format, levelWidth, levelHeight) ||
            !ReadByteBlock(stream, level.bytes, count))
        {
            return notValid();
        }
        level.width = levelWidth;
        level.height = levelHeight;
        // Levels are appended, so the caller must pass a `file` whose list is empty.
        file.levels.push_back(std::move(level));
        // No size follows the last level; reading one there would make a complete file fail. A
        // size read here is checked at the top of the next round.
        if (i + 1 < levelCount)
        {
            levelWidth = stream.ReadInt32();
            levelHeight = stream.ReadInt32();
        }
        if (stream.Failed())
        {
            return notValid();
        }
    }
    return kxTextureFileStatus::Ok;
}
