// The reflection cube: on the OpenGL device each face of the cube shows its own side of a sky whose six sides
// have six colours; on the recording device, when the cube is redrawn (pass 1 after the sky was made or the
// device reset) and when not, and the pass seen from its own camera again after a redraw.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "engine/maths/Camera.h"
#include "engine/render/Texture.h"
#include "game/session/Reflection.h"
#include "game/session/Sky.h"
#include "support/GLVideoFixture.h"
#include "support/SurfacePixels.h"
#include "tools/kxt/KxtWriter.h"
#include "tools/model/SampleModels.h"

namespace
{

// The sky's sides in the cube's face order: +x, -x, +y, -y, +z, -z.
const std::uint32_t kSides[6] = {0xFFE02020u, 0xFF20E020u, 0xFF2020E0u, 0xFFE0E020u, 0xFFE020E0u, 0xFF20E0E0u};

class ReflectionGLTest : public GLVideoFixture
{
protected:
    ReflectionGLTest() : GLVideoFixture(64, 64) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenVideo(true));
        std::vector<std::uint8_t> bgra;
        for (const std::uint32_t side : kSides)
        {
            for (int shift : {0, 8, 16, 24})
            {
                bgra.push_back(static_cast<std::uint8_t>(side >> shift));
            }
        }
        files->files[u"SKIES\\SIX\\SIX.KXT"] = EncodeKxt(MakeKxt(6, 1, bgra, false, false));
        files->files[u"MODELS\\SKY.KXM"] = EncodeKxm(SkyBoxMesh(u"Six.KXT", 1000.0f));
        platform::SetClockSource(&clock);
        gEngine->input = new ScriptedInput();
        gEngine->video = std::move(video);
        game = std::make_unique<kxGameState>();
    }

    void TearDown() override
    {
        game.reset();
        video.reset(static_cast<D3D9Video*>(gEngine->video.release()));
        delete gEngine->input;
        gEngine->input = nullptr;
        platform::SetClockSource(nullptr);
        CloseVideo();
    }

    StepClock clock;
    std::unique_ptr<kxGameState> game;
};

TEST_F(ReflectionGLTest, EachFaceOfTheCubeSeesItsOwnSideOfTheSky)
{
    // The sky goes with the test, before the video its dome was drawn on.
    kxSky sky(u"Skies\\Six");
    game->world.sky = &sky;
    ASSERT_NE(GameReflection, nullptr);
    GameReflection->Render();

    auto* cube = static_cast<kxCubeTextureObject*>(GameReflection->cube);
    const int edge = kxReflection::kEdge;
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        std::vector<std::uint32_t> pixels;
        ASSERT_TRUE(gEngine->video->ReadRenderTarget(cube->GetFace(face), pixels));
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(edge * edge));
        int wrong = 0;
        // The outermost ring meets the neighbouring sides.
        for (int y = 1; y + 1 < edge; ++y)
        {
            for (int x = 1; x + 1 < edge; ++x)
            {
                wrong += Near(pixels[static_cast<std::size_t>(y * edge + x)], kSides[face], 2) ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << std::hex << pixels[static_cast<std::size_t>(edge * edge / 2 + edge / 2)];
    }
}

class ReflectionTest : public GameFixture
{
protected:
    gfx::NullSystem& Device()
    {
        return *static_cast<gfx::NullSystem*>(static_cast<D3D9Video*>(gEngine->video.get())->System());
    }

    // The faces cleared by one kxRender of the pass; the world's view is the pass's own afterwards.
    std::size_t FacesDrawn(std::int32_t pass)
    {
        Device().ClearCalls();
        kxCamera camera;
        camera.SetPosition(Vec3{5.0f, 6.0f, 7.0f});
        camera.Update();
        game->world.SetViewParameters(camera);
        kxRenderPayload payload;
        payload.camera = &camera;
        payload.passIndex = pass;
        payload.passMask = static_cast<std::int32_t>(1u << static_cast<std::uint32_t>(pass));
        kxSend(GameReflection, kxRender, payload);
        EXPECT_EQ(game->world.viewMatrix, camera.view.Transpose());
        return Device().Count("Clear 6 ");
    }
};

TEST_F(ReflectionTest, TheCubeIsRedrawnOnPassOneAfterTheSkyIsMadeAndAfterEachReset)
{
    ASSERT_NE(GameReflection, nullptr);
    // Not this game's: whatever sky an earlier test left behind.
    Sky = nullptr;
    EXPECT_EQ(FacesDrawn(1), 0u) << "no sky";

    kxSky sky;
    EXPECT_EQ(FacesDrawn(0), 0u);
    EXPECT_EQ(FacesDrawn(2), 0u);
    EXPECT_TRUE(sky.deviceReset) << "only pass 1 takes the request";
    EXPECT_EQ(FacesDrawn(1), 6u);
    EXPECT_FALSE(sky.deviceReset);
    EXPECT_EQ(FacesDrawn(1), 0u) << "the faces keep their contents";

    sky.OnDeviceReset(gEngine->video.get());
    EXPECT_EQ(FacesDrawn(1), 6u);
    sky.OnDeviceLost(gEngine->video.get());
    EXPECT_EQ(FacesDrawn(1), 6u);
    EXPECT_EQ(FacesDrawn(1), 0u);
}

} // namespace
