/*
 * Checks the platform's random numbers, replaceable clock and thread priorities against fixed
 * values.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/Clock.h"
#include "platform/core/Rand.h"
#include "platform/core/Thread.h"

namespace
{

TEST(Rand, MatchesTheWindowsRuntimeAndIsPerThread)
{
    platform::SeedRand(1);
    // The runtime's generator computes seed * 214013 + 2531011 and returns bits 16 to 30: from
    // seed 1 that is 2745024, and 2745024 >> 16 = 41.
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected)
    {
        EXPECT_EQ(platform::Rand(), e);
    }
    // A new thread starts from seed 1 whatever this thread has drawn.
    int first = -1;
    // The join must come before the read of first, which the thread writes by reference.
    platform::StartThread([&] { first = platform::Rand(); }, 0.5f).join();
    EXPECT_EQ(first, 41);
}

class FixedClock : public platform::ClockSource
{
public:
    std::uint32_t Milliseconds() override { return 0xFFFFFFF0u; }
    std::int64_t Counter() override { return 77; }
    std::int64_t Frequency() override { return 0; }
};

TEST(Clock, SourceIsReplaceable)
{
    FixedClock fixed;
    platform::SetClockSource(&fixed);
    EXPECT_EQ(platform::ClockMilliseconds(), 0xFFFFFFF0u);
    EXPECT_EQ(platform::ClockCounter(), 77);
    EXPECT_EQ(platform::ClockFrequency(), 0);
    // Null brings back the built-in clock; it also drops the pointer to the local object before
    // that goes out of scope.
    platform::SetClockSource(nullptr);
    EXPECT_GT(platform::ClockFrequency(), 0);
    const std::int64_t a = platform::ClockCounter();
    EXPECT_GE(platform::ClockCounter(), a);
}

TEST(Thread, PriorityMapsToNiceValues)
{
    // The points lie on 10 - 20 * priority, with the priority clamped to 0..1.
    EXPECT_EQ(platform::NiceForPriority(0.0f), 10);
    EXPECT_EQ(platform::NiceForPriority(0.5f), 0);
    EXPECT_EQ(platform::NiceForPriority(0.75f), -5);
    EXPECT_EQ(platform::NiceForPriority(1.0f), -10);
    EXPECT_EQ(platform::NiceForPriority(7.0f), -10);
    EXPECT_EQ(platform::NiceForPriority(-1.0f), 10);
}

} // namespace
