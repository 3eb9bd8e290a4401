// The driving HUD's mini-map on the OpenGL device, as the game's session gives it: the turned map shows
// inside the mask's disc and nowhere outside the mask's square, on a window of half the HUD's 800 by 600.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"
#include "game/session/Game.h"
#include "game/session/GameState.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "support/EngineDoubles.h"
#include "support/GLVideoFixture.h"
#include "support/SurfacePixels.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

constexpr int kHudWindowWidth = 400;
constexpr int kHudWindowHeight = 300;
// The mask's picture and the disc in it where the map may show.
constexpr int kMaskSize = 128;
constexpr float kDiscRadius = 56.0f;
constexpr std::uint32_t kMapColour = 0xFF20C040u;

std::vector<std::uint8_t> SolidPicture(int width, int height, std::uint32_t argb)
{
    std::vector<std::uint8_t> bgra;
    for (int i = 0; i < width * height; ++i)
    {
        for (const int shift : {0, 8, 16, 24})
        {
            bgra.push_back(static_cast<std::uint8_t>(argb >> shift));
        }
    }
    return bgra;
}

class MiniMapGLTest : public GLVideoFixture
{
protected:
    MiniMapGLTest() : GLVideoFixture(kHudWindowWidth, kHudWindowHeight) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenVideo(true));
        // The mask white, opaque inside the disc and clear outside it; the frame a grey ring around the disc.
        std::vector<std::uint8_t> mask = SolidPicture(kMaskSize, kMaskSize, 0xFFFFFFFFu);
        std::vector<std::uint8_t> frame = SolidPicture(kMaskSize, kMaskSize, 0xFF808080u);
        for (int y = 0; y < kMaskSize; ++y)
        {
            for (int x = 0; x < kMaskSize; ++x)
            {
                const float dx = static_cast<float>(x) + 0.5f - kMaskSize * 0.5f;
                const float dy = static_cast<float>(y) + 0.5f - kMaskSize * 0.5f;
                const bool inside = std::hypot(dx, dy) < kDiscRadius;
                mask[static_cast<std::size_t>(y * kMaskSize + x) * 4 + 3] = inside ? 255 : 0;
                frame[static_cast<std::size_t>(y * kMaskSize + x) * 4 + 3] = inside ? 0 : 255;
            }
        }
        files->files[u"TEXTURES\\MAPMASK.KXT"] = EncodeKxt(MakeKxt(kMaskSize, kMaskSize, mask, false, false));
        files->files[u"TEXTURES\\MAPBORDER.KXT"] = EncodeKxt(MakeKxt(kMaskSize, kMaskSize, frame, false, false));
        files->files[u"TEXTURES\\MAP.KXT"] = EncodeKxt(MakeKxt(512, 512, SolidPicture(512, 512, kMapColour), false, false));
        platform::SetClockSource(&clock);
        gEngine->input = new ScriptedInput();
        gEngine->video = std::move(video);
        gEngine->overlay = std::make_unique<kxSpriteRenderer>(gEngine->video.get());
        game = std::make_unique<kxGameState>();
        session = new kxGame();
        game->gameMode = session;
        game->entities->Add(session);
        carType.name = u"Coupe";
        car = new kxCar(&carType, 0);
        game->entities->Add(car);
        slot = new kxPlayer();
        game->entities->Add(slot);
        slot->carId = car->id;
        driver = new kxHumanDriver();
        game->entities->Add(driver);
        driver->Attach(slot, game->camera);
    }

    void TearDown() override
    {
        game.reset();
        gEngine->overlay.reset();
        video.reset(static_cast<D3D9Video*>(gEngine->video.release()));
        delete gEngine->input;
        gEngine->input = nullptr;
        platform::SetClockSource(nullptr);
        CloseVideo();
    }

    // The HUD pass over a cleared, opaque black picture whose alpha the 3-D picture left at 1 everywhere.
    std::vector<std::uint32_t> DrawHud()
    {
        kxVideo& device = *gEngine->video;
        device.BeginScene();
        device.Clear(7, Colour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        kxRenderPayload payload;
        payload.passIndex = kxHumanDriver::kHudPass;
        kxSend(driver, kxRender, payload);
        device.EndScene();
        gfx::Device& gl = *static_cast<D3D9Video&>(device).Device();
        return ReadPixels(gl, gl.GetBackBuffer(0));
    }

    StepClock clock;
    std::unique_ptr<kxGameState> game;
    kxGame* session = nullptr;
    kxCarType carType;
    kxCar* car = nullptr;
    kxPlayer* slot = nullptr;
    kxHumanDriver* driver = nullptr;
};

TEST_F(MiniMapGLTest, TheMapShowsInsideTheMaskAndNowhereElse)
{
    ASSERT_NE(session->mapMask, nullptr);
    ASSERT_NE(session->map, nullptr);
    ASSERT_NE(session->mapMaskShader, nullptr);
    ASSERT_NE(session->mapShader, nullptr);
    // The eye at the world's lowest corner puts the map's centre under the mask's; the view turned, so the
    // map's 512 pixels reach well past the mask on every side.
    game->world.worldBox = Box{Vec3{}, Vec3{1000.0f, 100.0f, 1000.0f}};
    game->camera->SetPosition(Vec3{-1000.0f, -100.0f, -1000.0f});
    game->camera->orientation = Quaternion::FromAxisAngle(UpAxis, 0.5f);
    const std::vector<std::uint32_t> pixels = DrawHud();
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kHudWindowWidth * kHudWindowHeight));

    // The mask's centre at (736, 536) of the HUD's screen; the window has half its pixels.
    const float cx = 368.0f, cy = 268.0f, disc = kDiscRadius * 0.5f;
    int mapInside = 0, other = 0, mapOutside = 0;
    for (int y = 0; y < kHudWindowHeight; ++y)
    {
        for (int x = 0; x < kHudWindowWidth; ++x)
        {
            const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
            const bool map = Near(pixels[static_cast<std::size_t>(y * kHudWindowWidth + x)] | 0xFF000000u, kMapColour, 12);
            // The player's dot in the middle, and the disc's rim that filtering blends, are left out.
            if (d > 3.0f && d < disc - 2.0f)
            {
                (map ? mapInside : other) += 1;
            }
            else if (d > disc + 2.0f)
            {
                mapOutside += map ? 1 : 0;
            }
        }
    }
    EXPECT_GT(mapInside, 1500);
    EXPECT_EQ(other, 0) << "pixels of the disc that do not show the map";
    EXPECT_EQ(mapOutside, 0) << "pixels of the map outside the disc";
}

} // namespace
