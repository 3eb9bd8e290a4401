#pragma once
// Frames of the game transport. On the TCP stream every message travels as a 12-byte header (target id,
// message-class id, total length with the header, all int32 little-endian) followed by the message
// record's bytes. Frames are reassembled in a buffer of at most 64 KB per connection, so a frame is at most
// that long; a length field outside 12..65536 can only come from a broken or hostile peer, and since the
// stream cannot be resynchronised after it, the connection has to be closed.
//
// A frame with message id 0 (which names no message) is the transport's keep-alive: it shows that the
// other end is there and is never dispatched.
#include <cstdint>
#include <vector>

constexpr std::int32_t kFrameHeaderSize = 12;
constexpr std::int32_t kFrameBufferSize = 65536;
constexpr std::int32_t kMaxFramePayload = kFrameBufferSize - kFrameHeaderSize;
constexpr std::int32_t kKeepAliveMessage = 0;
// Either end sends a keep-alive when it has sent nothing for this long.
constexpr float kKeepAliveInterval = 2.0f;
// Frames one end takes from one connection in one Update; the rest wait for the next.
constexpr std::int32_t kMaxFramesPerUpdate = 256;

struct kxNetFrame
{
    std::int32_t target = 0;
    std::int32_t messageId = 0;
    const std::uint8_t* payload = nullptr;
    std::int32_t size = 0;
};

// Appends one frame to a send queue. False (and nothing appended) when the payload cannot make a frame a
// receiver would accept.
bool AppendFrame(std::vector<std::uint8_t>& queue, std::int32_t target, std::int32_t messageId, const void* payload,
                 std::int32_t size);

// The receive buffer of one connection. MakeRoom() readies the space after the bytes held, received bytes
// are written at Space(), then frames are taken off the front with Next() until it asks for more; Compact()
// moves the unfinished rest to the start before the next receive. A payload pointer stays valid until the
// next Compact(), MakeRoom() or Clear().
//
// The buffer grows with the bytes that arrive, from nothing to at most 64 KB, and gives its memory back
// when it is emptied: a connection that sends nothing holds nothing.
class kxFrameBuffer
{
public:
    enum class Result
    {
        Frame,
        NeedMore,
        BadLength,
    };

    // Grows the buffer when it is full, doubling from a few kilobytes up to 64 KB. The space left is 0
    // only when 64 KB of frames are held (Compact first).
    void MakeRoom();
    std::uint8_t* Space() { return bytes.data() + count; }
    std::int32_t SpaceLeft() const { return static_cast<std::int32_t>(bytes.size()) - count; }
    void Commit(std::int32_t received);

    // The next whole frame. BadLength leaves the buffer as it was: the caller drops the connection.
    Result Next(kxNetFrame& frame);
    // The length field of the frame that Next() refused.
    std::int32_t PendingLength() const;
    // Whole frames held after those taken, counting up to `limit` at most.
    std::int32_t WholeFramesWaiting(std::int32_t limit) const;
    // Whether a whole frame held after those taken is for the target, carries the message and has a payload
    // of that size.
    bool HoldsFrame(std::int32_t target, std::int32_t messageId, std::int32_t size) const;

    void Compact();
    void Clear();
    // Bytes held, taken frames included until Compact().
    std::int32_t Count() const { return count; }
    // Bytes of memory the buffer holds.
    std::size_t Capacity() const { return bytes.capacity(); }

private:
    std::vector<std::uint8_t> bytes;
    std::int32_t count = 0;
    std::int32_t start = 0;
};
