// The whole game in this process, started as "-TEST -M" in a copy of the sample game folder: the sample
// script puts the coupe (lights on) and the police car (siren on) on the street in front of the start view,
// and a third car far up the street rolling towards it. Once the start screen is gone and the cars have
// settled, all three stand on their wheels, the third has rolled nearer, and all are seen by the main view
// with a shadow each and their head-light halos lit; hiding them changes the picture where they stand, and the police
// lights flash: their halos differ from one frame to a later one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "CityScript.h"
#include "FrameShot.h"
#include "engine/core/EntityManager.h"
#include "engine/maths/Camera.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/effects/CarShadow.h"
#include "game/effects/particles/ParticleGroup.h"
#include "game/session/GameState.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/cartypes/EntityCamera.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace cars_test
{

namespace
{

constexpr int kReach = 6;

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
    // Cars on their wheels, and the rolling car's distance up the street and speed.
    int grounded = 0;
    float rollerZ = 0.0f;
    float rollerSpeed = -1.0f;
    // Pixels changed at each car's place when it is hidden.
    std::vector<int> carPixels;
    // Police-light intensities and pixels in two frames.
    std::vector<float> lightsFirst;
    std::vector<float> lightsLater;
    int lightPixels = 0;
};

// Frames counted from the settled start: a second of play lets the cars come to rest and their halos fade
// in; a few frames later the police lights have moved on; then the cars are hidden.
constexpr int kFirstLook = 75;
constexpr int kSecondLook = kFirstLook + 7;
constexpr int kHiddenLook = kSecondLook + 3;

class Script final : public CityScript
{
public:
    explicit Script(Seen& notes) : seen(notes) { hideCars = false; }

private:
    void Settled(int frame) override
    {
        if (frame == kFirstLook)
        {
            Look(seen.lightsFirst);
            first = TakeFrameShot();
        }
        else if (frame == kSecondLook)
        {
            Look(seen.lightsLater);
            later = TakeFrameShot();
            for (kxCar* car : Cars())
            {
                car->hidden = 1;
            }
        }
        else if (frame == kHiddenLook)
        {
            const FrameShot hidden = TakeFrameShot();
            for (kxCar* car : Cars())
            {
                seen.carPixels.push_back(later.Changed(hidden, Project(car->GetPosition()), kReach, 24));
                if (auto* siren = dynamic_cast<kxCarCop*>(car->special))
                {
                    for (const kxCarCop::Light& light : siren->lights)
                    {
                        seen.lightPixels += first.Changed(later, Project(light.particle->position), kReach, 24);
                    }
                }
            }
            gEngine->StopRunning();
        }
    }

    Vec2 Project(const Vec3& point) const { return GameState->camera->ProjectToScreen(point); }

    void Look(std::vector<float>& lights)
    {
        const std::vector<kxCar*> cars = Cars();
        seen.cars = cars.size();
        seen.visible = 0;
        seen.grounded = 0;
        for (kxCar* car : cars)
        {
            seen.visible += car->visible;
            seen.grounded += car->IsGrounded() ? 1 : 0;
            if (std::abs(car->GetPosition().x) < 5.0f)
            {
                seen.rollerZ = car->GetPosition().z;
                seen.rollerSpeed = car->GetLinearVelocity().Length();
            }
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
    FrameShot first;
    FrameShot later;
};

TEST(Cars, TheSampleScriptsCarsStandInViewWithShadowsLitHalosAndFlashingPoliceLights)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    EXPECT_EQ(seen.cars, 3u);
    EXPECT_EQ(seen.visible, 3);
    EXPECT_EQ(seen.shadows, 3);
    EXPECT_EQ(seen.grounded, 3);
    EXPECT_LT(seen.rollerZ, 430.0f) << "the third car rolls towards the view";
    EXPECT_GT(seen.rollerZ, 150.0f);
    EXPECT_GE(seen.rollerSpeed, 0.0f);
    EXPECT_GT(seen.headHaloAlpha, 0.9f);
    EXPECT_TRUE(seen.sirenOn);
    ASSERT_EQ(seen.carPixels.size(), 3u);
    for (const int pixels : seen.carPixels)
    {
        EXPECT_GT(pixels, 40) << "the car is drawn where it stands";
    }
    ASSERT_EQ(seen.lightsFirst.size(), 2u);
    EXPECT_NE(seen.lightsFirst, seen.lightsLater);
    EXPECT_GT(seen.lightPixels, 0) << "the flashing shows on screen";
}

} // namespace

} // namespace cars_test
