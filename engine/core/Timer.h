#pragma once
// The frame timer: trusts the high-resolution counter only while it agrees with the millisecond clock.
#include <cstdint>

class kxTimer
{
public:
    kxTimer();

    void Reset();
    // Seconds since the previous reading.
    float GetElapsed();

    std::uint32_t lastMilliseconds = 0;
    std::int64_t lastCounter = 0;
    // Counter ticks per second; 0 when there is no counter.
    double frequency = 0.0;
};
