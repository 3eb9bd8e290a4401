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

// Who made the program write a line, when that is something outside it: a peer, the host, a game service,
// the sender of a datagram, a file. Lines written while a kxLogSourceScope names a source count against that
// source, whatever they say: a burst of kSourceBurst lines, then kSourceLinesPerSecond. What is held back is
// counted and told in one line ("12 more lines from peer 7 suppressed"), at most one a second, which takes
// the place of a line. A peer therefore cannot flood the log by varying what it sends: past its burst it
// writes a line a second.
//
// A peer whose address is known counts as that address: a peer that connects again (a new id each time)
// and every connection of one address share one allowance. Sources on the network (peers, the host,
// services, addresses) are also limited together, per kind, so that a crowd of addresses cannot write a
// line a second each. A peer the host has admitted (AdmittedPeer) has an allowance of its own instead, and
// the players of one address share a second one, as large as that of every address together: strangers
// (connections that never greeted) use up neither, a player cannot silence another, and one that joins again
// and again still writes no more than its address may.
struct kxLogSource
{
    enum class Kind : std::uint8_t
    {
        None,
        // `id` is the peer's id on the host; `address` its connection's IPv4 address (0: not known).
        Peer,
        // The host, as its clients hear it.
        Host,
        // A service at the host `name` points to.
        Service,
        // A datagram's or a connection's sender: `id` is its IPv4 address in network order.
        Address,
        // The file `name` points to.
        File,
    };
    static constexpr std::size_t kKinds = 6;

    static kxLogSource Peer(std::int32_t peerId, std::uint32_t address = 0)
    {
        return {Kind::Peer, static_cast<std::uint32_t>(peerId), nullptr, address};
    }
    // A peer that greeted and that the host took in.
    static kxLogSource AdmittedPeer(std::int32_t peerId, std::uint32_t address)
    {
        return {Kind::Peer, static_cast<std::uint32_t>(peerId), nullptr, address, true};
    }
    static kxLogSource Host() { return {Kind::Host, 0, nullptr}; }
    static kxLogSource Service(const std::u16string& host) { return {Kind::Service, 0, &host}; }
    static kxLogSource Address(std::uint32_t address) { return {Kind::Address, address, nullptr}; }
    static kxLogSource File(const std::u16string& path) { return {Kind::File, 0, &path}; }

    // The kind its lines count as: a peer of a known address is that address, unless it was admitted.
    Kind CountsAs() const { return kind == Kind::Peer && address != 0 && !admitted ? Kind::Address : kind; }
    // "peer 7", "the host", "the game service at games.example", "1.2.3.4", "file Scripts\A.kxScript"; a
    // peer of a known address is named by the address, unless it was admitted.
    std::u16string Describe() const;

    Kind kind = Kind::None;
    std::uint32_t id = 0;
    // Only read while the scope that names the source is open.
    const std::u16string* name = nullptr;
    std::uint32_t address = 0;
    bool admitted = false;
};

// Names the source of the lines the calling thread writes until it closes; scopes nest, and one that names
// no source (Kind::None) leaves the source around it in force. A peer named without its address inside a
// scope of the same peer with one takes that address.
class kxLogSourceScope
{
public:
    explicit kxLogSourceScope(const kxLogSource& source);
    ~kxLogSourceScope();
    kxLogSourceScope(const kxLogSourceScope&) = delete;
    kxLogSourceScope& operator=(const kxLogSourceScope&) = delete;

    // The source of the calling thread's lines now, or null.
    static const kxLogSource* Current();

private:
    const kxLogSource source;
    const kxLogSource* previous;
};

class kxLogManager
{
public:
    // Lines an outside source may write at once, and how many more it may write a second.
    static constexpr float kSourceBurst = 16.0f;
    static constexpr float kSourceLinesPerSecond = 1.0f;
    // The same for all the sources of one kind on the network together, summaries included.
    static constexpr float kKindBurst = 48.0f;
    static constexpr float kKindLinesPerSecond = 2.0f;
    // Sources remembered at once; lines of further sources are counted together until older ones expire.
    static constexpr std::size_t kMaxSources = 4096;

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
    // A line written under a source's scope is held back once that source has had its lines this second.
    virtual void Send(int lineLevel, const std::u16string& text);

