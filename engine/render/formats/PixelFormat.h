#pragma once
// The engine's pixel formats (0..12) against the device's formats, the bits per pixel column used for
// the row pitch of uploads (for block formats: per pixel of width of one row of 4x4 blocks), and the
// fallback chains tried when the device lacks a format.
#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

// Engine pixel formats, stored in texture descriptions and (translated) in texture files.
enum kxPixelFormat : std::int32_t
{
    kxFormatA8R8G8B8 = 0,
    kxFormatX8R8G8B8 = 1,
    kxFormatR8G8B8 = 2,
    kxFormatA8 = 3,
    kxFormatDXT1 = 4,
    kxFormatDXT3 = 5,
    kxFormatDXT5 = 6,
    kxFormatR32F = 7,
    kxFormatA16B16G16R16F = 8,
    kxFormatA32B32G32R32F = 9,
    kxFormatD32 = 10,
    kxFormatD24S8 = 11,
    kxFormatD16 = 12,
    kxFormatUnknown = 13,
};

gfx::Format DeviceFormat(std::int32_t engineFormat);
// 13 for a device format outside the table.
std::int32_t EngineFormat(gfx::Format format);
std::int32_t PitchBits(std::int32_t engineFormat);
// The candidates in order (the requested format first); empty for formats without a chain.
const std::vector<gfx::Format>& FormatFallbacks(gfx::Format format);
