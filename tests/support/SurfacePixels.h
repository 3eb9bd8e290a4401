#pragma once
// Reading what a device drew: a GL device over a test window, the pixels of a render target, and a colour
// comparison that allows the rounding the rasteriser may do on each channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/Device.h"

// The pixels of a render target as 0xAARRGGBB values, top row first.
inline std::vector<std::uint32_t> ReadPixels(gfx::Device& device, gfx::Surface* surface)
{
    std::vector<std::uint8_t> bytes;
    std::int32_t pitch = 0;
    EXPECT_EQ(device.GetRenderTargetData(surface, bytes, pitch), gfx::Ok);
    const gfx::SurfaceDesc d = surface->GetDesc();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(d.width) * d.height);
    if (bytes.size() < static_cast<std::size_t>(pitch) * d.height)
    {
        return pixels;
    }
    for (std::uint32_t y = 0; y < d.height; ++y)
    {
        std::memcpy(&pixels[static_cast<std::size_t>(y) * d.width],
                    &bytes[static_cast<std::size_t>(y) * pitch], static_cast<std::size_t>(d.width) * 4);
    }
    return pixels;
}

// Each channel within `tolerance` steps of the expected value.
inline ::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected, int tolerance = 1)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
        {
            return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

// A GL device whose back buffer is the whole of a square hidden window.
inline gfx::Result CreateSquareGLDevice(void* window, std::uint32_t size,
                                        std::unique_ptr<gfx::System>& system,
                                        std::unique_ptr<gfx::Device>& device)
{
    system = gfx::CreateGLSystem();
    gfx::PresentParameters p;
    p.backBufferWidth = size;
    p.backBufferHeight = size;
    return system->CreateDevice(window, gfx::CreateHardwareVertexProcessing, p, device);
}
