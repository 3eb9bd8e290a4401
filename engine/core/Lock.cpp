#include "engine/core/Lock.h"

#include <chrono>

#include "platform/core/Clock.h"
#include "platform/core/Thread.h"

kxEvent::kxEvent(bool autoResetFlag) : autoReset(autoResetFlag) {}

void kxEvent::Set()
{
    {
        kxMutexLock guard(mutex);
        signalled = true;
    }
    if (autoReset)
    {
        signalledCondition.notify_one();
    }
    else
    {
        signalledCondition.notify_all();
    }
}

void kxEvent::Reset()
{
    kxMutexLock guard(mutex);
    signalled = false;
}

void kxEvent::Wait()
{
    kxMutexLock guard(mutex);
    while (!signalled)
    {
        guard.Wait(signalledCondition);
    }
    if (autoReset)
    {
        signalled = false;
    }
}

bool kxEvent::WaitFor(std::uint32_t milliseconds)
{
    kxMutexLock guard(mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!signalled)
    {
        // Timed out: signalled all the same if it was set just then.
        if (!guard.WaitUntil(signalledCondition, deadline) && !signalled)
        {
            return false;
        }
    }
    if (autoReset)
    {
        signalled = false;
    }
    return true;
}

int ThreadPriority(float value)
{
    if (value == 0.0f)
    {
        return -15;
    }
    if (value <= 0.33f)
    {
        return -1;
    }
    if (value <= 0.66f)
    {
        return 0;
    }
    if (value <= 0.99f)
    {
        return 1;
    }
    if (value == 1.0f)
    {
        return 15;
    }
    return 0;
}

namespace
{
// The platform layer takes priorities from 0 to 1: map the Windows classes back onto that scale.
float PlatformPriority(int windowsPriority)
{
    switch (windowsPriority)
    {
    case -15:
        return 0.0f;
    case -1:
        return 0.25f;
    case 1:
        return 0.75f;
    case 15:
        return 1.0f;
    default:
        return 0.5f;
    }
}
} // namespace

kxThread::kxThread(kxThreadRoutine routine, void* parameter, float priority)
{
    // The routine waits until this object holds its thread, so it can already ask IsCurrent().
    thread = platform::StartThread(
        [this, routine, parameter] {
            handedOver.wait(false);
            exitCode = routine(this, parameter);
        },
        PlatformPriority(ThreadPriority(priority)));
    handedOver.store(true);
    handedOver.notify_one();
}

kxThread::~kxThread()
{
    if (thread.joinable())
    {
        if (thread.get_id() == std::this_thread::get_id())
        {
            thread.detach();
        }
        else
        {
            thread.join();
        }
    }
}

void kxThread::Join()
{
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
    {
        thread.join();
    }
}

bool kxThread::IsCurrent() const
{
    return thread.get_id() == std::this_thread::get_id();
}

void kxThread::Close()
{
    delete this;
}

void SleepSeconds(float seconds)
{
    const float ms = seconds * 1000.0f;
    // Huge, infinite and NaN values must not reach the integer conversion.
    std::uint32_t whole = 0;
    if (ms >= 4294967295.0f)
    {
        whole = 0xFFFFFFFFu;
    }
    else if (ms > 0.0f)
    {
        whole = static_cast<std::uint32_t>(ms);
    }
    if (whole == 0)
    {
        std::this_thread::yield();
        return;
    }
    platform::SleepMilliseconds(whole);
}
