/*
 * Translates between the engine's format numbers and the device's through one table, and gives
 * ordered substitutes for a device format. DeviceFormat and PitchBits index the table by engine
 * number, EngineFormat searches it by device format, and FormatFallbacks works on device formats
 * from a map of its own. Input outside the tables gets a neutral answer, not an error.
 */
#include "engine/render/formats/PixelFormat.h"

#include <map>

namespace
{

struct FormatRow
{
    gfx::Format device;
    std::int32_t pitchBits;
};

// A row's position is its kxPixelFormat value, so the rows must keep the enum's order. For DXT1 at
// 16 bits, a width of 256 pixels gives 512 bytes, which is one row of 64 blocks of 8 bytes.
const FormatRow kFormats[13] = {
    {gfx::FormatA8R8G8B8, 32},     {gfx::FormatX8R8G8B8, 32},
    {gfx::FormatR8G8B8, 24},       {gfx::FormatA8, 8},
    {gfx::FormatDXT1, 16},         {gfx::FormatDXT3, 32},
    {gfx::FormatDXT5, 32},         {gfx::FormatR32F, 0},
    {gfx::FormatA16B16G16R16F, 0}, {gfx::FormatA32B32G32R32F, 0},
    {gfx::FormatD32, 0},           {gfx::FormatD24S8, 0},
    {gfx::FormatD16, 0},
};

} // namespace

gfx::Format DeviceFormat(std::int32_t engineFormat)
{
    return engineFormat >= 0 && engineFormat < 13 ? kFormats[engineFormat].device : gfx::FormatUnknown;
}

std::int32_t EngineFormat(gfx::Format format)
{
    for (std::int32_t i = 0; i < 13; ++i)
    {
        if (kFormats[i].device == format)
        {
            return i;
        }
    }
    return 13;
}

std::int32_t PitchBits(std::int32_t engineFormat)
{
    // 0 is also the table's value for the float and depth formats, so it does not by itself mean a
    // bad number.
    return engineFormat >= 0 && engineFormat < 13 ? kFormats[engineFormat].pitchBits : 0;
}

const std::vector<gfx::Format>& FormatFallbacks(gfx::Format format)
{
    using namespace gfx;
    static const std::map<Format, std::vector<Format>> chains{
        {FormatR8G8B8, {FormatR8G8B8, FormatX8R8G8B8, FormatDXT1, FormatDXT3, FormatDXT5, FormatR5G6B5}},
        {FormatA8R8G8B8, {FormatA8R8G8B8, FormatDXT3, FormatDXT5, FormatA4R4G4B4, FormatDXT1}},
        {FormatX8R8G8B8, {FormatX8R8G8B8, FormatR8G8B8, FormatDXT1, FormatDXT3, FormatDXT5, FormatR5G6B5}},
        // The engine's A8 asks for L8 first.
        {FormatA8, {FormatL8, FormatA8}},
        {FormatD32, {FormatD32, FormatD24S8, FormatD16}},
        {FormatD24S8, {FormatD24S8, FormatD32, FormatD16}},
        {FormatD16, {FormatD16, FormatD24S8, FormatD32}},
        {FormatA16B16G16R16F, {FormatA16B16G16R16F, FormatA32B32G32R32F}},
        {FormatR32F, {FormatR32F, FormatR16F, FormatL16, FormatL8, FormatA8, FormatA8R8G8B8}},
        {FormatA32B32G32R32F, {FormatA32B32G32R32F, FormatA16B16G16R16F}},
        {FormatDXT1, {FormatDXT1, FormatDXT3, FormatDXT5, FormatX8R8G8B8, FormatR8G8B8, FormatR5G6B5}},
        {FormatDXT3, {FormatDXT3, FormatDXT5, FormatA8R8G8B8, FormatA4R4G4B4}},
        {FormatDXT5, {FormatDXT5, FormatDXT3, FormatA8R8G8B8, FormatA4R4G4B4}},
    };
    // Both results are references to statics, so a caller may keep one.
    static const std::vector<Format> none;
    auto found = chains.find(format);
    return found != chains.end() ? found->second : none;
}
