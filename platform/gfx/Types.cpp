/*
 * Answers size questions about pixel formats and primitive types, and passes a texture's level
 * locks on to the surface of that level. A format counts as compressed exactly when it has a block
 * size, and the row helpers use that to choose between block and pixel arithmetic. A value a
 * switch does not list gives 0, so callers have to read 0 as not known.
 */
#include "platform/gfx/Types.h"

#include "platform/gfx/Device.h"

namespace gfx
{

std::uint32_t BytesPerPixel(Format format)
{
    switch (format)
    {
    case FormatA8R8G8B8:
    case FormatX8R8G8B8:
    case FormatD32:
    case FormatD24S8:
    case FormatR32F:
        return 4;
    case FormatR8G8B8:
        return 3;
    case FormatR5G6B5:
    case FormatX1R5G5B5:
    case FormatA1R5G5B5:
    case FormatA4R4G4B4:
    case FormatD16:
    case FormatL16:
    case FormatR16F:
        return 2;
    case FormatA8:
    case FormatL8:
    case FormatP8:
        return 1;
    case FormatA16B16G16R16F:
        return 8;
    case FormatA32B32G32R32F:
        return 16;
    default:
        return 0;
    }
}

std::uint32_t BytesPerBlock(Format format)
{
    switch (format)
    {
    case FormatDXT1:
        return 8;
    case FormatDXT3:
    case FormatDXT5:
        return 16;
    default:
        return 0;
    }
}

bool IsCompressed(Format format)
{
    return BytesPerBlock(format) != 0;
}

bool IsDepthFormat(Format format)
{
    return format == FormatD32 || format == FormatD24S8 || format == FormatD16;
}

std::uint32_t RowPitch(Format format, std::uint32_t width)
{
    if (IsCompressed(format))
    {
        // Widths round up to whole blocks: a DXT1 row 5 pixels wide takes (5 + 3) / 4 = 2 blocks,
        // 16 bytes.
        return ((width + 3) / 4) * BytesPerBlock(format);
    }
    return width * BytesPerPixel(format);
}

std::uint32_t RowCount(Format format, std::uint32_t height)
{
    return IsCompressed(format) ? (height + 3) / 4 : height;
}

std::uint32_t VertexCount(std::uint32_t type, std::uint32_t primitives)
{
    switch (type)
    {
    case PointList:
        return primitives;
    case LineList:
        return primitives * 2;
    case LineStrip:
        return primitives + 1;
    case TriangleList:
        return primitives * 3;
    case TriangleStrip:
    case TriangleFan:
        // Each triangle after the first adds one vertex, so 4 triangles need 6. Zero primitives
        // still give 2.
        return primitives + 2;
    default:
        return 0;
    }
}

Result Texture::LockRect(std::uint32_t level, LockedRect& locked, const Rect* rect, std::uint32_t flags)
{
    Surface* surface = GetSurfaceLevel(level);
    return surface ? surface->LockRect(locked, rect, flags) : InvalidCall;
}

Result Texture::UnlockRect(std::uint32_t level)
{
    Surface* surface = GetSurfaceLevel(level);
    return surface ? surface->UnlockRect() : InvalidCall;
}

} // namespace gfx
