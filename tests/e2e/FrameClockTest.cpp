// The frames' clock of the whole-game runs: a stall of the machine at the start, before the first frame reads
// the engine's timer or between that reading and the clock's first step, enters no frame's time.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "e2e/FrameClock.h"
#include "engine/core/MLP.h"
#include "engine/runtime/Engine.h"
#include "platform/core/Clock.h"

namespace frame_clock_test
{

namespace
{

TEST(FrameClock, EveryFrameFromTheFirstIsOneSixtiethOfASecondThoughTheMachineStallsAtTheStart)
{
    // An engine of its own, with a state to run and no devices: the game's runs share the process's.
    auto engine = std::make_unique<kxEngine>();
    engine->engineFlags = kEngineRunning | kEngineManageStack;
    MLP state;
    engine->SetMLP(&state, false);
    std::vector<float> frameTimes;
    {
        FrameClock clock(engine.get());
        engine->frameHook = [&] {
            // A busy machine takes the processor away here as anywhere.
            if (frameTimes.empty())
            {
                platform::SleepMilliseconds(40);
            }
            clock.Advance();
            frameTimes.push_back(engine->frameTime);
        };
        engine->timer.Reset();
        platform::SleepMilliseconds(40);
        for (int i = 0; i < 4; ++i)
        {
            engine->RunFrame();
        }
        engine->frameHook = nullptr;
    }
    engine->ReleaseAllStates();
    engine->Shutdown();

    ASSERT_EQ(frameTimes.size(), 4u);
    for (std::size_t i = 0; i < frameTimes.size(); ++i)
    {
        EXPECT_NEAR(frameTimes[i], 1.0 / 60.0, 1e-6) << "frame " << i + 1;
    }
    EXPECT_FLOAT_EQ(state.time, static_cast<float>(4.0 / 60.0)) << "the state's time, the fades' clock";
}

} // namespace

} // namespace frame_clock_test
