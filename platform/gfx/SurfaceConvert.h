#pragma once
// Pixel conversion between formats, loading a surface from memory (with conversion and resampling) and
// BMP encoding of a surface: the helpers the engine's texture uploads, fallbacks and saves need.
#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

namespace gfx
{

class Surface;

// Half-precision floats: the conversion truncates the mantissa and flushes values too small for a normal
// half to zero; NaN and infinity read back as themselves.
std::uint16_t FloatToHalf(float value);
float HalfToFloat(std::uint16_t h);

// Decodes a width x height picture into 32-bit B, G, R, A bytes (rows of 4 * width bytes). False for a
// format it cannot read.
bool DecodeToBgra(Format format, const std::uint8_t* bits, std::int32_t pitch, std::uint32_t width,
                  std::uint32_t height, std::vector<std::uint8_t>& bgra);
// Encodes B, G, R, A bytes into a format. Block-compressed targets are not supported (false).
bool EncodeFromBgra(Format format, const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height,
                    std::uint8_t* bits, std::int32_t pitch);

// Loads a rectangle of a picture in memory into the whole surface, converting the format and resampling
// (tent filter) when the sizes differ. Same format and size copy the rows as they are.
Result LoadSurfaceFromMemory(Surface* surface, const void* bits, Format format, std::int32_t pitch,
                             const Rect& sourceRect);

// A 32-bit BMP file of a rectangle of the surface (read through a read-only lock).
bool EncodeBmp(Surface* surface, const Rect& rect, std::vector<std::uint8_t>& file);

} // namespace gfx
