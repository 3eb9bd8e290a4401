/*
 * Replaces the program's global operator new with one that records the greatest byte count
 * requested while LargestAllocationOf has counting switched on.
 */
#include "support/LargestAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting{false};
std::atomic<std::size_t> largestAllocation{0};
} // namespace

void* operator new(std::size_t bytes)
{
    if (counting.load(std::memory_order_relaxed))
    {
        std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop ends once the recorded size is at least
        // bytes, whichever thread stored it.
        while (bytes > seen && !largestAllocation.compare_exchange_weak(seen, bytes))
        {
        }
    }
    if (void* p = std::malloc(bytes != 0 ? bytes : 1))
    {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

std::size_t LargestAllocationOf(const std::function<void()>& run)
{
    largestAllocation = 0;
    counting = true;
    run();
    counting = false;
    return largestAllocation;
}
