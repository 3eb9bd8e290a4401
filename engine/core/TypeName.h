#pragma once
// Type names: every class and message that takes part in messaging, scripts or the network is identified
// by its name and a 32-bit identifier hashed from it. Identifiers are the same on every machine and run.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/Crc32.h"

// The identifier of an 8-bit name: the engine CRC-32 started from 0, 1, 2, ... folded with the length,
// the first result that is at least 1 as a signed number. Usable at compile time.
constexpr std::uint32_t HashTypeName(std::string_view text)
{
    const std::size_t n = text.size();
    for (std::uint32_t seed = 0;; ++seed)
    {
        std::uint32_t h = seed;
        for (std::size_t i = 0; i < n; ++i)
        {
            h = kxcrc::Step(h, static_cast<unsigned char>(text[i]));
        }
        h ^= static_cast<std::uint32_t>(n);
        if (static_cast<std::int32_t>(h) >= 1)
        {
            return h;
        }
    }
}

// Case-insensitive key of a wide name (a to z upper-cased), over its UTF-16 little-endian bytes, seed 0,
// no retry: the result may be 0 or negative. The empty string gives 0.
std::uint32_t HashNameNoCase(std::u16string_view name);

// 8-bit text through the ANSI code page, up to the NUL.
std::u16string WideFromNarrow(const char* text);
// Exactly `count` characters from the first `count` bytes; no NUL is needed.
std::u16string WideFromNarrowN(const char* text, std::size_t count);

struct kxTypeName
{
    std::u16string name;
    std::uint32_t id;

    explicit kxTypeName(const char* text) : name(WideFromNarrow(text)), id(HashTypeName(text)) {}

    // The identifier as messages, tables and frames carry it.
    std::int32_t Id() const { return static_cast<std::int32_t>(id); }
};

using kxIdNameMap = std::map<std::int32_t, std::u16string>;

// Inserts the pair unless the identifier is already present.
void InsertIdName(kxIdNameMap& map, std::int32_t id, const std::u16string& name);

// The global registry of identifiers and names. It is only ever written, from any thread.
void RecordIdName(std::int32_t id, const std::u16string& name);
// A copy of the registry, for diagnostics and tests.
kxIdNameMap IdNameRegistrySnapshot();

// Records a type name in the registry once per sending site.
#define KX_RECORD_ID_NAME(typeName)                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        static std::atomic<bool> kxRecorded_{false};                                                         \
        if (!kxRecorded_.load(std::memory_order_relaxed) && !kxRecorded_.exchange(true))                     \
        {                                                                                                    \
            RecordIdName(static_cast<std::int32_t>((typeName).id), (typeName).name);                         \
        }                                                                                                    \
    } while (false)
