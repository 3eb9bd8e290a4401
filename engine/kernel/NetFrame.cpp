/*
 * Packs messages into frames and cuts a received byte stream back into them. A frame is target,
 * message id and total length as little-endian 32-bit numbers, then the payload. On the receiving
 * side Commit counts new bytes, Next is called until it needs more, and Compact moves the unread
 * rest to the front to regain space.
 */
#include "engine/kernel/NetFrame.h"

#include <cstring>

namespace
{

// Built byte by byte, so neither host byte order nor alignment matters; the unsigned casts keep
// the top byte's shift out of the sign bit.
std::int32_t ReadInt32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 |
                                     static_cast<std::uint32_t>(p[3]) << 24);
}

void WriteInt32(std::uint8_t* p, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

} // namespace

bool AppendFrame(std::vector<std::uint8_t>& queue, std::int32_t target, std::int32_t messageId, const void* payload,
                 std::int32_t size)
{
    // A null payload is fine when the size is 0. A refused message leaves the queue unchanged.
    if (size < 0 || size > kMaxFramePayload || (size > 0 && payload == nullptr))
    {
        return false;
    }
    // Kept as an offset because resize may move the storage; the pointer is taken only afterwards.
    const std::size_t at = queue.size();
    queue.resize(at + kFrameHeaderSize + static_cast<std::size_t>(size));
    std::uint8_t* p = queue.data() + at;
    WriteInt32(p, target);
    WriteInt32(p + 4, messageId);
    WriteInt32(p + 8, size + kFrameHeaderSize);
    if (size > 0)
    {
        std::memcpy(p + kFrameHeaderSize, payload, static_cast<std::size_t>(size));
    }
    return true;
}

void kxFrameBuffer::Commit(std::int32_t received)
{
    // A receive result of 0 or -1 changes nothing here.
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
    const std::int32_t length = ReadInt32(p + 8);
    // Checked before waiting for the rest, since a frame larger than the buffer could never be
    // completed. `start` does not move, so the same result returns until the buffer is cleared.
    if (length < kFrameHeaderSize || length > kFrameBufferSize)
    {
        return Result::BadLength;
    }
    if (held < length)
    {
        return Result::NeedMore;
    }
    frame.target = ReadInt32(p);
    frame.messageId = ReadInt32(p + 4);
    // Points into the buffer, so the payload must be used before Compact moves the bytes.
    frame.payload = p + kFrameHeaderSize;
    frame.size = length - kFrameHeaderSize;
    start += length;
    return Result::Frame;
}

std::int32_t kxFrameBuffer::PendingLength() const
{
    return count - start >= kFrameHeaderSize ? ReadInt32(bytes.data() + start + 8) : 0;
}

void kxFrameBuffer::Compact()
{
    if (start == 0)
    {
        return;
    }
    const std::int32_t rest = count - start;
    if (rest > 0)
    {
        // The ranges may overlap, hence memmove. With start 20 and count 50, 30 bytes move and
        // count becomes 30.
        std::memmove(bytes.data(), bytes.data() + start, static_cast<std::size_t>(rest));
    }
    count = rest;
    start = 0;
}

void kxFrameBuffer::Clear()
{
    count = 0;
    start = 0;
}
