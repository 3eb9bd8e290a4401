#pragma once
// The Windows C runtime's rand: peers of a network game must draw the same numbers, so this generator
// stands in for every use of rand. The state is per thread and starts at 1 in every thread.

namespace platform
{

constexpr int kRandMax = 0x7FFF;

int Rand();
void SeedRand(unsigned int seed);

} // namespace platform
