#pragma once
// The log: every diagnostic line goes through one kxLogManager, formatted once and handed to each sink
// whose level admits it. Levels: 0 errors and reports (always), 1 warnings, 2 notices, 3 traces. Lines may
// carry colour codes, "^" and a digit ("Undefined key ^1%d^7"); each sink renders them its own way.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Lock.h"

class kxLogManager;
class kxOutputStream;

class kxConsoleSink
{
public:
    kxConsoleSink() : name(u"kxEngine default console") {}
    virtual ~kxConsoleSink() = default;
    kxConsoleSink(const kxConsoleSink&) = delete;
    kxConsoleSink& operator=(const kxConsoleSink&) = delete;

    // Stores the level and lets the manager recompute its own.
    virtual void SetLevel(int newLevel);
    virtual int GetLevel() const { return level; }
    virtual void Write(const std::u16string& text) = 0;

    // Read by logging threads while the console changes it.
    std::atomic<int> level = 0;
    kxLogManager* manager = nullptr;
    std::u16string name;
};

class kxLogManager
{
public:
    kxLogManager();
    // Deletes every sink still in the list.
    virtual ~kxLogManager();
    kxLogManager(const kxLogManager&) = delete;
    kxLogManager& operator=(const kxLogManager&) = delete;

    virtual void RecomputeLevel();
    // Takes ownership; the sink takes the manager's level.
    virtual void AddSink(kxConsoleSink* sink);
    // Gives ownership back to the caller; a sink not in the list is left untouched.
    virtual void RemoveSink(kxConsoleSink* sink);
    virtual void SetLevel(int newLevel);
    virtual void Format(int lineLevel, const char* format, va_list args);
    virtual void Send(int lineLevel, const std::u16string& text);

    int Level() const { return level; }
    // The sinks in the list now, taken under the lock (ownership stays with the manager).
    std::vector<kxConsoleSink*> Sinks();

    // Read without the lock by every thread that logs.
    std::atomic<int> level = 0;
    // Held while a line goes to the sinks: a sink that keeps lines (the graphical console) is read under it.
    kxCriticalSection lock;

private:
    std::vector<kxConsoleSink*> sinks VR_GUARDED_BY(lock);
};

// The program's log manager, alive for the whole run.
extern kxLogManager* const gLog;

// Print operations; a null manager ignores the line. "%s" takes a wide string.
void LogMessage(kxLogManager* manager, const char* format, ...);
void LogWarning(kxLogManager* manager, const char* format, ...);
void LogNotice(kxLogManager* manager, const char* format, ...);
void LogTrace(kxLogManager* manager, const char* format, ...);

// Lets a recurring line through at most once a second per key, on the replaceable clock, so that one fault
// repeated by a peer or a file cannot flood the log. A bounded number of keys is remembered; past it a line
// waits until older keys have expired. Any thread.
class kxLogLimiter
{
public:
    static constexpr std::uint32_t kIntervalMilliseconds = 1000;
    static constexpr std::size_t kMaxKeys = 4096;

    // Whether the line under `key` may be written now; true at most once an interval per key.
    bool Allow(std::uint64_t key);

private:
    kxCriticalSection lock;
    std::unordered_map<std::uint64_t, std::uint32_t> lastAllowed VR_GUARDED_BY(lock);
};

// "Console.RTF": a complete RTF document after every line, flushed so a crash loses no finished line.
class kxRTFConsole : public kxConsoleSink
{
public:
    explicit kxRTFConsole(const std::u16string& fileName);
    // Writes into a stream the caller made (tests use a memory stream); takes ownership.
    explicit kxRTFConsole(std::unique_ptr<kxOutputStream> stream);
    ~kxRTFConsole() override;

    void Write(const std::u16string& text) override;

private:
    void WriteHeader();

    std::unique_ptr<kxOutputStream> output;
};
