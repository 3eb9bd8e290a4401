#pragma once
// Thread start and priority. Priorities run from 0 to 1 and map to per-thread nice values (never to a
// real-time policy, which would starve small machines); failures to change a priority are ignored.
#include <functional>
#include <string>
#include <thread>

namespace platform
{

// Starts `body` on a new thread that first takes `priority` and the given name (shown by debuggers).
std::thread StartThread(std::function<void()> body, float priority, const std::string& name = {});

// Applies a priority from 0 to 1 to the calling thread.
void SetCurrentThreadPriority(float priority);

// The nice value a priority maps to: 0 -> 10, 0.5 -> 0, 1 -> -10.
int NiceForPriority(float priority);

} // namespace platform
