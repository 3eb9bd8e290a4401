// The lights drawn, in the whole game in this process started as "-TEST -M" in a copy of the sample game
// folder with the lit start view loaded (the coupe, undriven, facing the view): the street in front of the
// coupe is brighter with its headlight beam than with the car-light setting off; with the sun ahead, above
// the wall at the street's end, the flare fades in and its middle element brightens the screen's centre,
// and with the sun below the street the flare fades out although the sun lies in view.
#include <gtest/gtest.h>

#include <algorithm>

#include "CityScript.h"
#include "engine/maths/Camera.h"
#include "engine/render/Video.h"
#include "game/common/GameConfig.h"
#include "game/common/OptionValues.h"
#include "game/effects/LensFlare.h"
#include "game/session/ScriptGame.h"
#include "game/session/Sky.h"
#include "game/vehicles/car/CarLight.h"
#include "game/vehicles/cartypes/EntityCamera.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace lights_drawn_test
{

namespace
{

struct Seen
{
    double roadUnlit = -1.0;
    double roadLit = -1.0;
    double centreWithout = -1.0;
    double centreWith = -1.0;
    float fadeAhead = -1.0f;
    bool inViewAhead = false;
    float fadeBelow = -1.0f;
    bool inViewBelow = false;
};

// The mean of red, green and blue over a square of the last frame around the point.
double Brightness(int cx, int cy, int half)
{
    std::vector<std::uint32_t> pixels;
    kxVideo* video = gEngine->video.get();
    if (video == nullptr || !video->Screenshot(pixels) || video->width <= 0)
    {
        return -1.0;
    }
    double sum = 0.0;
    int n = 0;
    for (int y = cy - half; y <= cy + half; ++y)
    {
        for (int x = cx - half; x <= cx + half; ++x)
        {
            if (x < 0 || y < 0 || x >= video->width || y >= video->height)
            {
                continue;
            }
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * video->width + x];
            sum += static_cast<double>(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3.0;
            ++n;
        }
    }
    return n > 0 ? sum / n : -1.0;
}

class Script final : public CityScript
{
public:
    explicit Script(Seen& notes) : seen(notes) { hideCars = false; }

private:
    void Settled(int frame) override
    {
        kxEntityCamera* camera = GameState->camera;
        if (frame == 0)
        {
            auto* session = dynamic_cast<kxScriptGame*>(GameState->gameMode);
            if (session == nullptr || camera == nullptr || Sky == nullptr)
            {
                gEngine->StopRunning();
                return;
            }
            session->LoadScript(u"Scripts\\Lights.kxScript");
            session->Start();
            CarLightsOption.value = 0;
            // The sun behind the view.
            Sky->flareDirection = camera->frustum.planes[kxFrustum::kNear].normal * -1.0f;
            return;
        }
        // The street between the view and the coupe, which stands 100 ahead facing the view.
        const Vec2 road = camera->ProjectToScreen(Vec3{0.0f, -25.0f, 60.0f});
        const Vec3 forward = camera->frustum.planes[kxFrustum::kNear].normal;
        switch (frame)
        {
        case 10:
            seen.roadUnlit = Brightness(static_cast<int>(road.x), static_cast<int>(road.y), 6);
            seen.centreWithout = Brightness(400, 300, 3);
            CarLightsOption.value = 3;
            // Ahead, just above the wall that closes the street's far end.
            Sky->flareDirection = (forward + Vec3{0.0f, 0.05f, 0.0f}).Normalize();
            break;
        case 20:
            seen.roadLit = Brightness(static_cast<int>(road.x), static_cast<int>(road.y), 6);
            seen.centreWith = Brightness(400, 300, 3);
            seen.fadeAhead = GameLensFlare->fade;
            seen.inViewAhead = GameLensFlare->inView;
            // Down into the street in front of the view.
            Sky->flareDirection = (forward + Vec3{0.0f, -0.6f, 0.0f}).Normalize();
            break;
        case 50:
            seen.fadeBelow = GameLensFlare->fade;
            seen.inViewBelow = GameLensFlare->inView;
            gEngine->StopRunning();
            break;
        default:
            break;
        }
    }

    Seen& seen;
};

TEST(LightsDrawn, TheBeamBrightensTheStreetAndTheFlareShowsTowardTheSunUnlessTheStreetHidesIt)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    CarLightsOption.value = 3;
    ASSERT_GE(seen.roadUnlit, 0.0);
    EXPECT_GT(seen.roadLit, seen.roadUnlit + 10.0) << "the beam lights the street in front of the car";
    EXPECT_TRUE(seen.inViewAhead);
    EXPECT_EQ(seen.fadeAhead, 1.0f);
    EXPECT_GT(seen.centreWith, seen.centreWithout + 10.0) << "the flare's middle element";
    EXPECT_TRUE(seen.inViewBelow);
    EXPECT_EQ(seen.fadeBelow, 0.0f) << "hidden by the street";
}

// The coupe's beam in the lit start view, with the world held still: drawn only within the beam's rectangle
// the picture is the one drawing the beam over the whole view gives, and it is not the picture without it.
class BeamScript final : public CityScript
{
public:
    explicit BeamScript(std::vector<std::vector<std::uint32_t>>& shots) : pictures(shots)
    {
        hideCars = false;
        holdStill = true;
    }

private:
    void Settled(int frame) override
    {
        const int step = 4;
        if (frame == 0)
        {
            CarLightsOption.value = 3;
            kxCarLight::clipToBeam = true;
            return;
        }
        if (frame % step != 0)
        {
            return;
        }
        std::vector<std::uint32_t> pixels;
        gEngine->video->Screenshot(pixels);
        pictures.push_back(pixels);
        switch (frame / step)
        {
        case 1:
            break;
        case 2:
            kxCarLight::clipToBeam = false;
            break;
        case 3:
            kxCarLight::clipToBeam = true;
            CarLightsOption.value = 0;
            break;
        default:
            gEngine->StopRunning();
            break;
        }
    }

    std::vector<std::vector<std::uint32_t>>& pictures;
};

TEST(LightsDrawn, BeamsDrawnWithinTheirRectanglesLeaveThePictureAsDrawnOverTheWholeView)
{
    GameFolder game("Lights");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::vector<std::uint32_t>> pictures;
    {
        BeamScript script(pictures);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    CarLightsOption.value = 3;
    kxCarLight::clipToBeam = true;
    ASSERT_EQ(pictures.size(), 4u);
    const std::vector<std::uint32_t>& clipped = pictures[0];
    ASSERT_FALSE(clipped.empty());
    // Should anything in the view still change on its own (the pedestrians are held in their poses), the box
    // around what changes between two frames drawn alike says nothing; every pixel outside it must agree.
    const int width = gEngine->video != nullptr && gEngine->video->width > 0 ? gEngine->video->width : 800;
    int left = width, top = 1 << 20, right = -1, bottom = -1;
    for (std::size_t i = 0; i < clipped.size(); ++i)
    {
        if (clipped[i] != pictures[1][i])
        {
            const int x = static_cast<int>(i % static_cast<std::size_t>(width));
            const int y = static_cast<int>(i / static_cast<std::size_t>(width));
            left = std::min(left, x - 4);
            right = std::max(right, x + 4);
            top = std::min(top, y - 4);
            bottom = std::max(bottom, y + 4);
        }
    }
    EXPECT_LT(static_cast<double>(std::max(right - left, 0)) * std::max(bottom - top, 0), 0.02 * clipped.size());
    int differing = 0;
    int lit = 0;
    for (std::size_t i = 0; i < clipped.size(); ++i)
    {
        const int x = static_cast<int>(i % static_cast<std::size_t>(width));
        const int y = static_cast<int>(i / static_cast<std::size_t>(width));
        if (x >= left && x <= right && y >= top && y <= bottom)
        {
            continue;
        }
        differing += clipped[i] != pictures[2][i] ? 1 : 0;
        lit += clipped[i] != pictures[3][i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "clipped and whole-view beams differ";
    EXPECT_GT(lit, 10000) << "the beam lights the street";
}

} // namespace

} // namespace lights_drawn_test
