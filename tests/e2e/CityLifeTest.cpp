// The city living, in the whole game in this process started as "-TEST -M" in a copy of the sample game
// folder, its mixed output captured through SDL's disk driver: from the test camera the traffic light at the
// next crossing throws a red pool on the road, then, when its phase turns green, a green one; and the traffic
// hum that loops beside the camera is in what the game played.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/AudioCapture.h"
#include "e2e/CityScript.h"
#include "e2e/Screenshot.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/world/TrafficLight.h"
#include "game/session/world/WorldObject.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "tools/city-life/CityLifeData.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace city_life_test
{

namespace
{

class TrafficScript final : public CityScript
{
public:
    // Around the middle of the pool of the phase-1 lamp at the next crossing, while red, then while green.
    Rgb red;
    Rgb green;
    bool found = false;

private:
    void Settled(int) override
    {
        if (lamp == nullptr)
        {
            lamp = NextCrossingLamp();
            found = lamp != nullptr;
            if (lamp == nullptr)
            {
                gEngine->StopRunning();
            }
            return;
        }
        // The frame drawn last shows the state the lamp had in the update before it.
        if (phase == 0 && lamp->state == kxTrafficLamp::kRedState && lamp->glow[kxTrafficLamp::kRed] >= 0.99f)
        {
            red = PoolColour();
            phase = 1;
        }
        else if (phase == 1 && lamp->state == kxTrafficLamp::kGreenState &&
                 lamp->glow[kxTrafficLamp::kGreen] >= 0.99f && lamp->glow[kxTrafficLamp::kAmber] <= 0.0f &&
                 ++greenFrames > 2)
        {
            green = PoolColour();
            gEngine->StopRunning();
        }
    }

    // The lamp of phase 1 nearest the street corner before the next crossing, left of the camera's street.
    static kxTrafficLamp* NextCrossingLamp()
    {
        kxTrafficLamp* nearest = nullptr;
        float best = 1e30f;
        for (kxTLGroup* group : TrafficLightGroups)
        {
            if (group->phases.size() < 2)
            {
                continue;
            }
            for (kxTrafficLamp* candidate : group->phases[1])
            {
                const Vec3 offset = candidate->owner->position - Vec3{-92.0f, 0.0f, 308.0f};
                const float distance = offset.x * offset.x + offset.z * offset.z;
                if (distance < best)
                {
                    best = distance;
                    nearest = candidate;
                }
            }
        }
        return best < 100.0f ? nearest : nullptr;
    }

    Rgb PoolColour() const
    {
        Vec3 middle;
        for (const Vec3& corner : lamp->greenDecal.corners)
        {
            middle += corner * 0.25f;
        }
        // Towards the camera and into its street: on the road, clear of the post, where the pool is still
        // strong.
        middle += Vec3{40.0f, 0.0f, -60.0f};
        const Vec2 at = GameState->camera->ProjectToScreen(middle);
        Picture shot{800, 600, {}};
        gEngine->video->Screenshot(shot.pixels);
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        if (shot.pixels.size() != 800u * 600u || x < 10 || y < 10 || x > 790 || y > 590)
        {
            return Rgb{};
        }
        return Mean(shot, x - 10, y - 10, x + 10, y + 10);
    }

    kxTrafficLamp* lamp = nullptr;
    int phase = 0;
    int greenFrames = 0;
};

TEST(CityLife, TheNextCrossingsLightThrowsARedPoolThenAGreenOneAndTheHumBesideTheCameraIsHeard)
{
    GameFolder game;
    const std::string sound = game.dir.File("sound.raw");
    TrafficScript script;
    const int result = RunGameHeard(script, u"-TEST -M", sound);

    EXPECT_EQ(result, 0);
    ASSERT_FALSE(script.timedOut);
    ASSERT_TRUE(script.found) << "a traffic light of phase 1 at the corner before the next crossing";
    // The same stretch of road in the orange dusk, lit red, then green.
    EXPECT_GT(script.red.r, script.red.g + 50.0) << "red pool";
    EXPECT_GT(script.green.g, script.green.r + 10.0) << "green pool";
    EXPECT_GT(script.green.g, script.red.g + 45.0);
    EXPECT_GT(script.red.r, script.green.r + 10.0);
    // The hum dominates a good share of the tenths of a second the game played.
    EXPECT_GE(ToneBlocks(sound, kTrafficHumHz), 20);
}

} // namespace

} // namespace city_life_test
