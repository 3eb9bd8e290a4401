/*
 * Turns messages into length-prefixed frames on the sending side and cuts a received byte stream
 * back into frames. In the buffer, bytes from start to count are held but not yet taken: Commit
 * moves count forward, Next moves start forward, and Compact brings both back. The two scans walk
 * the same bytes without taking anything.
 */
#include "engine/net/NetFrame.h"

#include <algorithm>
#include <cstring>

#include "engine/core/ByteOrder.h"

bool AppendFrame(std::vector<std::uint8_t>& queue, std::int32_t target, std::int32_t messageId, const void* payload,
                 std::int32_t size)
{
    // Checked before the queue is touched, so a refusal leaves it as it was. A null payload is
    // fine when size is 0.
    if (size < 0 || size > kMaxFramePayload || (size > 0 && payload == nullptr))
    {
        return false;
    }
    const std::size_t at = queue.size();
    queue.resize(at + kFrameHeaderSize + static_cast<std::size_t>(size));
    std::uint8_t* p = queue.data() + at;
    StoreLE32(p, target);
    StoreLE32(p + 4, messageId);
    // The length counts the header too: an 8-byte payload is sent as 20.
    StoreLE32(p + 8, size + kFrameHeaderSize);
    if (size > 0)
    {
        std::memcpy(p + kFrameHeaderSize, payload, static_cast<std::size_t>(size));
    }
    return true;
}

namespace
{
// The first allocation: enough for the frames a game sends, which are small.
constexpr std::int32_t kFirstRoom = 4096;
} // namespace

void kxFrameBuffer::MakeRoom()
{
    if (SpaceLeft() > 0)
    {
        return;
    }
    const auto now = static_cast<std::int32_t>(bytes.size());
    if (now < kFrameBufferSize)
    {
        // Sizes run 4096, 8192 and so on to 65536. Growing may move the bytes, which invalidates
        // earlier payload and Space() pointers.
        bytes.resize(static_cast<std::size_t>(now == 0 ? kFirstRoom : std::min(2 * now, kFrameBufferSize)));
    }
}

void kxFrameBuffer::Commit(std::int32_t received)
{
    // A receive result of zero or below changes nothing.
    if (received > 0 && received <= SpaceLeft())
    {
        count += received;
    }
}

kxFrameBuffer::Result kxFrameBuffer::Next(kxNetFrame& frame)
{
    const std::int32_t held = count - start;
    if (held < kFrameHeaderSize)
    {
        return Result::NeedMore;
    }
    const std::uint8_t* p = bytes.data() + start;
    const std::int32_t length = LoadLE32(p + 8);
    // Tested before waiting for the rest, so a bad length shows as soon as its header is in.
    if (length < kFrameHeaderSize || length > kFrameBufferSize)
    {
        return Result::BadLength;
    }
    if (held < length)
    {
        return Result::NeedMore;
    }
    frame.target = LoadLE32(p);
    frame.messageId = LoadLE32(p + 4);
    frame.payload = p + kFrameHeaderSize;
    frame.size = length - kFrameHeaderSize;
    start += length;
    return Result::Frame;
}

std::int32_t kxFrameBuffer::PendingLength() const
{
    return count - start >= kFrameHeaderSize ? LoadLE32(bytes.data() + start + 8) : 0;
}

std::int32_t kxFrameBuffer::WholeFramesWaiting(std::int32_t limit) const
{
    std::int32_t frames = 0;
    for (std::int32_t at = start; frames < limit && count - at >= kFrameHeaderSize; ++frames)
    {
        const std::int32_t length = LoadLE32(bytes.data() + at + 8);
        // Also stops at a length below 12, since a zero would keep the walk on the same spot.
        if (length < kFrameHeaderSize || length > count - at)
        {
            break;
        }
        at += length;
    }
    return frames;
}

bool kxFrameBuffer::HoldsFrame(std::int32_t target, std::int32_t messageId, std::int32_t size) const
{
    for (std::int32_t at = start; count - at >= kFrameHeaderSize;)
    {
        const std::int32_t length = LoadLE32(bytes.data() + at + 8);
        if (length < kFrameHeaderSize || length > count - at)
        {
            return false;
        }
        if (LoadLE32(bytes.data() + at) == target && LoadLE32(bytes.data() + at + 4) == messageId &&
            length - kFrameHeaderSize == size)
        {
            return true;
        }
        at += length;
    }
    return false;
}

void kxFrameBuffer::Compact()
{
    const std::int32_t rest = count - start;
    if (rest == 0)
    {
        Clear();
        return;
    }
    if (start > 0)
    {
        // The ranges overlap when the rest is longer than start, hence memmove.
        std::memmove(bytes.data(), bytes.data() + start, static_cast<std::size_t>(rest));
    }
    count = rest;
    start = 0;
}

void kxFrameBuffer::Clear()
{
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<std::uint8_t>().swap(bytes);
    count = 0;
    start = 0;
}
