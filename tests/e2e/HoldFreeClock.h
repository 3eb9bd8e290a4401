#pragma once
// The clock of a game that a script plays from outside and holds now and then: the machine's, less the time the
// game was held (StoppedTime.h), so that two games at different paces still hear each other on time. While the
// script asks (Frame with paced set), frames drive it instead, 1/60 s each, as for a double click, whose two
// presses must come within a quarter of a second of the game's time however long a busy machine takes to draw
// the frames between them. Leaving that, it goes on from where the frames took it.
#include <atomic>
#include <cstdint>

#include "e2e/StoppedTime.h"
#include "platform/core/Clock.h"

class HoldFreeClock final : public platform::ClockSource
{
public:
    HoldFreeClock()
    {
        stopped_time::Watch();
        platform::SetClockSource(this);
    }
    ~HoldFreeClock() override { platform::SetClockSource(nullptr); }
    HoldFreeClock(const HoldFreeClock&) = delete;
    HoldFreeClock& operator=(const HoldFreeClock&) = delete;

    // Called once a frame, from the frame hook: the time up to the next frame's reading is 1/60 s when paced.
    void Frame(bool paced)
    {
        std::int64_t at = pacedAt.load();
        if (paced)
        {
            pacedAt.store((at >= 0 ? at : Counter()) + kFrameNanoseconds);
        }
        else if (at >= 0)
        {
            behind.store(stopped_time::Now() - at);
            pacedAt.store(-1);
        }
    }

    std::uint32_t Milliseconds() override { return static_cast<std::uint32_t>(Counter() / 1000000); }
    std::int64_t Counter() override
    {
        const std::int64_t at = pacedAt.load();
        return at >= 0 ? at : stopped_time::Now() - behind.load();
    }
    std::int64_t Frequency() override { return 1000000000; }

private:
    static constexpr std::int64_t kFrameNanoseconds = 1000000000 / 60;
    // While paced, the time the frames have taken the clock to; -1 otherwise (other threads read it too).
    std::atomic<std::int64_t> pacedAt{-1};
    // How far the clock is behind the hold-free time: what paced frames left out.
    std::atomic<std::int64_t> behind{0};
};
