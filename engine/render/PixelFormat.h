#pragma once
// The engine's pixel formats (0..12) against the device's formats, the bits per pixel column used for
// the row pitch of uploads (for block formats: per pixel of width of one row of 4x4 blocks), and the
// fallback chains tried when the device lacks a format.
#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

gfx::Format DeviceFormat(std::int32_t engineFormat);
// 13 for a device format outside the table.
std::int32_t EngineFormat(gfx::Format format);
std::int32_t PitchBits(std::int32_t engineFormat);
// The candidates in order (the requested format first); empty for formats without a chain.
const std::vector<gfx::Format>& FormatFallbacks(gfx::Format format);
