// Two whole games one after the other in this process, each started as "-TEST -M" in a copy of the sample
// game folder: what the first made with its video and sound devices (the sky's dome and shaders, the shared
// effect objects, the menus, the models every projectile of a kind draws) goes with them, and the second
// draws the same street under the same sky.
#include <gtest/gtest.h>

#include "e2e/CityScript.h"
#include "e2e/FrameScript.h"
#include "e2e/FrameShot.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/Sky.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace two_games_test
{

namespace
{

class StillCityScript final : public CityScript
{
public:
    StillCityScript() { holdStill = true; }

    FrameShot shot;
    bool skyMade = false;

private:
    void Settled(int frame) override
    {
        if (frame == 1)
        {
            skyMade = Sky != nullptr && Sky == GameState->world.sky;
            shot = TakeFrameShot();
            gEngine->StopRunning();
        }
    }
};

FrameShot RunCity(bool& skyMade)
{
    GameFolder game;
    StillCityScript script;
    EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    EXPECT_FALSE(script.timedOut);
    skyMade = script.skyMade;
    return script.shot;
}

TEST(TwoGames, TheSecondInTheSameProcessDrawsTheStreetAsTheFirstDid)
{
    bool firstSky = false;
    bool secondSky = false;
    const FrameShot first = RunCity(firstSky);
    EXPECT_EQ(GameState, nullptr) << "the game state goes with its run";
    const FrameShot second = RunCity(secondSky);
    EXPECT_TRUE(firstSky);
    EXPECT_TRUE(secondSky);

    const Vec2 centre{FrameShot::kWidth / 2.0f, FrameShot::kHeight / 2.0f};
    const int reach = FrameShot::kWidth / 2;
    // The first picture is the street, not an empty frame.
    EXPECT_GT(first.Changed(FrameShot{std::vector<std::uint32_t>(first.pixels.size(), 0)}, centre, reach, 16),
              FrameShot::kWidth * FrameShot::kHeight / 2);
    EXPECT_LT(second.Changed(first, centre, reach, 16), FrameShot::kWidth * FrameShot::kHeight / 100);
}

} // namespace

} // namespace two_games_test
