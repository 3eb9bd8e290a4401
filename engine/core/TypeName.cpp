/*
 * Hashes wide names without regard to case and keeps one process-wide map from identifiers to
 * names, guarded by a single mutex.
 */
#include "engine/core/TypeName.h"

#include <cstring>

#include "engine/core/ByteOrder.h"
#include "engine/core/Lock.h"
#include "engine/core/WideString.h"

std::uint32_t HashNameNoCase(std::u16string_view name)
{
    if (name.empty())
    {
        return 0;
    }
    std::uint32_t h = 0;
    for (char16_t c : name)
    {
        if (c >= u'a' && c <= u'z')
        {
            c = static_cast<char16_t>(c - (u'a' - u'A'));
        }
        std::uint8_t bytes[2];
        StoreLE16(bytes, c);
        h = kxcrc::Run(h, bytes, 2);
    }
    // The length counts bytes, two per code unit, so a three-character name is folded with 6.
    return h ^ static_cast<std::uint32_t>(name.size() * 2);
}

std::u16string WideFromNarrow(const char* text)
{
    return AnsiToWide(text, -1);
}

std::u16string WideFromNarrowN(const char* text, std::size_t count)
{
    return AnsiToWide(text, static_cast<std::int32_t>(count));
}

void InsertIdName(kxIdNameMap& map, std::int32_t id, const std::u16string& name)
{
    map.emplace(id, name);
}

namespace
{
kxMutex& RegistryLock()
{
    // Built on first use, so it is ready even for calls made during static initialization.
    static kxMutex lock;
    return lock;
}

kxIdNameMap& Registry() VR_REQUIRES(RegistryLock())
{
    static kxIdNameMap registry;
    return registry;
}
} // namespace

void RecordIdName(std::int32_t id, const std::u16string& name)
{
    kxMutexLock guard(RegistryLock());
    InsertIdName(Registry(), id, name);
}

kxIdNameMap IdNameRegistrySnapshot()
{
    kxMutexLock guard(RegistryLock());
    // The copy is made before the guard releases the lock, so callers can walk it without locking.
    return Registry();
}
