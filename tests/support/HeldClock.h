#pragma once
// The replaceable clock held where the test puts it while this lives: both readings in milliseconds.
#include <cstdint>

#include "platform/core/Clock.h"

class HeldClock final : public platform::ClockSource
{
public:
    explicit HeldClock(std::uint32_t start = 5000) : milliseconds(start) { platform::SetClockSource(this); }
    ~HeldClock() override { platform::SetClockSource(nullptr); }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;

    std::uint32_t Milliseconds() override { return milliseconds; }
    std::int64_t Counter() override { return milliseconds; }
    std::int64_t Frequency() override { return 1000; }

    std::uint32_t milliseconds;
};
