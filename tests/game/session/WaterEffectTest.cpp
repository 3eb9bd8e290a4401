// The water effect: the mirrored camera and the water plane in its clip space against values worked by hand,
// when the mirror is drawn (on the recording device), its two parameters local to the world's set, and its
// batches going with the city they were bound to.
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "world/WorldFixture.h"
#include "engine/maths/Camera.h"
#include "engine/render/Texture.h"
#include "engine/render/formats/ParameterSet.h"
#include "engine/runtime/menu/MenuItems.h"
#include "game/common/OptionValues.h"
#include "game/session/WaterEffect.h"

namespace
{

// Eye 100 above the water (y 35), looking along -z, a square view of 90 degrees from 1 to 1001.
kxCamera SquareCamera()
{
    kxCamera camera;
    camera.SetFov(kPi * 0.5f);
    camera.SetViewport(IntRect{0, 0, 100, 100});
    camera.SetNearDistance(1.0f);
    camera.SetFarDistance(1001.0f);
    camera.SetPosition(Vec3{0.0f, 35.0f, 0.0f});
    camera.Update();
    return camera;
}

bool Sees(const kxCamera& camera, const Vec3& point)
{
    return camera.frustum.IntersectsBox(Box{point, Vec3{0.01f, 0.01f, 0.01f}});
}

TEST(WaterMirror, TheMirroredCameraLooksUpFromBelowTheWaterAndClipsAtIt)
{
    const kxCamera camera = SquareCamera();
    kxCamera mirrored;
    float plane[4] = {};
    kxWaterEffect::Mirror(camera, mirrored, plane);

    // The view is (x, y, z) -> (-x, y - 35, -z); mirrored first, y -> -130 - y, it is (-x, -y - 165, -z).
    const float view[4][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, -165, 0, 1}};
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(mirrored.view.m[r][c], view[r][c], 1e-4f) << r << c;
        }
    }
    EXPECT_EQ(mirrored.projection, camera.projection);
    EXPECT_EQ(mirrored.Position(), camera.Position());
    // Clip space is (-x, -y - 165, -qz - q, -z) with q = 1001/1000; the plane of a b c d that gives y + 65
    // there is (0, -1, 100/q, -100).
    EXPECT_NEAR(plane[0], 0.0f, 1e-4f);
    EXPECT_NEAR(plane[1], -1.0f, 1e-4f);
    EXPECT_NEAR(plane[2], 100.0f / 1.001f, 1e-3f);
    EXPECT_NEAR(plane[3], -100.0f, 1e-3f);

    // The frustum was rebuilt for the mirror: 300 ahead, 400 below the water is in its view only, 200 above
    // only in the camera's.
    EXPECT_TRUE(Sees(mirrored, Vec3{0.0f, -400.0f, -300.0f}));
    EXPECT_FALSE(Sees(camera, Vec3{0.0f, -400.0f, -300.0f}));
    EXPECT_FALSE(Sees(mirrored, Vec3{0.0f, 200.0f, -300.0f}));
    EXPECT_TRUE(Sees(camera, Vec3{0.0f, 200.0f, -300.0f}));
    // A point above the water shows in the mirror where its reflection shows to the camera.
    const ProjectionViewport screen{0.0f, 0.0f, 100.0f, 100.0f, 0.0f, 1.0f};
    const Vec3 seen = ProjectPoint(Vec3{30.0f, 10.0f, -300.0f}, screen, mirrored.projection, mirrored.view,
                                   IdentityMatrix);
    const Vec3 reflection = ProjectPoint(Vec3{30.0f, -140.0f, -300.0f}, screen, camera.projection, camera.view,
                                         IdentityMatrix);
    EXPECT_NEAR(seen.x, reflection.x, 1e-3f);
    EXPECT_NEAR(seen.y, reflection.y, 1e-3f);
}

class WaterEffectTest : public GameFixture
{
protected:
    void TearDown() override
    {
        WorldShadowsOption.value = 1;
        WorldShadowsOption.item = nullptr;
        GameFixture::TearDown();
    }

    gfx::NullSystem& Device()
    {
        return *static_cast<gfx::NullSystem*>(static_cast<D3D9Video*>(gEngine->video.get())->System());
    }
};

