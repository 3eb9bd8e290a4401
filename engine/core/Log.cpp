#include "engine/core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/Stream.h"
#include "engine/core/VectorHelpers.h"
#include "engine/core/WideString.h"
#include "platform/core/Clock.h"
#include "platform/core/CodePage.h"

namespace
{
thread_local const kxLogSource* currentSource = nullptr;

// Keys of the records of admitted peers and of the players of an address, apart from every kind's. A
// player is told apart by its id and its address: two hosts in one process number their peers alike.
constexpr std::uint64_t kAdmittedKey = std::uint64_t{kxLogSource::kKinds} << 56;
constexpr std::uint64_t kPlayersKey = std::uint64_t{kxLogSource::kKinds + 1} << 32;

std::uint64_t PlayersKey(std::uint32_t address)
{
    return kPlayersKey | address;
}

bool IsPlayersKey(std::uint64_t key)
{
    return (key >> 32) == (kPlayersKey >> 32);
}

std::uint64_t SourceKey(const kxLogSource& source)
{
    if (source.admitted)
    {
        return kAdmittedKey | std::uint64_t{source.address} << 24 | (source.id & 0xFFFFFFu);
    }
    if (source.CountsAs() != source.kind)
    {
        return static_cast<std::uint64_t>(source.CountsAs()) << 32 | source.address;
    }
    std::uint32_t id = source.id;
    if (source.name != nullptr)
    {
        // Named sources are told apart by their names (FNV-1a).
        id = 2166136261u;
        for (const char16_t c : *source.name)
        {
            id = (id ^ c) * 16777619u;
        }
    }
    return static_cast<std::uint64_t>(source.kind) << 32 | id;
}
} // namespace

