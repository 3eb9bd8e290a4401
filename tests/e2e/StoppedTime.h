#pragma once
// The machine's clock less the time this process spent stopped, for the game programs that a test holds in a
// phase (SIGSTOP, then SIGCONT): a held game goes on where it was, having gained no time from the hold, so that
// a notice, a countdown or a movie lasts as many of the game's frames however long the test held it.
//
// A stop cannot be caught, but the continue can: its handler counts the time from the last reading of the clock
// to the continue as stopped. That also leaves out the bit of running before the stop (at most the rest of a
// frame), which only ever makes the game's time shorter, never longer.
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace stopped_time
{

inline std::int64_t MachineNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The machine's latest reading by any thread, the time spent stopped so far and the latest answer given.
inline std::atomic<std::int64_t> gLastMachineReading{0};
inline std::atomic<std::int64_t> gStopped{0};
inline std::atomic<std::int64_t> gLastAnswer{0};
inline std::atomic<bool> gWatching{false};

// Raises `slot` to `value` unless it holds more already.
inline void RaiseTo(std::atomic<std::int64_t>& slot, std::int64_t value)
{
    std::int64_t seen = slot.load();
    while (seen < value && !slot.compare_exchange_weak(seen, value))
    {
    }
}

// Only lock-free atomics and clock_gettime: both may be used in a signal handler.
inline void OnContinue(int)
{
    const std::int64_t now = MachineNanoseconds();
    const std::int64_t last = gLastMachineReading.exchange(now);
    if (last > 0 && now > last)
    {
        gStopped.fetch_add(now - last);
    }
}

// Installs the handler of the continue, once per process. SA_RESTART: a read or write the stop interrupted
// goes on as without the handler.
inline void Watch()
{
    if (gWatching.exchange(true))
    {
        return;
    }
    static_assert(std::atomic<std::int64_t>::is_always_lock_free);
    gLastMachineReading.store(MachineNanoseconds());
    struct sigaction action{};
    action.sa_handler = OnContinue;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &action, nullptr);
}

// Nanoseconds of the machine's clock less the time spent stopped; never less than an earlier answer (a reading
// taken just before a stop may come back after one taken after it).
inline std::int64_t Now()
{
    const std::int64_t machine = MachineNanoseconds();
    RaiseTo(gLastMachineReading, machine);
    RaiseTo(gLastAnswer, machine - gStopped.load());
    return gLastAnswer.load();
}

} // namespace stopped_time
