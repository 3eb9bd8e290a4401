#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CarTestSupport.h"
#include "engine/maths/Camera.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/formats/ShaderFile.h"
#include "game/common/GameConfig.h"
#include "game/vehicles/car/CarLight.h"
#include "platform/gfx/NullDevice.h"

namespace
{

// Records what the light culls and draws, and whether its owner was hidden meanwhile.
class RecordingWorld final : public kxLitWorld
{
public:
    kxRenderSet* CreateSet() override { return reinterpret_cast<kxRenderSet*>(new int(0)); }
    void DestroySet(kxRenderSet* set) override { delete reinterpret_cast<int*>(set); }
    bool Cull(kxCamera& view, kxRenderSet&) override
    {
        culledFrom = view.Position();
        return beamHitsSomething;
    }
    void Draw(kxCamera& view, kxRenderSet&, std::int32_t pass, std::int32_t technique) override
    {
        EXPECT_EQ(pass, kxCarLight::kPass);
        draws.push_back(technique == StyleKey(u"GenShadow")        ? "shadow"
                        : technique == StyleKey(u"CarLight")       ? "lit"
                        : technique == StyleKey(u"CarLightSimple") ? "lit simple"
                                                                   : "?");
        EXPECT_EQ(&view == main, draws.back() != "shadow");
        ownerHidden.push_back(owner != nullptr && owner->hidden != 0);
    }
    kxCamera* MainCamera() override { return main; }

    bool beamHitsSomething = true;
    kxCamera* main = nullptr;
    kxCar* owner = nullptr;
    Vec3 culledFrom;
    std::vector<std::string> draws;
    std::vector<bool> ownerHidden;
};

class CarLightTest : public CarFixture
{
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        std::vector<kxTexture*> none;
        ASSERT_TRUE(video.Open(reinterpret_cast<kxWindow*>(&video), kxVideoMode{800, 600}, none));
        world.main = &camera;
        LitWorld = &world;
        coupe.chassisModels = {u"Models\\Intact.KXM", u"Models\\Dented.KXM"};
        car = new kxCar(&coupe, 0);
        car->allowSpot = 1;
        car->Spawn(Vec3{0.0f, 0.0f, 100.0f}, IdentityQuaternion, ZeroVector, 0);
        world.owner = car;
        light = dynamic_cast<kxCarLight*>(entities.FindEntity(car->spotLightId));
        // Where the car puts it, shining back at the camera.
        light->position = Vec3{0.0f, 7.0f, 77.5f};
    }
    void TearDown() override
    {
        CarFixture::TearDown();
        kxCarLight::FreeShadowMap();
        LitWorld = nullptr;
        CarLightsOption.value = 3;
    }
    void Render(std::int32_t pass = kxCarLight::kPass, std::int32_t style = 0)
    {
        kxRenderPayload payload;
        payload.camera = &camera;
        payload.passIndex = pass;
        payload.passMask = 1 << pass;
        payload.styleKey = style;
        kxSend(light, kxRender, payload);
    }

    D3D9Video video{gfx::CreateNullSystem()};
    RecordingWorld world;
    kxCar* car = nullptr;
    kxCarLight* light = nullptr;
};

TEST_F(CarLightTest, TheCarPlacesItsLightAtItsHeadlightsAndSwitchesItWithItsLightsAndIntactChassis)
{
    ASSERT_NE(light, nullptr);
    const struct
    {
        std::uint8_t lightsOn;
        float health;
        std::uint8_t on;
    } cases[] = {{1, 2000.0f, 1}, {0, 2000.0f, 0}, {1, 1400.0f, 0}};
    for (const auto& c : cases)
    {
        car->lightsOn = c.lightsOn;
        car->health = c.health;
        float dt = 1.0f / 75.0f;
        kxSend(car, kxUpdate, dt);
        EXPECT_EQ(light->on, c.on);
    }
    // Between the two headlights, at the front of the car.
    const Vec3 expected = Vec3{0.0f, 7.0f, 0.0f}.TransformCoord(car->Transform());
    EXPECT_NEAR((light->position - expected).Length(), 0.0f, 1e-3f);

    const std::int32_t lightId = light->id;
    kxCar::Remove(car);
    entities.FlushDeletes();
    EXPECT_EQ(entities.FindEntity(lightId), nullptr) << "the light leaves with its car";
}

TEST_F(CarLightTest, TheSettingChoosesWhichCarsLightAndWhetherWithShadows)
{
    const struct
    {
        std::int32_t setting;
        bool local;
        std::vector<std::string> draws;
    } cases[] = {
        {0, true, {}},  {1, true, {"lit simple"}},     {1, false, {}}, {2, true, {"shadow", "lit"}},
        {2, false, {}}, {3, false, {"shadow", "lit"}},
    };
    light->on = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.setting) + (c.local ? " local" : " other"));
        CarLightsOption.value = c.setting;
        game.localCar = c.local ? car->id : 0;
        world.draws.clear();
        world.ownerHidden.clear();
        Render();
        EXPECT_EQ(world.draws, c.draws);
        EXPECT_EQ(world.ownerHidden, std::vector<bool>(c.draws.size(), true)) << "hidden while lighting";
        EXPECT_EQ(car->hidden, 0);
    }
    EXPECT_NE(kxCarLight::shadowMap, nullptr);
}