    int Level() const { return level; }
    // The sinks in the list now, taken under the lock (ownership stays with the manager).
    std::vector<kxConsoleSink*> Sinks();

    // Keeps the lines written while no sink is there (up to kMaxEarlyLines) for the first sink added,
    // which receives them before any other: start-up says what it found before the log file opens.
    void KeepEarlyLines();
    static constexpr std::size_t kMaxEarlyLines = 256;

    // Writes the summary line of every source with lines held back that may write a line again; the frame
    // loop calls it, so a flood that stops is still told.
    void FlushSuppressed();
    // Forgets every source and what it had held back, untold (tests start from a clean slate).
    void ForgetSources();
    // Lines held back in this run, summaries written or not.
    std::int64_t SuppressedLines() const { return suppressedLines.load(std::memory_order_relaxed); }

    // Read without the lock by every thread that logs.
    std::atomic<int> level = 0;
    // Held while a line goes to the sinks: a sink that keeps lines (the graphical console) is read under it.
    kxCriticalSection lock;

private:
    struct SourceRecord
    {
        std::u16string label;
        // The lines it may still write now, and when that was last brought up to date.
        float allowance = kSourceBurst;
        std::uint32_t updated = 0;
        int held = 0;
        // The lowest level among the lines held back: the summary goes where they would have gone.
        int heldLevel = 0;
        float burst = kSourceBurst;
        float perSecond = kSourceLinesPerSecond;
        // What it shares its allowance with: the record of its kind, or for a player the record of the
        // players of its address (that record's key).
        kxLogSource::Kind kind = kxLogSource::Kind::None;
        std::uint64_t sharedKey = 0;
    };

    void WriteToSinks(int lineLevel, const std::u16string& text) VR_REQUIRES(lock);
    // Whether a line of the current source may be written now; writes its summary first when due.
    bool AdmitFromSource(const kxLogSource& source, int lineLevel) VR_REQUIRES(lock);
    // The record all sources of the kind share, or null for a kind not limited as a whole.
    SourceRecord* KindRecord(kxLogSource::Kind kind, std::uint32_t now) VR_REQUIRES(lock);
    // The record the source's record shares with others (its kind's, or its address's players'), or null.
    SourceRecord* SharedRecord(const SourceRecord& record, std::uint32_t now) VR_REQUIRES(lock);
    // A new record for the source, with the shared record it needs; null when the table is full.
    SourceRecord* AddRecord(std::uint64_t key, const kxLogSource& source, std::uint32_t now) VR_REQUIRES(lock);
    static void Refill(SourceRecord& record, std::uint32_t now);
    void Hold(SourceRecord& record, int lineLevel) VR_REQUIRES(lock);
    // The summary of what the record held back, when it (and its kind) may write a line; it takes that
    // line's place. When only the kind is out of lines, what the record held joins the kind's count.
    void WriteSummaryIfDue(SourceRecord& record, SourceRecord* kind) VR_REQUIRES(lock);
    void FlushDue(std::uint32_t now) VR_REQUIRES(lock);

    std::vector<kxConsoleSink*> sinks VR_GUARDED_BY(lock);
    bool keepingEarly VR_GUARDED_BY(lock) = false;
    std::vector<std::pair<int, std::u16string>> earlyLines VR_GUARDED_BY(lock);
    std::unordered_map<std::uint64_t, SourceRecord> sources VR_GUARDED_BY(lock);
    // Lines of sources that found the table full.
    SourceRecord overflow VR_GUARDED_BY(lock);
    SourceRecord kinds[kxLogSource::kKinds] VR_GUARDED_BY(lock);
    std::atomic<std::int64_t> suppressedLines = 0;
};

// The program's log manager, alive for the whole run.
extern kxLogManager* const gLog;

// Print operations; a null manager ignores the line. "%s" takes a wide string.
void LogMessage(kxLogManager* manager, const char* format, ...);
void LogWarning(kxLogManager* manager, const char* format, ...);
void LogNotice(kxLogManager* manager, const char* format, ...);
void LogTrace(kxLogManager* manager, const char* format, ...);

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
