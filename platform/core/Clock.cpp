/*
 * Reads the monotonic clock and sleeps, with the readings routed through a replaceable source. The
 * free functions load an atomic pointer and call whichever source it holds; the sleep goes
 * straight to the operating system and ignores that source.
 */
#include "platform/core/Clock.h"

#include <atomic>
#include <ctime>

namespace platform
{
namespace
{

class SystemClock final : public ClockSource
{
public:
    std::uint32_t Milliseconds() override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Summed in 64 bits and cut to 32 on return, so the count wraps to 0 after 4294967295,
        // about 49.7 days.
        const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
        return static_cast<std::uint32_t>(ms);
    }
    std::int64_t Counter() override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    std::int64_t Frequency() override { return 1000000000; }
};

SystemClock systemClock;
std::atomic<ClockSource*> current{&systemClock};

} // namespace

void SetClockSource(ClockSource* source)
{
    current.store(source != nullptr ? source : &systemClock);
}

std::uint32_t ClockMilliseconds()
{
    return current.load()->Milliseconds();
}

std::int64_t ClockCounter()
{
    return current.load()->Counter();
}

std::int64_t ClockFrequency()
{
    return current.load()->Frequency();
}

void SleepMilliseconds(std::uint32_t milliseconds)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(milliseconds / 1000);
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // An interrupted sleep writes the time left back into ts, so the retry sleeps just the
    // remainder.
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}

} // namespace platform