TEST_F(CarLightTest, AnEmptyBeamAnUnlitCarOrAnotherPassDrawsNothingAndLeavesTheOwnerShown)
{
    light->on = 1;
    world.beamHitsSomething = false;
    Render();
    EXPECT_TRUE(world.draws.empty());
    EXPECT_EQ(car->hidden, 0);

    // A beam the camera cannot see: not even culled.
    world.beamHitsSomething = true;
    world.culledFrom = Vec3{-1.0f, -1.0f, -1.0f};
    light->position = Vec3{0.0f, 7.0f, -50.0f};
    Render();
    EXPECT_TRUE(world.draws.empty());
    EXPECT_EQ(world.culledFrom, (Vec3{-1.0f, -1.0f, -1.0f}));
    light->position = Vec3{0.0f, 7.0f, 77.5f};

    Render(5);
    Render(kxCarLight::kPass, StyleKey(u"GenShadow"));
    light->on = 0;
    Render();
    EXPECT_TRUE(world.draws.empty());
}

// Every point of the beam that the view shows falls inside the beam's rectangle, which is no wider than
// the beam needs; a beam the view cannot see has none.
TEST(CarLightBeam, TheBeamsRectangleHoldsEveryPixelItCanLight)
{
    kxCamera view;
    view.SetViewport(IntRect{0, 0, 800, 600});
    view.SetFov(1.2f);
    view.SetNearDistance(1.0f);
    view.SetFarDistance(5000.0f);
    view.Update();
    // Where the view looks: from the eye to the middle of its far corners.
    const Vec3 ahead =
        ((view.corners[4] + view.corners[5] + view.corners[6] + view.corners[7]) * 0.25f - view.Position()).Normalize();
    const struct
    {
        const char* what;
        Vec3 at;
        Quaternion turn;
        bool seen;
        bool smallerThanTheScreen;
    } cases[] = {
        {"ahead, pointing away", ahead * 200.0f, IdentityQuaternion, true, true},
        {"ahead, pointing back through the eye", ahead * 200.0f, Quaternion::FromAxisAngle(UpAxis, kPi), true, false},
        {"behind the eye, pointing away", ahead * -50.0f, Quaternion::FromAxisAngle(UpAxis, kPi), false, false},
        {"far to the side", ahead.Cross(UpAxis).Normalize() * 5000.0f + ahead * 10.0f, IdentityQuaternion, false,
         false},
    };
    const Matrix4 viewProjection = view.view.Multiply(view.projection);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxCarLight light;
        light.position = c.at;
        light.rotation = c.turn;
        kxCamera projector;
        light.SetUpProjector(projector);
        IntRect rect;
        const bool seen = kxCarLight::BeamRect(projector, view, rect);
        ASSERT_EQ(seen, c.seen);
        if (!seen)
        {
            continue;
        }
        EXPECT_EQ(rect.right - rect.left < 800 && rect.bottom - rect.top < 600, c.smallerThanTheScreen);
        // Points of the beam: its corners mixed two by two, and mixes of all eight.
        std::vector<Vec3> points;
        for (int i = 0; i < 8; ++i)
        {
            for (int j = i; j < 8; ++j)
            {
                for (float t = 0.0f; t <= 1.0f; t += 0.05f)
                {
                    points.push_back(projector.corners[i] * (1.0f - t) + projector.corners[j] * t);
                }
            }
        }
        std::uint32_t seed = 7;
        for (int k = 0; k < 4000; ++k)
        {
            Vec3 sum{};
            float total = 0.0f;
            for (const Vec3& corner : projector.corners)
            {
                seed = seed * 1664525u + 1013904223u;
                const float w = static_cast<float>(seed >> 8) / 16777216.0f;
                sum = sum + corner * w;
                total += w;
            }
            points.push_back(sum * (1.0f / total));
        }
        int shown = 0;
        for (const Vec3& p : points)
        {
            const Vec3 ndc = p.TransformCoord(viewProjection);
            const float w = p.x * viewProjection.m[0][3] + p.y * viewProjection.m[1][3] + p.z * viewProjection.m[2][3] +
                            viewProjection.m[3][3];
            if (!(w > 0.0f) || ndc.z < 0.0f || std::fabs(ndc.x) > 1.0f || std::fabs(ndc.y) > 1.0f)
            {
                continue;
            }
            ++shown;
            const Vec2 pixel = view.ProjectToScreen(p);
            EXPECT_GE(pixel.x, static_cast<float>(rect.left));
            EXPECT_LE(pixel.x, static_cast<float>(rect.right));
            EXPECT_GE(pixel.y, static_cast<float>(rect.top));
            EXPECT_LE(pixel.y, static_cast<float>(rect.bottom));
        }
        EXPECT_GT(shown, 100);
    }
}

} // namespace
