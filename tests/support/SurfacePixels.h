#pragma once
// Reading what a device drew: a GL device over a test window (and the fixture of the tests that draw on
// one), a vertex shader that draws in a target's pixels, the pixels of a render target, and a colour
// comparison that allows the rounding the rasteriser may do on each channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/Device.h"
#include "support/HiddenWindow.h"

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

// The fixture of the tests that draw on a GL device whose back buffer is the whole of a square hidden window.
class SquareGLDeviceFixture : public ::testing::Test
{
protected:
    explicit SquareGLDeviceFixture(std::uint32_t size)
        : window(static_cast<int>(size), static_cast<int>(size)), windowSize(size)
    {
    }

    // Makes the device; from SetUp, under ASSERT_NO_FATAL_FAILURE.
    void OpenDevice()
    {
        ASSERT_NE(window.Get(), nullptr) << SDL_GetError();
        ASSERT_EQ(CreateSquareGLDevice(window.Get(), windowSize, system, device), gfx::Ok);
    }

    HiddenWindow window;
    std::unique_ptr<gfx::System> system;
    std::unique_ptr<gfx::Device> device;

private:
    std::uint32_t windowSize;
};

// A vertex shader that draws in the pixels of a target, with vc[0].xy holding 2 / its width and height; the
// colour and the texture coordinates pass on to locations 0 and 1.
inline const char* const kScreenVertexShader = R"(#version 450 core
layout(std140, binding = 0) uniform gfxVertexConstants { vec4 vc[256]; };
layout(location = 0) in vec4 inPosition;
layout(location = 4) in vec4 inColor;
layout(location = 8) in vec2 inUv;
layout(location = 0) out vec4 color;
layout(location = 1) out vec2 uv;
void main()
{
    // Screen pixels to clip space, as a shader written for the original device does.
    gl_Position = vec4(inPosition.x * vc[0].x - 1.0, 1.0 - inPosition.y * vc[0].y, inPosition.z, 1.0);
    color = inColor;
    uv = inUv;
}
)";
