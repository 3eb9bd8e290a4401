// The whole game in this process, started as "-TEST -M" in a copy of the sample game folder: the sample
// script puts the coupe (lights on) and the police car (siren on) on the street in front of the start view.
// Once the start screen is gone and the cars have settled, both are seen by the main view with a shadow
// each and their head-light halos lit; hiding them changes the picture where they stand, and the police
// lights flash: their halos differ from one frame to a later one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "FrameScript.h"
#include "engine/core/EntityManager.h"
#include "engine/maths/Camera.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/effects/CarShadow.h"
#include "game/effects/particles/ParticleGroup.h"
#include "game/session/GameState.h"
#include "game/vehicles/Car.h"
#include "game/vehicles/CarSpecial.h"
#include "game/vehicles/cartypes/EntityCamera.h"

namespace
{

constexpr auto kTimeLimit = std::chrono::seconds(240);
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kReach = 6;

std::vector<std::uint32_t> TakeShot()
{
    std::vector<std::uint32_t> pixels;
    if (gEngine->video == nullptr || !gEngine->video->Screenshot(pixels) ||
        pixels.size() != static_cast<std::size_t>(kWidth * kHeight))
    {
        pixels.assign(static_cast<std::size_t>(kWidth * kHeight), 0);
    }
    return pixels;
}

// Pixels near the point that differ by more than 24 in some channel between the two pictures.
int Changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, const Vec2& at)
{
    int count = 0;
    for (int y = static_cast<int>(at.y) - kReach; y <= static_cast<int>(at.y) + kReach; ++y)
    {
        for (int x = static_cast<int>(at.x) - kReach; x <= static_cast<int>(at.x) + kReach; ++x)
        {
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            {
                continue;
            }
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
            for (int shift = 0; shift < 24; shift += 8)
            {
                if (std::abs(static_cast<int>((a[i] >> shift) & 255) - static_cast<int>((b[i] >> shift) & 255)) > 24)
                {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

std::vector<kxCar*> Cars()
{
    std::vector<kxCar*> cars;
    for (const auto& [id, entity] : GameState->entities->entities)
    {
        if (auto* car = dynamic_cast<kxCar*>(entity))
        {
            cars.push_back(car);
        }
    }
    return cars;
}

struct Seen
{
    std::size_t cars = 0;
    int visible = 0;
    std::int32_t shadows = -1;
    float headHaloAlpha = 0.0f;
    bool sirenOn = false;
    // Pixels changed at each car's place when it is hidden.
    std::vector<int> carPixels;
    // Police-light intensities and pixels in two frames.
    std::vector<float> lightsFirst;
    std::vector<float> lightsLater;
    int lightPixels = 0;
    bool timedOut = false;
};

class Script final : public FrameScript
{
public:
    explicit Script(Seen& notes) : seen(notes) {}

private:
    void Step() override
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            seen.timedOut = true;
            gEngine->StopRunning();
            return;
        }
        ++frames;
        switch (phase)
        {
        case 0:
            if (gEngine->current == GameState && GameState->IsLoaded() && StartScreenDismissed() &&
                GameState->camera != nullptr)
            {
                Next();
            }
            break;
        case 1:
            // A second of play: the cars come to rest and their halos fade in.
            if (frames > 75)
            {
                Look(seen.lightsFirst);
                first = TakeShot();
                Next();
            }
            break;
        case 2:
            if (frames > 7)
            {
                Look(seen.lightsLater);
                later = TakeShot();
                for (kxCar* car : Cars())
                {
                    car->hidden = 1;
                }
                Next();
            }
            break;
        case 3:
            if (frames > 2)
            {
                const std::vector<std::uint32_t> hidden = TakeShot();
                for (kxCar* car : Cars())
                {
                    seen.carPixels.push_back(Changed(later, hidden, Project(car->GetPosition())));
                    if (auto* siren = dynamic_cast<kxCarCop*>(car->special))
                    {
                        for (const kxCarCop::Light& light : siren->lights)
                        {
                            seen.lightPixels += Changed(first, later, Project(light.particle->position));
                        }
                    }
                }
                gEngine->StopRunning();
            }
            break;
        default:
            break;
        }
    }

    void Next()
    {
        ++phase;
        frames = 0;
    }

    Vec2 Project(const Vec3& point) const { return GameState->camera->ProjectToScreen(point); }

    void Look(std::vector<float>& lights)
    {
        const std::vector<kxCar*> cars = Cars();
        seen.cars = cars.size();
        seen.visible = 0;
        for (kxCar* car : cars)
        {
            seen.visible += car->visible;
            if (!car->headHalos.empty() && car->headHalos[0].particle != nullptr)
            {
                seen.headHaloAlpha = std::max(seen.headHaloAlpha, car->headHalos[0].particle->colour.a);
            }
            if (auto* siren = dynamic_cast<kxCarCop*>(car->special))
            {
                seen.sirenOn = siren->on != 0;
                for (const kxCarCop::Light& light : siren->lights)
                {
                    lights.push_back(light.particle != nullptr ? light.particle->colour.a : -1.0f);
                }
            }
        }
        seen.shadows = kxCarShadow::current != nullptr ? kxCarShadow::current->quadCount : -1;
    }

    Seen& seen;
    const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int phase = 0;
    int frames = 0;
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> later;
};

TEST(Cars, TheSampleScriptsCarsStandInViewWithShadowsLitHalosAndFlashingPoliceLights)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    }
    ASSERT_FALSE(seen.timedOut);
    EXPECT_EQ(seen.cars, 2u);
    EXPECT_EQ(seen.visible, 2);
    EXPECT_EQ(seen.shadows, 2);
    EXPECT_GT(seen.headHaloAlpha, 0.9f);
    EXPECT_TRUE(seen.sirenOn);
    ASSERT_EQ(seen.carPixels.size(), 2u);
    for (const int pixels : seen.carPixels)
    {
        EXPECT_GT(pixels, 40) << "the car is drawn where it stands";
    }
    ASSERT_EQ(seen.lightsFirst.size(), 2u);
    EXPECT_NE(seen.lightsFirst, seen.lightsLater);
    EXPECT_GT(seen.lightPixels, 0) << "the flashing shows on screen";
}

} // namespace
