/*
 * Starts named threads and maps a priority to a nice value, which each new thread applies to
 * itself before it runs its body.
 */
#include "platform/core/Thread.h"

#include <cmath>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{

int NiceForPriority(float priority)
{
    // Written as a negation so that NaN also becomes 0.
    if (!(priority >= 0.0f))
    {
        priority = 0.0f;
    }
    if (priority > 1.0f)
    {
        priority = 1.0f;
    }
    return static_cast<int>(std::lround((0.5f - priority) * 20.0f));
}

void SetCurrentThreadPriority(float priority)
{
    // On Linux, setpriority with a thread id changes that one thread.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    (void)setpriority(PRIO_PROCESS, tid, NiceForPriority(priority));
}

std::thread StartThread(std::function<void()> body, float priority, const std::string& name)
{
    return std::thread([body = std::move(body), priority, name]() {
        if (!name.empty())
        {
            // Linux allows 15 bytes plus the terminator and rejects longer names.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        }
        SetCurrentThreadPriority(priority);
        body();
    });
}

} // namespace platform
