/*
 * Converts pixels between surface formats, with 8-bit BGRA as the common form in the middle.
 * LoadSurfaceFromMemory tries the cheapest route first: a row copy when format and size match,
 * then a direct float conversion, and otherwise DecodeToBgra, an optional resize and
 * EncodeFromBgra. EncodeBmp uses only the decoding half and wraps the result in a BMP file.
 * Surfaces are reached through LockRect and UnlockRect, and each path that gets a lock releases it
 * before returning, also when the conversion fails.
 */
#include "platform/gfx/SurfaceConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/Device.h"

namespace gfx
{

namespace
{

// Widens each channel by repeating its top bits in the low ones, so that the full value reaches
// 255 and 0 stays 0: red 31 gives 248 | 7 = 255, red 16 gives 128 | 4 = 132. Output order is blue,
// green, red, alpha.
void Expand565(std::uint16_t c, std::uint8_t out[4])
{
    const std::uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
    out[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
    out[2] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
    out[3] = 255;
}

// Puts the low byte first whatever the host's byte order, and works at odd addresses.
std::uint16_t Read16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Decodes one colour block into 16 BGRA pixels; `threeColour` allows DXT1's transparent mode.
void DecodeColourBlock(const std::uint8_t* block, bool allowThreeColour, std::uint8_t pixels[16][4])
{
    // The order of the two raw 16-bit values is itself the mode switch, so they must be compared
    // before expansion.
    const std::uint16_t c0 = Read16(block), c1 = Read16(block + 2);
    std::uint8_t colours[4][4];
    Expand565(c0, colours[0]);
    Expand565(c1, colours[1]);
    for (int k = 0; k < 3; ++k)
    {
        if (c0 > c1 || !allowThreeColour)
        {
            // With c0 = 0xF800 (red) and c1 = 0x001F (blue), entry 2 gets red 2 * 255 / 3 = 170
            // and blue 85, and entry 3 the reverse.
            colours[2][k] = static_cast<std::uint8_t>((2 * colours[0][k] + colours[1][k]) / 3);
            colours[3][k] = static_cast<std::uint8_t>((colours[0][k] + 2 * colours[1][k]) / 3);
        }
        else
        {
            colours[2][k] = static_cast<std::uint8_t>((colours[0][k] + colours[1][k]) / 2);
            colours[3][k] = 0;
        }
    }
    colours[2][3] = 255;
    // Entry 3 is transparent black only in three-colour mode; in that mode it is not a blend of
    // the end points.
    colours[3][3] = (c0 > c1 || !allowThreeColour) ? 255 : 0;
    // Two bits per pixel, with pixel 0 in the lowest bits. The last byte is widened to unsigned
    // before the shift, since a value of 128 or more shifted by 24 would not fit a signed int.
    const std::uint32_t indices = static_cast<std::uint32_t>(block[4]) | (block[5] << 8) | (block[6] << 16) |
                                  (static_cast<std::uint32_t>(block[7]) << 24);
    for (int i = 0; i < 16; ++i)
    {
        std::memcpy(pixels[i], colours[(indices >> (2 * i)) & 3], 4);
    }
}

// Blocks other than DXT1 are 16 bytes: alpha in the first 8, colour in the last 8. Any format that
// is neither DXT1 nor DXT3 is read with interpolated alpha.
void DecodeBlock(Format format, const std::uint8_t* block, std::uint8_t pixels[16][4])
{
    if (format == FormatDXT1)
    {
        DecodeColourBlock(block, true, pixels);
        return;
    }
    // Colour has to be decoded first, because it also writes alpha 255 into every pixel, which the
    // alpha steps below then replace.
    DecodeColourBlock(block + 8, false, pixels);
    if (format == FormatDXT3)
    {
        for (int i = 0; i < 16; ++i)
        {
            // Two pixels share a byte, the even one in the low half. Multiplying by 17 spreads
            // 0..15 over 0..255, so 8 becomes 136 and 15 becomes 255.
            const std::uint8_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
            pixels[i][3] = static_cast<std::uint8_t>(nibble * 17);
        }
        return;
    }
    const std::uint32_t a0 = block[0], a1 = block[1];
    std::uint8_t alphas[8];
    alphas[0] = static_cast<std::uint8_t>(a0);
    alphas[1] = static_cast<std::uint8_t>(a1);
    // With a0 > a1 the loop fills entries 2 to 7. For a0 = 210 and a1 = 0, entry 2 is 6 * 210 / 7
    // = 180 and entry 7 is 30. Otherwise it fills only entries 2 to 5: a0 = 0 and a1 = 100 give
    // 20, 40, 60 and 80.
    for (std::uint32_t k = 1; k < 7; ++k)
    {
        if (a0 > a1)
        {
            alphas[k + 1] = static_cast<std::uint8_t>(((7 - k) * a0 + k * a1) / 7);
        }
        else if (k < 5)
        {
            alphas[k + 1] = static_cast<std::uint8_t>(((5 - k) * a0 + k * a1) / 5);
        }
    }
    // Sets the two entries the loop leaves unwritten in this mode; without this an index of 6 or 7
    // would read an uninitialised value.
    if (a0 <= a1)
    {
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // Sixteen 3-bit indices take 48 bits, and some of them straddle bytes, so the six bytes are
    // joined into one number first.
    std::uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
    {
        bits |= static_cast<std::uint64_t>(block[2 + k]) << (8 * k);
    }
    for (int i = 0; i < 16; ++i)
    {
        pixels[i][3] = alphas[(bits >> (3 * i)) & 7];
    }
}

// Adding 0.5 makes the cast round to nearest instead of down: 0.5 gives 127.5 + 0.5 = 128. Values
// outside 0..1 lose their excess here.
std::uint8_t UnitToByte(float v)
{
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

bool IsFloatFormat(Format format)
{
    return format == FormatR16F || format == FormatR32F || format == FormatA16B16G16R16F ||
           format == FormatA32B32G32R32F;
}

// Copies the bytes because the source pointer may not be aligned for a float.
float Read32F(const std::uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// One pixel of a float format as red, green, blue, alpha; a single channel reads as (r, 1, 1, 1).
void ReadFloatPixel(Format format, const std::uint8_t* p, float rgba[4])
{
    // Sets the channels that a one-channel format does not hold; the four-channel cases overwrite
    // them.
    rgba[1] = rgba[2] = rgba[3] = 1.0f;
    switch (format)
    {
    case FormatR16F:
        rgba[0] = HalfToFloat(Read16(p));
        break;
    case FormatR32F:
        rgba[0] = Read32F(p);
        break;
    case FormatA16B16G16R16F:
        for (int k = 0; k < 4; ++k)
        {
            rgba[k] = HalfToFloat(Read16(p + 2 * k));
        }
        break;
    default:
        for (int k = 0; k < 4; ++k)
        {
            rgba[k] = Read32F(p + 4 * k);
        }
        break;
    }
}

// The counterpart of ReadFloatPixel. A one-channel target keeps red and drops the other three
// values.
void WriteFloatPixel(Format format, const float rgba[4], std::uint8_t* p)
{
    const int channels = format == FormatR16F || format == FormatR32F ? 1 : 4;
    for (int k = 0; k < channels; ++k)
    {
        if (format == FormatR16F || format == FormatA16B16G16R16F)
        {
            const std::uint16_t h = FloatToHalf(rgba[k]);
            p[2 * k] = static_cast<std::uint8_t>(h);
            p[2 * k + 1] = static_cast<std::uint8_t>(h >> 8);
        }
        else
        {
            std::memcpy(p + 4 * k, &rgba[k], 4);
        }
    }
}

// Float to float keeps values outside 0..1 (signed vectors, bright colours), which the 8-bit route clamps.
Result ConvertFloatPixels(Surface* surface, const std::uint8_t* source, Format format, std::int32_t pitch)
{
    const SurfaceDesc desc = surface->GetDesc();
    LockedRect locked;
    if (!Succeeded(surface->LockRect(locked, nullptr, 0)))
    {
        return InvalidCall;
    }
    const std::uint32_t in = BytesPerPixel(format), out = BytesPerPixel(desc.format);
    for (std::uint32_t y = 0; y < desc.height; ++y)
    {
        const std::uint8_t* row = source + static_cast<std::size_t>(y) * pitch;
        std::uint8_t* target = static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * locked.pitch;
        for (std::uint32_t x = 0; x < desc.width; ++x)
        {
            float rgba[4];
            ReadFloatPixel(format, row + x * in, rgba);
            WriteFloatPixel(desc.format, rgba, target + x * out);
        }
    }
    return surface->UnlockRect();
}

} // namespace

// Moves the exponent from a bias of 127 to one of 15 and cuts the mantissa from 23 bits to 10
// without rounding. For 1.0f the exponent field 127 becomes 15, and 15 << 10 gives 0x3C00.
std::uint16_t FloatToHalf(float value)
{
    std::uint32_t f;
    std::memcpy(&f, &value, 4);
    const std::uint32_t sign = (f >> 16) & 0x8000;
    const std::int32_t exponent = static_cast<std::int32_t>((f >> 23) & 0xFF) - 127 + 15;
    const std::uint32_t mantissa = f & 0x7FFFFF;
    // Magnitudes below 2^-14 become zero with the sign kept; no half subnormals are produced,
    // although HalfToFloat reads them.
    if (exponent <= 0)
    {
        return static_cast<std::uint16_t>(sign);
    }
    // Magnitudes of 65536 and more do not fit the five exponent bits and become infinity with the
    // same sign.
    if (exponent >= 31)
    {
        return static_cast<std::uint16_t>(sign | 0x7C00);
    }
    return static_cast<std::uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

float HalfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = (h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 31, mantissa = h & 1023;
    float result;
    if (exponent == 0)
    {
        // Zero and subnormals have no implied leading bit, so the value is just the mantissa times
        // 2^-24.
        result = std::ldexp(static_cast<float>(mantissa), -24);
    }
    else if (exponent == 31)
    {
        result = mantissa ? NAN : INFINITY;
    }
    else
    {
        // Puts back the implied leading bit as 1024 and scales by exponent - 25, which covers the
        // bias of 15 and the 10 mantissa bits: 0x3C00 gives 1024 * 2^-10 = 1.
        result = std::ldexp(static_cast<float>(mantissa | 1024), static_cast<int>(exponent) - 25);
    }
    // The sign is set as a bit rather than by negating, so 0x8000 comes back as negative zero.
    std::uint32_t bits;
    std::memcpy(&bits, &result, 4);
    bits |= sign;
    std::memcpy(&result, &bits, 4);
    return result;
}

// Writes tightly packed rows of width * 4 bytes, whatever the source pitch. For compressed formats
// `pitch` is the distance between rows of blocks. On false `bgra` has already been resized and
// cleared, so its earlier content is gone.
bool DecodeToBgra(Format format, const std::uint8_t* bits, std::int32_t pitch, std::uint32_t width,
                  std::uint32_t height, std::vector<std::uint8_t>& bgra)
{
    bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
    if (IsCompressed(format))
    {
        const std::uint32_t blockBytes = BytesPerBlock(format);
        // Rounds up to whole blocks: a width of 5 needs (5 + 3) / 4 = 2. The source must hold the
        // edge blocks in full, even where the image covers only part of them.
        for (std::uint32_t by = 0; by < (height + 3) / 4; ++by)
        {
            for (std::uint32_t bx = 0; bx < (width + 3) / 4; ++bx)
            {
                std::uint8_t pixels[16][4];
                DecodeBlock(format, bits + static_cast<std::size_t>(by) * pitch + bx * blockBytes, pixels);
                for (std::uint32_t i = 0; i < 16; ++i)
                {
                    const std::uint32_t x = bx * 4 + (i & 3), y = by * 4 + i / 4;
                    // Drops the pixels of an edge block that lie outside the image; without the
                    // test they would land in the next row or past the end of the buffer.
                    if (x < width && y < height)
                    {
                        std::memcpy(&bgra[(static_cast<std::size_t>(y) * width + x) * 4], pixels[i], 4);
                    }
                }
            }
        }
        return true;
    }
    for (std::uint32_t y = 0; y < height; ++y)
    {
        const std::uint8_t* row = bits + static_cast<std::size_t>(y) * pitch;
        std::uint8_t* out = &bgra[static_cast<std::size_t>(y) * width * 4];
        for (std::uint32_t x = 0; x < width; ++x, out += 4)
        {
            switch (format)
            {
            // The source bytes already lie in blue, green, red, alpha order, so they are copied as
            // they are.
            case FormatA8R8G8B8:
                std::memcpy(out, row + x * 4, 4);
                break;
            case FormatX8R8G8B8:
                std::memcpy(out, row + x * 4, 3);
                out[3] = 255;
                break;
            case FormatR8G8B8:
                std::memcpy(out, row + x * 3, 3);
                out[3] = 255;
                break;
            case FormatR5G6B5:
                Expand565(Read16(row + x * 2), out);
                break;
            case FormatX1R5G5B5:
            case FormatA1R5G5B5:
            {
                const std::uint16_t c = Read16(row + x * 2);
                const std::uint32_t r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
                out[0] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
                out[1] = static_cast<std::uint8_t>((g << 3) | (g >> 2));
                out[2] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
                // The single alpha bit becomes 0 or 255; in the X format that bit is ignored and
                // the pixel is opaque.
                out[3] = (format == FormatX1R5G5B5 || (c & 0x8000)) ? 255 : 0;
                break;
            }
            case FormatA4R4G4B4:
            {
                const std::uint16_t c = Read16(row + x * 2);
                out[0] = static_cast<std::uint8_t>((c & 15) * 17);
                out[1] = static_cast<std::uint8_t>(((c >> 4) & 15) * 17);
                out[2] = static_cast<std::uint8_t>(((c >> 8) & 15) * 17);
                out[3] = static_cast<std::uint8_t>(((c >> 12) & 15) * 17);
                break;
            }
            case FormatA8:
                out[0] = out[1] = out[2] = 0;
                out[3] = row[x];
                break;
            case FormatL8:
                out[0] = out[1] = out[2] = row[x];
                out[3] = 255;
                break;
            case FormatL16:
                // Keeps only the high byte, the second one in memory: 0x80FF reads as 0x80.
                out[0] = out[1] = out[2] = row[x * 2 + 1];
                out[3] = 255;
                break;
            case FormatR16F:
                // Red is the third byte of the output. The absent channels read as full, in line
                // with ReadFloatPixel.
                out[2] = UnitToByte(HalfToFloat(Read16(row + x * 2)));
                out[0] = out[1] = out[3] = 255;
                break;
            case FormatR32F:
            {
                float v;
                std::memcpy(&v, row + x * 4, 4);
                out[2] = UnitToByte(v);
                out[0] = out[1] = out[3] = 255;
                break;
            }
            case FormatA16B16G16R16F:
                // Memory holds red first while the output holds blue first, so channels 0 and 2
                // change places.
                out[2] = UnitToByte(HalfToFloat(Read16(row + x * 8)));
                out[1] = UnitToByte(HalfToFloat(Read16(row + x * 8 + 2)));
                out[0] = UnitToByte(HalfToFloat(Read16(row + x * 8 + 4)));
                out[3] = UnitToByte(HalfToFloat(Read16(row + x * 8 + 6)));
                break;
            case FormatA32B32G32R32F:
            {
                float v[4];
                std::memcpy(v, row + x * 16, 16);
                out[2] = UnitToByte(v[0]);
                out[1] = UnitToByte(v[1]);
                out[0] = UnitToByte(v[2]);
                out[3] = UnitToByte(v[3]);
                break;
            }
            default:
                return false;
            }
        }
    }
    return true;
}

// Expects `bgra` packed without row padding, as DecodeToBgra leaves it. An unsupported format
// gives false before a byte is written, either in the test below or at the first pixel.
bool EncodeFromBgra(Format format, const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height,
                    std::uint8_t* bits, std::int32_t pitch)
{
    if (IsCompressed(format) || BytesPerPixel(format) == 0 || IsDepthFormat(format))
    {
        return false;
    }
    for (std::uint32_t y = 0; y < height; ++y)
    {
        std::uint8_t* row = bits + static_cast<std::size_t>(y) * pitch;
        const std::uint8_t* in = bgra + static_cast<std::size_t>(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, in += 4)
        {
            const std::uint32_t b = in[0], g = in[1], r = in[2], a = in[3];
            // Captures `row` and `x` by reference, so it writes to the current pixel, low byte
            // first to match Read16.
            auto write16 = [&](std::uint32_t v)
            {
                row[x * 2] = static_cast<std::uint8_t>(v);
                row[x * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
            };
            switch (format)
            {
            case FormatA8R8G8B8:
                std::memcpy(row + x * 4, in, 4);
                break;
            case FormatX8R8G8B8:
                std::memcpy(row + x * 4, in, 3);
                row[x * 4 + 3] = 255;
                break;
            case FormatR8G8B8:
                std::memcpy(row + x * 3, in, 3);
                break;
            case FormatR5G6B5:
                // Dropping the low bits exactly undoes the widening in Expand565: 16 became 132,
                // and 132 >> 3 is 16 again.
                write16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                break;
            case FormatX1R5G5B5:
            case FormatA1R5G5B5:
                // One bit of alpha is left, so 128 and above count as opaque; the X format has the
                // bit set for every pixel.
                write16((a >= 128 || format == FormatX1R5G5B5 ? 0x8000u : 0u) | ((r >> 3) << 10) |
                        ((g >> 3) << 5) | (b >> 3));
                break;
            case FormatA4R4G4B4:
                write16(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
                break;
            case FormatA8:
                row[x] = static_cast<std::uint8_t>(a);
                break;
            case FormatL8:
            case FormatP8:
                // The weights add up to 256, so the shift by 8 brings white back to exactly 255.
                // P8 gets the same grey byte as L8, but DecodeToBgra has no case for reading it
                // back.
                row[x] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
                break;
            case FormatL16:
                // Multiplying by 257 repeats the byte in both halves, 0x80 to 0x8080, so full
                // white becomes 0xFFFF and decoding returns the same byte.
                write16(((r * 77 + g * 150 + b * 29) >> 8) * 257);
                break;
            case FormatR16F:
                write16(FloatToHalf(r / 255.0f));
                break;
            case FormatR32F:
            {
                const float v = r / 255.0f;
                std::memcpy(row + x * 4, &v, 4);
                break;
            }
            case FormatA16B16G16R16F:
            {
                const std::uint16_t h[4] = {FloatToHalf(r / 255.0f), FloatToHalf(g / 255.0f),
                                            FloatToHalf(b / 255.0f), FloatToHalf(a / 255.0f)};
                std::memcpy(row + x * 8, h, 8);
                break;
            }
            case FormatA32B32G32R32F:
            {
                const float v[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
                std::memcpy(row + x * 16, v, 16);
                break;
            }
            default:
                return false;
            }
        }
    }
    return true;
}

// `sourceRect` selects the part of the source to read, and the whole surface is filled from it,
// scaled if the sizes differ. `bits` points at the start of the full source image, not at the
// rectangle.
Result LoadSurfaceFromMemory(Surface* surface, const void* bits, Format format, std::int32_t pitch,
                             const Rect& sourceRect)
{
    if (!surface || !bits || sourceRect.right <= sourceRect.left || sourceRect.bottom <= sourceRect.top)
    {
        return InvalidCall;
    }
    const SurfaceDesc desc = surface->GetDesc();
    const std::uint32_t sw = static_cast<std::uint32_t>(sourceRect.right - sourceRect.left);
    const std::uint32_t sh = static_cast<std::uint32_t>(sourceRect.bottom - sourceRect.top);
    const std::uint8_t* source = static_cast<const std::uint8_t*>(bits);
    if (IsCompressed(format))
    {
        // Steps in whole blocks, so a corner inside a block falls back to that block's first
        // pixel: left 6 starts at block 1, which is pixel 4.
        source += static_cast<std::size_t>(sourceRect.top / 4) * pitch +
                  static_cast<std::size_t>(sourceRect.left / 4) * BytesPerBlock(format);
    }
    else
    {
        source += static_cast<std::size_t>(sourceRect.top) * pitch +
                  static_cast<std::size_t>(sourceRect.left) * BytesPerPixel(format);
    }
    LockedRect locked;
    // This is also the only route that can fill a compressed or depth surface, because
    // EncodeFromBgra refuses those formats.
    if (format == desc.format && sw == desc.width && sh == desc.height)
    {
        if (!Succeeded(surface->LockRect(locked, nullptr, 0)))
        {
            return InvalidCall;
        }
        const std::uint32_t rowBytes = RowPitch(format, sw);
        // Goes row by row because the two pitches may differ; only the bytes that belong to the
        // image are copied, not the padding.
        for (std::uint32_t y = 0; y < RowCount(format, sh); ++y)
        {
            std::memcpy(static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * locked.pitch,
                        source + static_cast<std::size_t>(y) * pitch, rowBytes);
        }
        return surface->UnlockRect();
    }
    // Holds only for equal sizes; float images that need scaling take the 8-bit route below and
    // are clamped to 0..1.
    if (IsFloatFormat(format) && IsFloatFormat(desc.format) && sw == desc.width && sh == desc.height)
    {
        return ConvertFloatPixels(surface, source, format, pitch);
    }
    std::vector<std::uint8_t> bgra;
    if (!DecodeToBgra(format, source, pitch, sw, sh, bgra))
    {
        return InvalidCall;
    }
    if (sw != desc.width || sh != desc.height)
    {
        // Tent filter: each destination pixel averages the source footprint it covers, weighted by distance.
        std::vector<std::uint8_t> scaled(static_cast<std::size_t>(desc.width) * desc.height * 4);
        const float scaleX = static_cast<float>(sw) / desc.width,
                    scaleY = static_cast<float>(sh) / desc.height;
        // When shrinking, the radius grows with the scale so that no source pixel is skipped. When
        // enlarging it stays 1, which amounts to bilinear filtering.
        const float radiusX = std::max(1.0f, scaleX), radiusY = std::max(1.0f, scaleY);
        for (std::uint32_t y = 0; y < desc.height; ++y)
        {
            for (std::uint32_t x = 0; x < desc.width; ++x)
            {
                // Maps pixel centre to pixel centre. Shrinking 4 pixels to 2 gives scale 2, so x =
                // 0 lands at 0.5 * 2 - 0.5 = 0.5, midway between source pixels 0 and 1.
                const float cx = (x + 0.5f) * scaleX - 0.5f, cy = (y + 0.5f) * scaleY - 0.5f;
                float sum[4] = {0, 0, 0, 0}, total = 0;
                const int x0 = static_cast<int>(std::floor(cx - radiusX)),
                          x1 = static_cast<int>(std::ceil(cx + radiusX));
                const int y0 = static_cast<int>(std::floor(cy - radiusY)),
                          y1 = static_cast<int>(std::ceil(cy + radiusY));
                for (int sy = y0; sy <= y1; ++sy)
                {
                    // The weight falls in a straight line from 1 at the centre to 0 at the radius.
                    // In the 4 to 2 case, pixels 0 and 1 weigh 0.75 and pixel 2 weighs 0.25. Pixel
                    // -1 would weigh 0.25 too, but is skipped as outside the image.
                    const float wy = 1.0f - std::fabs(sy - cy) / radiusY;
                    if (wy <= 0 || sy < 0 || sy >= static_cast<int>(sh))
                    {
                        continue;
                    }
                    for (int sx = x0; sx <= x1; ++sx)
                    {
                        const float wx = 1.0f - std::fabs(sx - cx) / radiusX;
                        if (wx <= 0 || sx < 0 || sx >= static_cast<int>(sw))
                        {
                            continue;
                        }
                        const std::uint8_t* p = &bgra[(static_cast<std::size_t>(sy) * sw + sx) * 4];
                        for (int k = 0; k < 4; ++k)
                        {
                            sum[k] += p[k] * wx * wy;
                        }
                        total += wx * wy;
                    }
                }
                std::uint8_t* out = &scaled[(static_cast<std::size_t>(y) * desc.width + x) * 4];
                for (int k = 0; k < 4; ++k)
                {
                    // Dividing by the weights really used, 1.75 in the 4 to 2 case, keeps borders
                    // from darkening where part of the footprint was skipped.
                    out[k] = total > 0
                                 ? static_cast<std::uint8_t>(std::clamp(sum[k] / total + 0.5f, 0.0f, 255.0f))
                                 : 0;
                }
            }
        }
        // From here on `bgra` has the surface's size, which the encoding below relies on.
        bgra.swap(scaled);
    }
    // Locks only after decoding and scaling are done, so a source format that cannot be decoded
    // leaves the surface untouched and unlocked.
    if (!Succeeded(surface->LockRect(locked, nullptr, 0)))
    {
        return InvalidCall;
    }
    const bool encoded = EncodeFromBgra(desc.format, bgra.data(), desc.width, desc.height,
                                        static_cast<std::uint8_t*>(locked.bits), locked.pitch);
    // Unlocks before the result is looked at, so a failed encoding does not leave the surface
    // locked.
    surface->UnlockRect();
    return encoded ? Ok : InvalidCall;
}

// Writes an uncompressed 32-bit BMP of the rectangle. Every failure returns before `file` is
// assigned, so the caller's old content then stays.
bool EncodeBmp(Surface* surface, const Rect& rect, std::vector<std::uint8_t>& file)
{
    if (!surface || rect.right <= rect.left || rect.bottom <= rect.top)
    {
        return false;
    }
    const SurfaceDesc desc = surface->GetDesc();
    LockedRect locked;
    if (!Succeeded(surface->LockRect(locked, &rect, LockReadOnly)))
    {
        return false;
    }
    const std::uint32_t w = static_cast<std::uint32_t>(rect.right - rect.left);
    const std::uint32_t h = static_cast<std::uint32_t>(rect.bottom - rect.top);
    std::vector<std::uint8_t> bgra;
    const bool decoded =
        DecodeToBgra(desc.format, static_cast<const std::uint8_t*>(locked.bits), locked.pitch, w, h, bgra);
    // The pixels are now in `bgra`, so the lock can go before either outcome is handled.
    surface->UnlockRect();
    if (!decoded)
    {
        return false;
    }
    const std::uint32_t imageBytes = w * h * 4;
    // 54 bytes are the 14-byte file header plus the 40-byte info header. A 2 by 2 image has 16
    // bytes of pixels and makes a 70-byte file. Zero filling also sets the fields not written
    // below, among them the compression field, where 0 means none.
    file.assign(54 + imageBytes, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
        {
            file[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, 54 + imageBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    // A positive height tells readers that the bottom row is stored first, so it must agree with
    // the flipped copy below.
    put32(22, h);
    file[26] = 1;
    file[28] = 32;
    put32(34, imageBytes);
    // BMP rows run bottom-up.
    for (std::uint32_t y = 0; y < h; ++y)
    {
        // For h = 3 the top row, y = 0, goes to stored row 2. Four bytes per pixel already meet
        // the BMP rule that rows are multiples of 4 bytes, so no padding is added.
        std::memcpy(&file[54 + static_cast<std::size_t>(h - 1 - y) * w * 4],
                    &bgra[static_cast<std::size_t>(y) * w * 4], w * 4);
    }
    return true;
}

} // namespace gfx
