#pragma once
// Locks, events and threads over the platform stand-ins. Critical sections are re-entrant for the thread
// that holds them; events are unnamed and start unsignalled.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class kxCriticalSection
{
public:
    kxCriticalSection() = default;
    kxCriticalSection(const kxCriticalSection&) = delete;
    kxCriticalSection& operator=(const kxCriticalSection&) = delete;

    void Enter() { section.lock(); }
    void Leave() { section.unlock(); }

    // For std::lock_guard / std::unique_lock.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex section;
};

// Holds a critical section for a scope.
class kxLockGuard
{
public:
    explicit kxLockGuard(kxCriticalSection& cs) : section(cs) { section.Enter(); }
    ~kxLockGuard() { section.Leave(); }
    kxLockGuard(const kxLockGuard&) = delete;
    kxLockGuard& operator=(const kxLockGuard&) = delete;

private:
    kxCriticalSection& section;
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
    std::mutex mutex;
    std::condition_variable signalledCondition;
    bool autoReset;
    bool signalled = false;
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
