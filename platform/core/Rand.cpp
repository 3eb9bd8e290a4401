/*
 * Linear congruential generator: state 1 steps to 2745024, whose bits 16 to 30 give 41.
 */
#include "platform/core/Rand.h"

#include <cstdint>

namespace platform
{
namespace
{
thread_local std::uint32_t randState = 1;
}

int Rand()
{
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7FFF);
}

void SeedRand(unsigned int seed)
{
    randState = seed;
}

} // namespace platform