TEST_F(WaterEffectTest, TheMirrorIsDrawnOnPassZeroOfAFrameWithWaterWhileReflectionsAreOn)
{
    ASSERT_NE(GameWaterEffect, nullptr);
    kxCamera camera = SquareCamera();
    const std::int32_t waterEffectKey = GameWaterEffect->styleKey;
    struct Case
    {
        const char* what;
        bool waterThisFrame;
        std::int32_t reflection;
        bool itemEnabled;
        std::int32_t pass;
        std::int32_t styleKey;
        bool drawn;
    };
    const Case cases[] = {
        {"water seen, reflections on", true, 1, true, 0, 0, true},
        {"water seen in an earlier frame only", false, 1, true, 0, 0, false},
        {"the player's switch off", true, 0, true, 0, 0, false},
        {"the options item disabled", true, 1, false, 0, 0, false},
        {"another pass", true, 1, true, 1, 0, false},
        {"the mirror's own view", true, 1, true, 0, waterEffectKey, false},
    };
    // The Video panel's item of the option: reflections need it enabled.
    kxTextItem optionItem(u"", true, nullptr);
    const std::int32_t planeId = ParameterId(u"WaterPlanePP");
    const int frameNumber = gEngine->frameNumber;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gEngine->frameNumber = 40;
        WaterFrameStamp = 39;
        if (c.waterThisFrame)
        {
            kxWaterEffect::MarkVisible();
        }
        WorldShadowsOption.value = c.reflection;
        optionItem.SetEnabled(c.itemEnabled);
        WorldShadowsOption.item = &optionItem;
        std::fill(GameWaterEffect->clipPlane, GameWaterEffect->clipPlane + 4, 0.0f);
        game->world.SetViewParameters(camera);
        Device().ClearCalls();

        kxRenderPayload payload;
        payload.camera = &camera;
        payload.passIndex = c.pass;
        payload.passMask = static_cast<std::int32_t>(1u << static_cast<std::uint32_t>(c.pass));
        payload.styleKey = c.styleKey;
        kxSend(GameWaterEffect, kxRender, payload);

        // Drawn: the target cleared in colour, depth and stencil, the plane set, and the rest of the pass
        // seen from its own camera again.
        EXPECT_EQ(Device().Count("Clear 7 "), c.drawn ? 1u : 0u);
        const kxParameterSlot* slot = game->world.FindSlot(planeId);
        ASSERT_NE(slot, nullptr);
        ASSERT_NE(slot->Data(), nullptr);
        EXPECT_NEAR(static_cast<const float*>(slot->Data())[1], c.drawn ? -1.0f : 0.0f, 1e-4f);
        EXPECT_EQ(game->world.viewMatrix, camera.view.Transpose());
        EXPECT_EQ(gEngine->video->renderTargets.size(), 1u);
    }
    WorldShadowsOption.item = nullptr;
    gEngine->frameNumber = frameNumber;
}

TEST_F(WaterEffectTest, ItsParametersAreTheWorldsOwn)
{
    ASSERT_NE(GameWaterEffect, nullptr);
    kxParameterSet child;
    child.SetParent(&game->world);
    const std::int32_t textureId = ParameterId(u"WaterEffectTex");
    const std::int32_t planeId = ParameterId(u"WaterPlanePP");
    const float other[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    child.SetValue(planeId, other, sizeof other);
    child.SetTexture(textureId, nullptr);

    const kxParameterSlot* texture = child.FindSlot(textureId);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->owner, &game->world);
    EXPECT_TRUE(texture->IsLocal());
    EXPECT_EQ(texture->Texture(), GameWaterEffect->texture);
    EXPECT_EQ(GameWaterEffect->texture->GetImageSize().x, 512.0f);
    const kxParameterSlot* plane = child.FindSlot(planeId);
    ASSERT_NE(plane, nullptr);
    EXPECT_TRUE(plane->IsLocal());
    EXPECT_EQ(plane->Data(), GameWaterEffect->clipPlane);
    EXPECT_EQ(GameWaterEffect->clipPlane[0], 0.0f);
}

class WaterEffectWorldTest : public WorldFixture
{
};

TEST_F(WaterEffectWorldTest, TheMirrorsBatchesGoWithTheCityTheyWereBoundTo)
{
    Load(SmallWorld());
    ASSERT_NE(GameWaterEffect, nullptr);
    kxCamera camera = SquareCamera();
    game->world.CullView(&camera, 0, 1, GameWaterEffect->renderSet);
    const kxBatchList& batches = GameWaterEffect->renderSet.batches;
    ASSERT_EQ(batches.count, 1);
    EXPECT_EQ(batches[0].shader, game->world.worldRender->MaterialShader(0));

    // The materials' shaders go with the city; a mirror of the next city binds its own.
    game->world.DiscardCity();
    EXPECT_TRUE(batches.Empty());
}

} // namespace
