// The sample rush script as the path-test command sets it going: four computer players named "Player 1" to
// "Player 4", the script read, every rush position fired, the rush start and the race started at once. Four
// sample coupes then race its two laps over a flat ground along a path loop through its checkpoints, stepped
// at the game's fixed rate, until the end node concludes the race; the log names the four finishes in place
// order before the conclusion.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/ResourceFactory.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/mission/GameModeNodes.h"
#include "game/mission/MissionTestSupport.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/cartypes/CarFolder.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/core/Rand.h"
#include "support/LogCapture.h"
#include "tools/cartype/SampleCars.h"
#include "tools/model/SampleModels.h"
#include "tools/script/ScriptSource.h"
#include "game/mission/race/RaceTrack.h"

namespace
{

constexpr float kRushStep = 1.0f / 75.0f;
constexpr int kMostSteps = 5 * 60 * 75;
constexpr float kGround = -25.0f;

class RushRunTest : public CarFolder
{
protected:
    void SetUp() override
    {
        CarFolder::SetUp();
        ASSERT_TRUE(WriteSampleCar(Root(), SampleCarTypes().front()));
        Write("Models/Checkpoint.KXM", EncodeKxm(CheckpointGateMesh(u"Model.KXT")));
        // As the engine has it: models are looked for in "Models" too.
        gModelFactory->folders = {u"Models"};
        LoadCarTypes(false);
        ASSERT_FALSE(CarTypes.empty());
        savedConfig = GameConfig;
        SwitchDamageOff();
        // The track's block.
        MakeLoop({{0, kGround, -400}, {0, kGround, 400}, {-800, kGround, 400}, {-800, kGround, -400}});
    }

    void TearDown() override
    {
        CarPathGraphA.nodes.clear();
        FreeCarTypes();
        GameConfig = savedConfig;
        gModelFactory->folders.clear();
        CarFolder::TearDown();
    }

    kxGameConfig savedConfig;
};

TEST_F(RushRunTest, ThePathTestsFourComputerRacersRaceToTheEndAndTheEndConcludes)
{
    std::ifstream file(VR_DATA_DIR "/scripts/Rush.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    kxScript script;
    std::string error;
    ASSERT_TRUE(ParseScriptSource(text, script, error)) << error;

    platform::SeedRand(38);
    TestEntityManager entities;
    MissionGameScope scope;
    FlatWorld world(entities, kGround);
    LogCapture captured;

    // What "PCPATH Rush" does.
    ClearScriptParameters(entities);
    for (int n = 1; n <= 4; ++n)
    {
        auto* parameter = new kxRushCreatePlayerParameter();
        parameter->name = u"Player " + std::u16string(1, static_cast<char16_t>(u'0' + n));
        parameter->carType = CarTypes.front()->name;
        parameter->ai = 1;
        AddScriptParameter(entities, parameter);
    }
    RaceManagers.clear();
    RushPlayerCreators.clear();
    RushStarts.clear();
    std::vector<std::int32_t> roots;
    ASSERT_TRUE(ReadScript(entities, script, roots));
    StartListedNodesNow();

    const auto concluded = [&] { return captured.Has(u"kxRushEndGame: the race is over"); };
    int steps = 0;
    float dt = kRushStep;
    while (steps < kMostSteps && !concluded())
    {
        world.Step(entities, dt);
        ++steps;
    }
    EXPECT_LT(steps, kMostSteps) << "the race ended within five minutes";
    EXPECT_GT(steps, 10 * 75) << "two laps of the block take longer than ten seconds";
    std::vector<std::u16string> finishes;
    for (const std::u16string& line : captured.Lines())
    {
        if (line.starts_with(u"kxFinish: "))
        {
            finishes.push_back(line);
        }
    }
    ASSERT_EQ(finishes.size(), 4u);
    for (std::size_t i = 0; i < finishes.size(); ++i)
    {
        EXPECT_TRUE(finishes[i].ends_with(u"in place " + std::u16string(1, static_cast<char16_t>(u'1' + i))))
            << std::string(finishes[i].begin(), finishes[i].end());
    }
    EXPECT_EQ(scope.game.calls, (std::vector<std::string>{"career on", "mp screen"}));

    DeleteAll(entities);
    ScriptParameters.clear();
}

} // namespace
