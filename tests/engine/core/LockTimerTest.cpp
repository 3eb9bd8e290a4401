/*
 * Tests the timer, thread, sleep and lock wrappers. The timer test replaces the clock source with
 * hand-set values, so no real time enters its results. The thread and lock tests run real threads
 * and order them by joins and one short sleep.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "engine/core/Lock.h"
#include "engine/core/Timer.h"
#include "platform/core/Clock.h"

namespace
{

class ManualClock : public platform::ClockSource
{
public:
    std::uint32_t Milliseconds() override { return ms; }
    std::int64_t Counter() override { return counter; }
    std::int64_t Frequency() override { return frequency; }

    std::uint32_t ms = 0;
    std::int64_t counter = 0;
    std::int64_t frequency = 1000000;
};

// Takes the source back out on scope exit. It must be declared after the clock it installs, so
// that the source is gone before the clock is destroyed.
class ClockScope
{
public:
    explicit ClockScope(platform::ClockSource* source) { platform::SetClockSource(source); }
    ~ClockScope() { platform::SetClockSource(nullptr); }
};

TEST(Timer, TrustsTheCounterOnlyWhileItAgreesWithTheClock)
{
    ManualClock clock;
    ClockScope scope(&clock);
    clock.ms = 0xFFFFFFF8u; // about to wrap
    kxTimer timer;
    timer.Reset();

    // 0xFFFFFFF8 + 10 wraps to 2, but the unsigned difference is still 10 ms. The counter's 10500
    // ticks at 1000000 per second give 10.5 ms, close enough to be used.
    clock.ms += 10; // wraps past zero
    clock.counter += 10500;
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.0105f);

    clock.ms += 16;
    clock.counter += 1000000; // the counter jumps by a second
    // The counter claims 1 s against 16 ms on the clock, so the clock's value is taken.
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.016f);

    clock.frequency = 0;
    kxTimer noCounter;
    noCounter.Reset();
    clock.ms += 20;
    EXPECT_FLOAT_EQ(noCounter.GetElapsed(), 0.02f);
}

TEST(Thread, PriorityClasses)
{
    // Exactly 0.0 and 1.0 give the extremes; 0.995, between 0.99 and 1.0, gives 0.
    const struct
    {
        float value;
        int priority;
    } cases[] = {{0.0f, -15}, {-1.0f, -1}, {0.33f, -1}, {0.5f, 0}, {0.75f, 1}, {0.99f, 1}, {0.995f, 0}, {1.0f, 15}, {2.0f, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ThreadPriority(c.value), c.priority) << c.value;
    }
}

std::uint32_t CountTo(kxThread* self, void* parameter)
{
    auto* counter = static_cast<std::atomic<int>*>(parameter);
    if (self != nullptr && self->IsCurrent())
    {
        counter->fetch_add(1);
    }
    return 7;
}

TEST(Thread, ManyThreadsStartTheirOwnRoutine)
{
    std::atomic<int> counter{0};
    std::vector<kxThread*> threads;
    for (int i = 0; i < 16; ++i)
    {
        threads.push_back(new kxThread(&CountTo, &counter, 0.5f));
    }
    for (kxThread* t : threads)
    {
        // Joining every thread also keeps counter alive until none of them uses it.
        t->Join();
        EXPECT_EQ(t->ExitCode(), 7u);
        t->Close();
    }
    EXPECT_EQ(counter.load(), 16);
}

TEST(Thread, SleepSecondsReturnsAtOnceForNothingToWaitFor)
{
    // Negative and NaN values yield only; they must never turn into a huge wait.
    SleepSeconds(-1.0f);
    SleepSeconds(std::nanf(""));
    SleepSeconds(0.0004f);
}

TEST(Lock, CriticalSectionIsReentrantAndEventsSignal)
{
    kxCriticalSection cs;
    cs.Enter();
    cs.Enter();
    cs.Leave();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        cs.Enter();
        acquired = true;
        cs.Leave();
    });
    SleepSeconds(0.01f);
    EXPECT_FALSE(acquired.load()); // still held once
    cs.Leave();
    other.join();
    EXPECT_TRUE(acquired.load());

    kxEvent autoEvent(true);
    autoEvent.Set();
    EXPECT_TRUE(autoEvent.WaitFor(0));
    EXPECT_FALSE(autoEvent.WaitFor(0)); // reset itself after one waiter

    kxEvent manual(false);
    manual.Set();
    EXPECT_TRUE(manual.WaitFor(0));
    EXPECT_TRUE(manual.WaitFor(0));
    manual.Reset();
    EXPECT_FALSE(manual.WaitFor(0));

    kxEvent wake(true);
    std::thread waiter([&] { wake.Wait(); });
    // May run before the waiter reaches Wait; the event stays signalled until a waiter takes it.
    wake.Set();
    waiter.join();
}

} // namespace
