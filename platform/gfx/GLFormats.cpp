// The original device's formats in GL terms: internal format, upload format and type, and the swizzle
// that stands in for the channels GL lacks.
#include "platform/gfx/GLInternal.h"

namespace gfx::glbackend
{

namespace
{

// S3TC formats come from a GL extension and not from core GL 4.5, so these need a driver that
// exposes it.
constexpr GLenum kCompressedDxt1 = 0x83F1;
constexpr GLenum kCompressedDxt3 = 0x83F2;
constexpr GLenum kCompressedDxt5 = 0x83F3;

} // namespace

// The result is reset before the lookup, so an unsupported format returns false and leaves
// `internal` at 0, not at a stale value.
bool GetGLFormat(Format format, GLFormat& f)
{
    f = GLFormat{};
    switch (format)
    {
    case FormatA8R8G8B8:
        // On a little-endian machine the pixel 0x80FF0000 lies in memory as 00 00 FF 80, which is
        // blue, green, red, alpha.
        f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        return true;
    case FormatX8R8G8B8:
        // The X byte is still stored as alpha, so the swizzle makes sampling return 1 whatever was
        // uploaded.
        f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        return true;
    case FormatR8G8B8:
        f = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        return true;
    case FormatR5G6B5:
        f = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        return true;
    case FormatX1R5G5B5:
        // REV puts the first component in the lowest bits: blue in 0-4, the unused bit in 15.
        f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        return true;
    case FormatA1R5G5B5:
        f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case FormatA4R4G4B4:
        f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        return true;
    case FormatA8:
        f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}};
        return true;
    case FormatL8:
        f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}};
        return true;
    case FormatL16:
        f = {GL_R16, GL_RED, GL_UNSIGNED_SHORT, {GL_RED, GL_RED, GL_RED, GL_ONE}};
        return true;
    case FormatR16F:
        f = {GL_R16F, GL_RED, GL_HALF_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}};
        return true;
    case FormatR32F:
        f = {GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}};
        return true;
    case FormatA16B16G16R16F:
        f = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        return true;
    case FormatA32B32G32R32F:
        f = {GL_RGBA32F, GL_RGBA, GL_FLOAT};
        return true;
    case FormatDXT1:
        // Compressed uploads pass the internal format, so there is no pixel format or type to
        // give.
        f = {kCompressedDxt1, 0, 0};
        f.compressed = true;
        return true;
    case FormatDXT3:
        f = {kCompressedDxt3, 0, 0};
        f.compressed = true;
        return true;
    case FormatDXT5:
        f = {kCompressedDxt5, 0, 0};
        f.compressed = true;
        return true;
    case FormatD16:
        f = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
        return true;
    case FormatD24S8:
        f = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        return true;
    case FormatD32:
        f = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
        return true;
    default:
        return false;
    }
}

// Counts levels until every dimension shifts to zero: 640x480 gives 10, as 640 >> 9 is 1 and 640
// >> 10 is 0.
std::uint32_t FullLevelCount(std::uint32_t w, std::uint32_t h, std::uint32_t d)
{
    std::uint32_t n = 1;
    while ((w >> n) || (h >> n) || (d >> n))
    {
        ++n;
    }
    return n;
}

} // namespace gfx::glbackend
