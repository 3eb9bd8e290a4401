#pragma once
// Clock readings: a wrapping 32-bit millisecond count and a high-resolution counter with its frequency.
// Tests install their own source to make the readings agree, disagree, or report a frequency of 0.
#include <cstdint>

namespace platform
{

class ClockSource
{
public:
    virtual ~ClockSource() = default;
    virtual std::uint32_t Milliseconds() = 0;
    virtual std::int64_t Counter() = 0;
    virtual std::int64_t Frequency() = 0;
};

// Installs a source (nullptr restores the system clock). The caller keeps ownership.
void SetClockSource(ClockSource* source);

std::uint32_t ClockMilliseconds();
std::int64_t ClockCounter();
std::int64_t ClockFrequency();

void SleepMilliseconds(std::uint32_t milliseconds);

} // namespace platform
