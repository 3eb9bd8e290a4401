/*
 * Measures the time between readings on two clocks, preferring the high-resolution counter; Reset
 * comes before the first GetElapsed so that both have a starting point.
 */
#include "engine/core/Timer.h"

#include <cmath>

#include "platform/core/Clock.h"

kxTimer::kxTimer()
{
    const std::int64_t f = platform::ClockFrequency();
    frequency = f > 0 ? static_cast<double>(f) : 0.0;
}

void kxTimer::Reset()
{
    lastMilliseconds = platform::ClockMilliseconds();
    if (frequency > 0.0)
    {
        lastCounter = platform::ClockCounter();
    }
}

float kxTimer::GetElapsed()
{
    const std::uint32_t now = platform::ClockMilliseconds();
    // Unsigned subtraction survives the clock wrapping: from 0xFFFFFFFB to 5 is 10 ms.
    const float ms = static_cast<float>(now - lastMilliseconds) * 0.001f;
    lastMilliseconds = now;
    if (frequency == 0.0)
    {
        return ms;
    }
    const std::int64_t counter = platform::ClockCounter();
    const float q = static_cast<float>(static_cast<double>(counter - lastCounter) / frequency);
    lastCounter = counter;
    return std::fabs(q - ms) <= 0.05f ? q : ms;
}