std::u16string kxLogSource::Describe() const
{
    const std::u16string named = name != nullptr ? *name : std::u16string();
    switch (CountsAs())
    {
    case Kind::Peer:
        return FormatWide("peer %d", static_cast<int>(id));
    case Kind::Host:
        return u"the host";
    case Kind::Service:
        return u"the game service at " + named;
    case Kind::Address:
    {
        const std::uint32_t ip = kind == Kind::Peer ? address : id;
        const auto* octets = reinterpret_cast<const unsigned char*>(&ip);
        return FormatWide("%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
    }
    case Kind::File:
        return u"file " + named;
    case Kind::None:
        break;
    }
    return u"elsewhere";
}

namespace
{
// A peer named by its id alone, inside the scope of the connection that knows its address (a handler
// naming the sender of the frame it was given), is that connection.
kxLogSource WithKnownAddress(const kxLogSource& named)
{
    const kxLogSource* around = currentSource;
    if (named.kind == kxLogSource::Kind::Peer && named.address == 0 && around != nullptr &&
        around->kind == kxLogSource::Kind::Peer && around->id == named.id)
    {
        kxLogSource known = named;
        known.address = around->address;
        known.admitted = around->admitted;
        return known;
    }
    return named;
}
} // namespace

kxLogSourceScope::kxLogSourceScope(const kxLogSource& named) : source(WithKnownAddress(named)), previous(currentSource)
{
    // A scope that names no source leaves the one around it in force.
    if (source.kind != kxLogSource::Kind::None)
    {
        currentSource = &source;
    }
}

kxLogSourceScope::~kxLogSourceScope()
{
    currentSource = previous;
}

const kxLogSource* kxLogSourceScope::Current()
{
    return currentSource;
}

void kxConsoleSink::SetLevel(int newLevel)
{
    level = newLevel;
    if (manager != nullptr)
    {
        manager->RecomputeLevel();
    }
}

kxLogManager::kxLogManager()
{
    RecomputeLevel();
}

kxLogManager::~kxLogManager()
{
    kxLockGuard guard(lock);
    for (kxConsoleSink* sink : sinks)
    {
        delete sink;
    }
    sinks.clear();
}

void kxLogManager::RecomputeLevel()
{
    kxLockGuard guard(lock);
    int highest = 0;
    for (const kxConsoleSink* sink : sinks)
    {
        highest = std::max(highest, sink->GetLevel());
    }
    level = highest;
}

void kxLogManager::AddSink(kxConsoleSink* sink)
{
    if (sink == nullptr)
    {
        return;
    }
    kxLockGuard guard(lock);
    sinks.push_back(sink);
    sink->manager = this;
    sink->SetLevel(level);
    if (keepingEarly)
    {
        keepingEarly = false;
        for (const auto& [lineLevel, text] : earlyLines)
        {
            if (sink->GetLevel() >= lineLevel)
            {
                sink->Write(text);
            }
        }
        earlyLines.clear();
        earlyLines.shrink_to_fit();
    }
}

void kxLogManager::KeepEarlyLines()
{
    kxLockGuard guard(lock);
    keepingEarly = sinks.empty();
}

void kxLogManager::RemoveSink(kxConsoleSink* sink)
{
    kxLockGuard guard(lock);
    if (EraseFirstValue(sinks, sink))
    {
        sink->manager = nullptr;
    }
}

void kxLogManager::SetLevel(int newLevel)
{
    kxLockGuard guard(lock);
    level = newLevel;
    for (kxConsoleSink* sink : sinks)
    {
        // Set the field directly: going through the sink would recompute the level once per sink.
        sink->level = newLevel;
    }
}

std::vector<kxConsoleSink*> kxLogManager::Sinks()
{
    kxLockGuard guard(lock);
    return sinks;
}

void kxLogManager::Format(int lineLevel, const char* format, va_list args)
{
    Send(lineLevel, FormatWideV(format, args));
}

void kxLogManager::Send(int lineLevel, const std::u16string& text)
{
    kxLockGuard guard(lock);
    const kxLogSource* source = currentSource;
    // A line no sink shows costs the source nothing.
    if (source != nullptr && source->kind != kxLogSource::Kind::None && lineLevel <= level &&
        !AdmitFromSource(*source, lineLevel))
    {
        return;
    }
    WriteToSinks(lineLevel, text);
}

void kxLogManager::WriteToSinks(int lineLevel, const std::u16string& text)
{
    if (keepingEarly && earlyLines.size() < kMaxEarlyLines)
    {
        earlyLines.emplace_back(lineLevel, text);
    }
    for (kxConsoleSink* sink : sinks)
    {
        if (sink->GetLevel() >= lineLevel)
        {
            sink->Write(text);
        }
    }
}

bool kxLogManager::AdmitFromSource(const kxLogSource& source, int lineLevel)
{
    const std::uint32_t now = platform::ClockMilliseconds();
    const std::uint64_t key = SourceKey(source);
    const auto found = sources.find(key);
    SourceRecord* added = found != sources.end() ? &found->second : AddRecord(key, source, now);
    if (added == nullptr && overflow.label.empty())
    {
        overflow.label = u"other sources";
        overflow.updated = now;
    }
    SourceRecord& record = added != nullptr ? *added : overflow;
    SourceRecord* kind = added != nullptr ? SharedRecord(record, now) : KindRecord(source.CountsAs(), now);
    Refill(record, now);
    if (kind != nullptr)
    {
        Refill(*kind, now);
        WriteSummaryIfDue(*kind, nullptr);
    }
    WriteSummaryIfDue(record, kind);
    if (record.held != 0 || record.allowance < 1.0f)
    {
        Hold(record, lineLevel);
        return false;
    }
    record.allowance -= 1.0f;
    if (kind != nullptr && (kind->held != 0 || kind->allowance < 1.0f))
    {
        Hold(*kind, lineLevel);
        return false;
    }
    if (kind != nullptr)
    {
        kind->allowance -= 1.0f;
    }
    return true;
}

kxLogManager::SourceRecord* kxLogManager::AddRecord(std::uint64_t key, const kxLogSource& source, std::uint32_t now)
{
    // A player's record comes with that of the players of its address.
    const std::uint64_t playersKey = source.admitted ? PlayersKey(source.address) : 0;
    const std::size_t needed = playersKey != 0 && sources.find(playersKey) == sources.end() ? 2 : 1;
    if (sources.size() + needed > kMaxSources)
    {
        FlushDue(now);
        // Sources back at their full allowance with nothing held are as good as new; the players of an address
        // go only once none of them is left.
        const auto asGoodAsNew = [&](SourceRecord& r) {
            Refill(r, now);
            return r.held == 0 && r.allowance >= r.burst;
        };
        std::vector<std::uint64_t> shared;
        for (auto i = sources.begin(); i != sources.end();)
        {
            if (!IsPlayersKey(i->first) && asGoodAsNew(i->second))
            {
                i = sources.erase(i);
                continue;
            }
            if (i->second.sharedKey != 0)
            {
                shared.push_back(i->second.sharedKey);
            }
            ++i;
        }
        std::sort(shared.begin(), shared.end());
        for (auto i = sources.begin(); i != sources.end();)
        {
            const bool unused = IsPlayersKey(i->first) && !std::binary_search(shared.begin(), shared.end(), i->first);
            i = unused && asGoodAsNew(i->second) ? sources.erase(i) : std::next(i);
        }
        if (sources.size() + needed > kMaxSources)
        {
            return nullptr;
        }
    }
    SourceRecord record;
    record.label = source.Describe();
    record.updated = now;
    record.kind = source.CountsAs();
    record.sharedKey = playersKey;
    if (playersKey != 0 && sources.find(playersKey) == sources.end())
    {
        SourceRecord players;
        players.label = u"players at " + kxLogSource::Address(source.address).Describe();
        players.updated = now;
        players.burst = kKindBurst;
        players.perSecond = kKindLinesPerSecond;
        players.allowance = kKindBurst;
        sources.emplace(playersKey, std::move(players));
    }
    return &sources.emplace(key, std::move(record)).first->second;
}

kxLogManager::SourceRecord* kxLogManager::SharedRecord(const SourceRecord& record, std::uint32_t now)
{
    if (record.sharedKey == 0)
    {
        return KindRecord(record.kind, now);
    }
    const auto found = sources.find(record.sharedKey);
    return found != sources.end() ? &found->second : nullptr;
}

kxLogManager::SourceRecord* kxLogManager::KindRecord(kxLogSource::Kind kind, std::uint32_t now)
{
    static constexpr const char16_t* kLabels[kxLogSource::kKinds] = {
        nullptr, u"peers", u"the host", u"game services", u"remote addresses", nullptr};
    const auto index = static_cast<std::size_t>(kind);
    if (index >= kxLogSource::kKinds || kLabels[index] == nullptr)
    {
        return nullptr;
    }
    SourceRecord& record = kinds[index];
    if (record.label.empty())
    {
        record.label = kLabels[index];
        record.burst = kKindBurst;
        record.perSecond = kKindLinesPerSecond;
        record.allowance = kKindBurst;
        record.updated = now;
    }
    return &record;
}

void kxLogManager::Refill(SourceRecord& record, std::uint32_t now)
{
    const float seconds = static_cast<float>(now - record.updated) / 1000.0f;
    record.allowance = std::min(record.burst, record.allowance + seconds * record.perSecond);
    record.updated = now;
}

void kxLogManager::Hold(SourceRecord& record, int lineLevel)
{
    record.heldLevel = record.held == 0 ? lineLevel : std::min(record.heldLevel, lineLevel);
    ++record.held;
    suppressedLines.fetch_add(1, std::memory_order_relaxed);
}

void kxLogManager::WriteSummaryIfDue(SourceRecord& record, SourceRecord* kind)
{
    if (record.held == 0 || record.allowance < 1.0f)
    {
        return;
    }
    record.allowance -= 1.0f;
    const int held = record.held;
    record.held = 0;
    if (kind != nullptr && (kind->held != 0 || kind->allowance < 1.0f))
    {
        // Already counted as suppressed: only the count moves.
        kind->heldLevel = kind->held == 0 ? record.heldLevel : std::min(kind->heldLevel, record.heldLevel);
        kind->held += held;
        return;
    }
    if (kind != nullptr)
    {
        kind->allowance -= 1.0f;
    }
    WriteToSinks(record.heldLevel, FormatWide("%d more lines from %s suppressed", held, record.label.c_str()));
}

void kxLogManager::FlushSuppressed()
{
    kxLockGuard guard(lock);
    FlushDue(platform::ClockMilliseconds());
}

void kxLogManager::FlushDue(std::uint32_t now)
{
    for (SourceRecord& kind : kinds)
    {
        if (!kind.label.empty())
        {
            Refill(kind, now);
        }
    }
    // The players of an address first, as the kinds: their players' summaries count against them.
    for (auto& [key, record] : sources)
    {
        if (IsPlayersKey(key))
        {
            Refill(record, now);
        }
    }
    for (auto& [key, record] : sources)
    {
        if (record.held > 0 && !IsPlayersKey(key))
        {
            Refill(record, now);
            WriteSummaryIfDue(record, SharedRecord(record, now));
        }
    }
    if (overflow.held > 0)
    {
        Refill(overflow, now);
        WriteSummaryIfDue(overflow, nullptr);
    }
    for (auto& [key, record] : sources)
    {
        if (record.held > 0 && IsPlayersKey(key))
        {
            WriteSummaryIfDue(record, nullptr);
        }
    }
    for (SourceRecord& kind : kinds)
    {
        if (kind.held > 0)
        {
            WriteSummaryIfDue(kind, nullptr);
        }
    }
}

void kxLogManager::ForgetSources()
{
    kxLockGuard guard(lock);
    sources.clear();
    overflow = SourceRecord{};
    for (SourceRecord& kind : kinds)
    {
        kind = SourceRecord{};
    }
}

namespace
{
kxLogManager& DefaultLogManager()
{
    static kxLogManager* manager = new kxLogManager(); // kept for the whole run, sinks included
    return *manager;
}
} // namespace

kxLogManager* const gLog = &DefaultLogManager();

#define KX_LOG_AT(levelValue, threshold)                                                                     \
    if (manager == nullptr || manager->level < (threshold))                                                  \
    {                                                                                                        \
        return;                                                                                              \
    }                                                                                                        \
    va_list args;                                                                                            \
    va_start(args, format);                                                                                  \
    manager->Format(levelValue, format, args);                                                               \
    va_end(args)

void LogMessage(kxLogManager* manager, const char* format, ...)
{
    KX_LOG_AT(0, -2147483647 - 1);
}

void LogWarning(kxLogManager* manager, const char* format, ...)
{
    KX_LOG_AT(1, 0);
}

void LogNotice(kxLogManager* manager, const char* format, ...)
{
    KX_LOG_AT(2, 1);
}

void LogTrace(kxLogManager* manager, const char* format, ...)
{
    KX_LOG_AT(3, 2);
}

#undef KX_LOG_AT

namespace
{
// The colours of the codes 1 to 7 in the file: red, green, yellow, blue, cyan, magenta, black.
constexpr float kRtfColours[7][3] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, 0, 0}};

