#pragma once
// Locks, events and threads over the platform stand-ins. Critical sections are re-entrant for the thread
// that holds them; mutexes are not; events are unnamed and start unsignalled. The locks and their guards
// carry clang's thread-safety annotations (engine/core/ThreadAnnotations.h): state a lock guards is
// declared VR_GUARDED_BY it, and clang checks every access.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/core/ThreadAnnotations.h"

class VR_CAPABILITY("critical section") kxCriticalSection
{
public:
    kxCriticalSection() = default;
    kxCriticalSection(const kxCriticalSection&) = delete;
    kxCriticalSection& operator=(const kxCriticalSection&) = delete;

    void Enter() VR_ACQUIRE() { section.lock(); }
    void Leave() VR_RELEASE() { section.unlock(); }

    // For std::lock_guard / std::unique_lock.
    void lock() VR_ACQUIRE() { Enter(); }
    void unlock() VR_RELEASE() { Leave(); }

private:
    std::recursive_mutex section;
};

// Holds a critical section for a scope.
class VR_SCOPED_CAPABILITY kxLockGuard
{
public:
    explicit kxLockGuard(kxCriticalSection& cs) VR_ACQUIRE(cs) : section(cs) { section.Enter(); }
    ~kxLockGuard() VR_RELEASE() { section.Leave(); }
    kxLockGuard(const kxLockGuard&) = delete;
    kxLockGuard& operator=(const kxLockGuard&) = delete;

private:
    kxCriticalSection& section;
};

// Holds a critical section for a scope, and can let it go and take it again in between (a slow step that
// must not keep others waiting); left when the scope ends only if held then.
class VR_SCOPED_CAPABILITY kxUniqueLock
{
public:
    explicit kxUniqueLock(kxCriticalSection& cs) VR_ACQUIRE(cs) : section(cs) { section.Enter(); }
    ~kxUniqueLock() VR_RELEASE()
    {
        if (held)
        {
            section.Leave();
        }
    }
    kxUniqueLock(const kxUniqueLock&) = delete;
    kxUniqueLock& operator=(const kxUniqueLock&) = delete;

    void Unlock() VR_RELEASE()
    {
        section.Leave();
        held = false;
    }
    void Lock() VR_ACQUIRE()
    {
        section.Enter();
        held = true;
    }

private:
    kxCriticalSection& section;
    bool held = true;
};

// A plain, not re-entrant mutex.
class VR_CAPABILITY("mutex") kxMutex
{
public:
    kxMutex() = default;
    kxMutex(const kxMutex&) = delete;
    kxMutex& operator=(const kxMutex&) = delete;

    void lock() VR_ACQUIRE() { mutex.lock(); }
    void unlock() VR_RELEASE() { mutex.unlock(); }

private:
    friend class kxMutexLock;
    std::mutex mutex;
};

// Holds a mutex for a scope; waits on a condition variable with it.
class VR_SCOPED_CAPABILITY kxMutexLock
{
public:
    explicit kxMutexLock(kxMutex& m) VR_ACQUIRE(m) : native(m.mutex) {}
    ~kxMutexLock() VR_RELEASE() {}
    kxMutexLock(const kxMutexLock&) = delete;
    kxMutexLock& operator=(const kxMutexLock&) = delete;

    // Lets the mutex go until the condition is notified (or wakes spuriously) and holds it again on return,
    // so to the caller the mutex stays held throughout.
    void Wait(std::condition_variable& condition) { condition.wait(native); }
    // The same with a deadline; false when it passed first.
    bool WaitUntil(std::condition_variable& condition, std::chrono::steady_clock::time_point deadline)
    {
        return condition.wait_until(native, deadline) == std::cv_status::no_timeout;
    }

private:
    std::unique_lock<std::mutex> native;
};

class kxEvent
{
public:
    // An auto-reset event releases one waiting thread and resets itself; a manual one stays signalled.
    explicit kxEvent(bool autoReset);
    kxEvent(const kxEvent&) = delete;
    kxEvent& operator=(const kxEvent&) = delete;

    void Set();
    void Reset();
    void Wait();
    // Waits at most `milliseconds`; true when the event was signalled.
    bool WaitFor(std::uint32_t milliseconds);

private:
    kxMutex mutex;
    std::condition_variable signalledCondition;
    const bool autoReset;
    bool signalled VR_GUARDED_BY(mutex) = false;
};

class kxThread;
// A thread routine receives its own thread object and the parameter; its result is the exit code.
using kxThreadRoutine = std::uint32_t (*)(kxThread* thread, void* parameter);

// A thread started with a priority from 0 to 1. The object is created with new and deleted by Close();
// Close joins the thread (the routine must be finished or about to finish).
class kxThread
{
public:
    kxThread(kxThreadRoutine routine, void* parameter, float priority);
    kxThread(const kxThread&) = delete;
    kxThread& operator=(const kxThread&) = delete;

    // Waits for the routine to end, then deletes this object.
    void Close();
    // Waits for the routine to end; the object stays valid.
    void Join();
    bool IsCurrent() const;
    std::uint32_t ExitCode() const { return exitCode; }
    // The identifier of the calling thread.
    static std::thread::id Current() { return std::this_thread::get_id(); }

private:
    ~kxThread();

    std::thread thread;
    std::atomic<bool> handedOver{false};
    std::uint32_t exitCode = 0;
};

// The Windows priority a value from 0 to 1 stands for: -15 idle, -1 below normal, 0 normal,
// 1 above normal, 15 time critical.
int ThreadPriority(float value);

// Sleeps for the seconds times 1000 milliseconds, truncated; below a millisecond it only yields.
void SleepSeconds(float seconds);
