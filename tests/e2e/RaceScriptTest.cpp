// The whole game in this process, started as "-TEST -M" in a copy of the sample game folder: "LOADSCRIPT
// Race" loads and starts the sample race script, whose reset node starts the race manager. The coupe is a
// racer of the running race, the first checkpoint has taken it on with its gate model (a car passes within
// about 72 of it), and the race clock runs through the count-down.
#include <gtest/gtest.h>

#include "CityScript.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/Finish.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace race_script_test
{

namespace
{

struct Seen
{
    int checkpoints = 0;
    int races = 0;
    std::size_t racers = 0;
    std::uint8_t running = 0;
    float clock = -1.0f;
    float passRadius = 0.0f;
    std::size_t carCheckpoints = 0;
};

class Script final : public CityScript
{
public:
    explicit Script(Seen& notes) : seen(notes)
    {
        hideCars = false;
        // The test reads nothing off the screen.
        DrawSmall();
    }

private:
    void Settled(int frame) override
    {
        if (frame == 0)
        {
            GameState->ExecuteCommand(u"LOADSCRIPT", u"Race");
            return;
        }
        if (frame < 30)
        {
            return;
        }
        for (const auto& [id, entity] : GameState->entities->entities)
        {
            if (auto* checkpoint = dynamic_cast<kxCheckpoint*>(entity))
            {
                ++seen.checkpoints;
                seen.passRadius = std::max(seen.passRadius, checkpoint->passRadius);
            }
            else if (auto* race = dynamic_cast<kxFinish*>(entity))
            {
                ++seen.races;
                seen.racers = race->racers.size();
                seen.running = race->raceRunning;
                seen.clock = race->raceClock;
                if (!race->racers.empty())
                {
                    if (auto* car = dynamic_cast<kxCar*>(GameState->entities->FindEntity(race->racers[0].car)))
                    {
                        seen.carCheckpoints = car->checkpoints.size();
                    }
                }
            }
        }
        gEngine->StopRunning();
    }

    Seen& seen;
};

TEST(RaceScript, TheSampleRaceRunsWithTheCoupeHeadingForItsFirstCheckpoint)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
        ASSERT_FALSE(script.timedOut);
    }
    EXPECT_EQ(seen.checkpoints, 8);
    EXPECT_EQ(seen.races, 1);
    EXPECT_EQ(seen.racers, 1u);
    EXPECT_EQ(seen.running, 1);
    EXPECT_GT(seen.clock, -kxFinish::kCountDown) << "the clock runs from the count-down";
    EXPECT_NEAR(seen.passRadius, 72.2f, 1.0f);
    EXPECT_EQ(seen.carCheckpoints, 1u);
}

} // namespace

} // namespace race_script_test