void WriteNarrow(kxOutputStream& out, const std::u16string& text)
{
    const std::string bytes = WideToAnsi(text);
    out.Write(bytes.data(), bytes.size());
}
} // namespace

kxRTFConsole::kxRTFConsole(const std::u16string& fileName) : kxRTFConsole(std::make_unique<kxOutputStream>(fileName)) {}

kxRTFConsole::kxRTFConsole(std::unique_ptr<kxOutputStream> stream) : output(std::move(stream))
{
    const int error = errno;
    name = u"kxEngine RTF console";
    if (!output->IsOpen())
    {
        // The log cannot say that it is not kept: standard error does.
        std::fprintf(stderr, "kxRTFConsole: %s cannot be written (%s); the log is not kept\n",
                     platform::Utf8FromUtf16(output->Path()).c_str(), std::strerror(error));
        return;
    }
    WriteHeader();
}

kxRTFConsole::~kxRTFConsole() = default;

void kxRTFConsole::WriteHeader()
{
    std::u16string header = u"{\\rtf1\r\n{\\colortbl;";
    for (const auto& c : kRtfColours)
    {
        header += FormatWide("\\red%d\\green%d\\blue%d;", static_cast<int>(c[0] * 255.0f),
                             static_cast<int>(c[1] * 255.0f), static_cast<int>(c[2] * 255.0f));
    }
    header += u"}\r\n}\r\n";
    WriteNarrow(*output, header);
    output->Flush();
}

void kxRTFConsole::Write(const std::u16string& text)
{
    output->SeekBy(-3);
    std::u16string line = u"\\cf0 ";
    const std::size_t end = static_cast<std::size_t>(LengthToNul(text));
    for (std::size_t i = 0; i < end; ++i)
    {
        const char16_t c = text[i];
        if (c == u'^' && i + 1 < end)
        {
            const char16_t next = text[++i];
            if (next == u'^')
            {
                line += u'^';
            }
            else if (next >= u'0' && next <= u'7')
            {
                line += FormatWide("\\cf%d ", static_cast<int>(next) - 48);
            }
            // Any other code would name a colour the table does not have; it is dropped, as on screen.
        }
        else if (c == u'\\' || c == u'{' || c == u'}')
        {
            // Braces from the text would open or close the document's groups.
            line += u'\\';
            line += c;
        }
        else if (c < u' ')
        {
            // A line break from the text would start a line that reads as one of the log's own.
            line += u' ';
        }
        else
        {
            line += c;
        }
    }
    line += u"\\par\r\n}\r\n";
    WriteNarrow(*output, line);
    output->Flush();
}
