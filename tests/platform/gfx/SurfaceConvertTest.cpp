// Format conversion on upload (the fallback path when the device lacks a format) and the BMP writer, on
// the null backend's memory surfaces.
#include <gtest/gtest.h>

#include "platform/gfx/NullDevice.h"
#include "platform/gfx/SurfaceConvert.h"

namespace
{

using namespace gfx;

class SurfaceConvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresentParameters p;
        p.backBufferWidth = 8;
        p.backBufferHeight = 8;
        ASSERT_EQ(system->CreateDevice(nullptr, 0, p, device), Ok);
    }
    // A managed texture of the format and size holding the picture in memory, converted; locked for reading.
    std::unique_ptr<Texture> Uploaded(Format format, std::uint32_t width, std::uint32_t height, const void* picture,
                                      Format pictureFormat, std::int32_t pitch, LockedRect& locked)
    {
        std::unique_ptr<Texture> texture;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, PoolManaged, texture), Ok);
        const Rect all{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
        EXPECT_EQ(LoadSurfaceFromMemory(texture->GetSurfaceLevel(0), picture, pictureFormat, pitch, all), Ok);
        EXPECT_EQ(texture->LockRect(0, locked, nullptr, LockReadOnly), Ok);
        return texture;
    }

    std::unique_ptr<NullSystem> system = CreateNullSystem();
    std::unique_ptr<Device> device;
};

TEST_F(SurfaceConvertTest, DxtBlocksDecodeOnUploadToColourFormats)
{
    // DXT5: alpha endpoints 255 and 0 with index 1 (= 0) for the first pixel and 0 (= 255) elsewhere;
    // colour endpoints red and blue, the first pixel index 1 (blue).
    const std::uint8_t block[16] = {255, 0, 0x01, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0x01, 0, 0, 0};
    LockedRect locked;
    const auto texture = Uploaded(FormatA8R8G8B8, 4, 4, block, FormatDXT5, 16, locked);
    ASSERT_NE(locked.bits, nullptr);
    const auto* pixels = static_cast<const std::uint32_t*>(locked.bits);
    EXPECT_EQ(pixels[0], 0x000000FFu);
    EXPECT_EQ(pixels[1], 0xFFFF0000u);
    texture->UnlockRect(0);
}

TEST_F(SurfaceConvertTest, ConvertsResamplesAndRejectsUnreadableFormats)
{
    // R8G8B8 into A4R4G4B4 (a fallback of the 32-bit formats).
    const std::uint8_t rgb[2 * 3] = {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
    std::unique_ptr<Texture> texture;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, FormatA4R4G4B4, PoolManaged, texture), Ok);
    ASSERT_EQ(LoadSurfaceFromMemory(texture->GetSurfaceLevel(0), rgb, FormatR8G8B8, 6, Rect{0, 0, 2, 1}), Ok);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, LockReadOnly), Ok);
    const auto* texels = static_cast<const std::uint16_t*>(locked.bits);
    EXPECT_EQ(texels[0], 0xF00Fu);
    EXPECT_EQ(texels[1], 0xFF00u);
    texture->UnlockRect(0);

    // A 2x2 picture into a 1x1 level averages it.
    const std::uint32_t four[4] = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF};
    std::unique_ptr<Texture> small;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, FormatA8R8G8B8, PoolManaged, small), Ok);
    ASSERT_EQ(LoadSurfaceFromMemory(small->GetSurfaceLevel(0), four, FormatA8R8G8B8, 8, Rect{0, 0, 2, 2}),
              Ok);
    ASSERT_EQ(small->LockRect(0, locked, nullptr, LockReadOnly), Ok);
    EXPECT_NEAR(static_cast<int>(*static_cast<const std::uint32_t*>(locked.bits) & 255), 128, 1);
    small->UnlockRect(0);

    EXPECT_EQ(LoadSurfaceFromMemory(small->GetSurfaceLevel(0), four, FormatP8, 2, Rect{0, 0, 2, 2}),
              InvalidCall);
    EXPECT_EQ(LoadSurfaceFromMemory(small->GetSurfaceLevel(0), four, FormatA8R8G8B8, 8, Rect{0, 0, 0, 2}),
              InvalidCall);
}

TEST_F(SurfaceConvertTest, FloatToFloatKeepsSignsAndRangeWhereEightBitsClamp)
{
    // Two pixels of four 32-bit floats: a signed unit vector and an over-bright colour.
    const float source[8] = {-0.5f, 0.25f, -1.0f, 0.0f, 2.0f, 1.0f, 0.5f, 1.0f};
    LockedRect locked;
    const auto half = Uploaded(FormatA16B16G16R16F, 2, 1, source, FormatA32B32G32R32F, 32, locked);
    ASSERT_NE(locked.bits, nullptr);
    const auto* h = static_cast<const std::uint16_t*>(locked.bits);
    // -0.5, 0.25, -1, 0 | 2, 1, 0.5, 1 in half precision.
    const std::uint16_t expected[8] = {0xB800, 0x3400, 0xBC00, 0x0000, 0x4000, 0x3C00, 0x3800, 0x3C00};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(h[i], expected[i]) << i;
    }
    half->UnlockRect(0);

    const auto bytes = Uploaded(FormatA8R8G8B8, 2, 1, source, FormatA32B32G32R32F, 32, locked);
    ASSERT_NE(locked.bits, nullptr);
    EXPECT_EQ(static_cast<const std::uint32_t*>(locked.bits)[0], 0x00004000u);
    EXPECT_EQ(static_cast<const std::uint32_t*>(locked.bits)[1], 0xFFFFFF80u);
    bytes->UnlockRect(0);
}

TEST_F(SurfaceConvertTest, BmpIsBottomUpWithA32BitHeader)
{
    const std::uint32_t pixels[2] = {0xFF112233, 0xFF445566};
    std::unique_ptr<Texture> texture;
    ASSERT_EQ(device->CreateTexture(1, 2, 1, 0, FormatA8R8G8B8, PoolManaged, texture), Ok);
    ASSERT_EQ(LoadSurfaceFromMemory(texture->GetSurfaceLevel(0), pixels, FormatA8R8G8B8, 4, Rect{0, 0, 1, 2}),
              Ok);
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(EncodeBmp(texture->GetSurfaceLevel(0), Rect{0, 0, 1, 2}, file));
    ASSERT_EQ(file.size(), 54u + 8u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[28], 32);
    EXPECT_EQ(file[54], 0x66); // the bottom row comes first
    EXPECT_EQ(file[58], 0x33);
}

TEST_F(SurfaceConvertTest, NullDeviceRefusesResetWhileDefaultPoolResourcesLive)
{
    std::unique_ptr<VertexBuffer> buffer;
    ASSERT_EQ(device->CreateVertexBuffer(64, UsageDynamic, PoolDefault, buffer), Ok);
    device->SimulateDeviceLoss();
    EXPECT_EQ(device->TestCooperativeLevel(), DeviceNotReset);
    PresentParameters p;
    p.backBufferWidth = 4;
    p.backBufferHeight = 4;
    EXPECT_EQ(device->Reset(p), InvalidCall);
    buffer.reset();
    EXPECT_EQ(device->Reset(p), Ok);
    EXPECT_EQ(device->GetBackBuffer(0)->GetDesc().width, 4u);
    EXPECT_EQ(system->Count("Reset"), 2u);
}

} // namespace
