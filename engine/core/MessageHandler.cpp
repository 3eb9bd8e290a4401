/*
 * Registers message handlers in per-class tables and decides which messages from other machines a
 * receiver accepts. Registration appends to the class's own table and to one sorted list of ids
 * shared by the classes, both under a single lock. A message that no class in the handler chain
 * takes ends in the base Handle, which refuses it if it has a sender. Refusals are counted and
 * logged against that sender.
 */
#include "engine/core/MessageHandler.h"

#include <algorithm>

#include "engine/core/EntityManager.h"
#include "engine/core/Lock.h"
#include "engine/core/Log.h"

namespace
{
std::atomic<std::int64_t> refusedPeerMessages{0};

// Guarded by the table lock.
std::vector<std::int32_t>& HandledIds()
{
    static std::vector<std::int32_t> ids;
    return ids;
}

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
        // Without an owner the object frees itself, so it must come from new and must not be
        // touched after this call.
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
    // Two threads can both pass the unlocked test above; without this second look the later one
    // would add the same entry twice.
    if (registered.load(std::memory_order_relaxed))
    {
        return;
    }
    // The slot is written before the count is published, so a lookup on another thread sees whole entries.
    const std::size_t n = count.load(std::memory_order_relaxed);
    entries[n] = kxHandlerEntry{static_cast<std::int32_t>(messageId), handler};
    count.store(n + 1, std::memory_order_release);
    registered.store(true, std::memory_order_release);
    std::vector<std::int32_t>& ids = HandledIds();
    const auto id = static_cast<std::int32_t>(messageId);
    // Keeps the list sorted and free of duplicates: with {3, 9}, id 5 goes in before 9, while a
    // second 9 finds itself and is skipped.
    if (const auto at = std::lower_bound(ids.begin(), ids.end(), id); at == ids.end() || *at != id)
    {
        ids.insert(at, id);
    }
}

std::vector<std::int32_t> HandledMessageIds()
{
    kxLockGuard guard(MessageTableLock());
    return HandledIds();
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

int kxMessageHandler::Handle(std::int32_t messageId, void* /*payload*/, std::int32_t size, std::int32_t sender)
{
    // Sender 0 is not refused: the unhandled message just returns 0, uncounted and unlogged.
    return sender != 0 ? RefusePeerMessage(this, messageId, size, sender) : 0;
}

bool AdmitsPeerMessage(std::span<const kxPeerMessage> declared, std::int32_t messageId, std::int32_t size,
                       std::int32_t sender, std::int32_t ownerPeer)
{
    for (const kxPeerMessage& entry : declared)
    {
        // Both size limits are inclusive: with 4 to 8, sizes 4 and 8 pass and 9 does not. A
        // mismatch only moves on, so one message may be declared several times with different
        // senders or sizes.
        if (entry.message->Id() != messageId || size < entry.minSize || size > entry.maxSize)
        {
            continue;
        }
        switch (entry.from)
        {
        case kxPeerFrom::Host:
            if (sender == kHostSender)
            {
                return true;
            }
            break;
        case kxPeerFrom::Owner:
            // The sign test keeps sender 0 from matching an ownerPeer of 0.
            if (sender > 0 && sender == ownerPeer)
            {
                return true;
            }
            break;
        case kxPeerFrom::AnyPeer:
            if (sender > 0)
            {
                return true;
            }
            break;
        }
    }
    return false;
}

int RefusePeerMessage(const kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                      std::int32_t sender)
{
    refusedPeerMessages.fetch_add(1, std::memory_order_relaxed);
    // Must be open before the warning, so the line uses up the sender's log allowance; the counter
    // above still counts refusals whose lines are held back.
    const kxLogSourceScope scope(SenderLogSource(sender));
    std::u16string name;
    receiver->GetTypeName(name);
    LogWarning(gLog, "%s %d: message %d of %d bytes from peer %d refused", name.c_str(), receiver->id, messageId,
               size, sender);
    return 0;
}

kxLogSource SenderLogSource(std::int32_t sender)
{
    return sender == kHostSender ? kxLogSource::Host() : kxLogSource::Peer(sender);
}

std::int64_t RefusedPeerMessages()
{
    return refusedPeerMessages.load(std::memory_order_relaxed);
}
