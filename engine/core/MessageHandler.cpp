#include "engine/core/MessageHandler.h"

#include "engine/core/EntityManager.h"
#include "engine/core/Lock.h"
#include "engine/core/Log.h"

namespace
{
// Built on first use, so classes constructed during static initialisation can register too.
kxCriticalSection& MessageTableLock()
{
    static kxCriticalSection lock;
    return lock;
}
} // namespace

kxMessageHandler::~kxMessageHandler()
{
    if (owner != nullptr)
    {
        owner->Unregister(this);
    }
}

void kxMessageHandler::Delete()
{
    if (owner != nullptr)
    {
        owner->Delete(this);
    }
    else
    {
        delete this;
    }
}

void RegisterHandlerEntry(std::atomic<bool>& registered, kxHandlerEntry* entries, std::atomic<std::size_t>& count,
                          std::uint32_t messageId, kxHandlerFunction handler)
{
    if (registered.load(std::memory_order_acquire))
    {
        return;
    }
    kxLockGuard guard(MessageTableLock());
    if (registered.load(std::memory_order_relaxed))
    {
        return;
    }
    // The slot is written before the count is published, so a lookup on another thread sees whole entries.
    const std::size_t n = count.load(std::memory_order_relaxed);
    entries[n] = kxHandlerEntry{static_cast<std::int32_t>(messageId), handler};
    count.store(n + 1, std::memory_order_release);
    registered.store(true, std::memory_order_release);
}

void ReportShortPayload(const kxMessageHandler* receiver, std::int32_t size, std::size_t expected)
{
    std::u16string name;
    receiver->GetTypeName(name);
    LogWarning(gLog, "%s: message payload of %d bytes dropped, %d expected", name.c_str(), size,
               static_cast<int>(expected));
}

// The end of a handler chain whose base is the receiver itself.
bool kxMessageHandler::CanHandle(std::int32_t /*messageId*/) const
{
    return false;
}

int kxMessageHandler::Handle(std::int32_t /*messageId*/, void* /*payload*/, std::int32_t /*size*/,
                             std::int32_t /*sender*/)
{
    return 0;
}
