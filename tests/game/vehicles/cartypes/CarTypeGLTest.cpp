// The sample car types drawn headless through their paint effect on the GL device, as the front end's car
// choice draws them: each skin's paint shows on the body where the projection puts it, and the skins of a
// type differ.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/render/mesh/MeshInstance.h"
#include "game/vehicles/cartypes/CarType.h"
#include "support/GLVideoFixture.h"
#include "support/ScreenProjection.h"
#include "support/SurfacePixels.h"
#include "support/TempDir.h"
#include "tools/cartype/SampleCars.h"

namespace
{

constexpr int kSize = 128;
constexpr int kTolerance = 2;
constexpr std::uint32_t kBackground = 0xFF000000u;
constexpr float kDistance = 60.0f;

class CarTypeGLTest : public GLVideoFixture
{
protected:
    CarTypeGLTest() : GLVideoFixture(kSize, kSize) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenVideo(true));
        const std::u16string root = platform::Utf16FromUtf8(cars.Path()) + u"/";
        for (const SampleCarType& car : SampleCarTypes())
        {
            ASSERT_TRUE(WriteSampleCar(root, car));
        }
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(root));
        view.Identity();
        projection = ScaledProjection(200.0f);
        camera.SetMatrix(camera.AddParameter(u"View", 3, false), &view);
        camera.SetMatrix(camera.AddParameter(u"Proj", 3, false), &projection);
        video->BeginScene();
    }

    void TearDown() override
    {
        video->EndScene();
        CloseVideo();
    }

    std::uint32_t At(const std::vector<std::uint32_t>& frame, const Vec3& point) const
    {
        // Seen from the origin along +z (support/ScreenProjection.h).
        const IntPoint p = ProjectToPixel(point, kSize);
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < kSize && p.y < kSize);
        return frame[static_cast<std::size_t>(std::clamp(p.y, 0, kSize - 1)) * kSize +
                     static_cast<std::size_t>(std::clamp(p.x, 0, kSize - 1))];
    }

    TempDir cars;
    kxParameterSet camera;
    Matrix4 view;
    Matrix4 projection;
};

TEST_F(CarTypeGLTest, EachSkinPaintsTheBodyWhereTheProjectionPutsIt)
{
    for (const SampleCarType& car : SampleCarTypes())
    {
        SCOPED_TRACE(platform::Utf8FromUtf16(car.name));
        kxCarType type;
        ASSERT_TRUE(type.Load(car.name + u".KXC", false));
        ASSERT_EQ(type.skins.size(), car.paints.size());
        std::vector<std::uint32_t> seen;
        for (std::size_t skin = 0; skin < type.skins.size(); ++skin)
        {
            SCOPED_TRACE(skin);
            video->Clear(7, Colour{0, 0, 0, 1}, 1.0f, 0);
            kxMeshInstance chassis(type.chassisModels.front(), type.skins[skin].suffix);
            // Side on, its right side to the camera and its front to the left; its lowest point (the
            // bottom of the box, raised to the wheels' centres) at y -5.
            type.DrawModelAllPasses(
                &camera, Matrix4::FromAxisAngle(UpAxis, kPi / 2, {0.0f, -5.0f, kDistance}), &chassis);
            gfx::Device& device = *video->Device();
            const std::vector<std::uint32_t> frame = ReadPixels(device, device.GetBackBuffer(0));

            // The body's side ahead of the front wheel, 2.5 above the box bottom, and clear sky above the
            // roof (10.5 up).
            const float side = kDistance - kSampleCarHalfWidth;
            const std::uint32_t body = At(frame, {-20.0f, -2.5f, side});
            EXPECT_TRUE(Near(body, 0xFF000000u | car.paints[skin], kTolerance)) << std::hex << body;
            EXPECT_EQ(At(frame, {0.0f, 8.0f, side}), kBackground);
            EXPECT_EQ(At(frame, {-24.0f, -2.5f, side}), kBackground);
            seen.push_back(body);
        }
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_NE(seen[0], seen[1]);
    }
}

} // namespace
