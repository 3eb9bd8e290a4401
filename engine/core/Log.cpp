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

bool kxLogLimiter::Allow(std::uint64_t key)
{
    const std::uint32_t now = platform::ClockMilliseconds();
    const auto expired = [now](std::uint32_t at) { return now - at >= kIntervalMilliseconds; };
    kxLockGuard guard(lock);
    if (const auto found = lastAllowed.find(key); found != lastAllowed.end())
    {
        if (!expired(found->second))
        {
            return false;
        }
        found->second = now;
        return true;
    }
    if (lastAllowed.size() >= kMaxKeys)
    {
        std::erase_if(lastAllowed, [&](const auto& entry) { return expired(entry.second); });
        if (lastAllowed.size() >= kMaxKeys)
        {
            return false;
        }
    }
    lastAllowed.emplace(key, now);
    return true;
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
    for (kxConsoleSink* sink : sinks)
    {
        if (sink->GetLevel() >= lineLevel)
        {
            sink->Write(text);
        }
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
