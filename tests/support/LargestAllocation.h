#pragma once
// The largest single allocation a piece of code makes: a size the data does not back must never become a
// buffer. A test program that calls it links test_largest_allocation, which replaces the global operator new.
#include <cstddef>
#include <functional>

// Runs `run` with the counter on; the largest single allocation made meanwhile, on any thread.
std::size_t LargestAllocationOf(const std::function<void()>& run);
