// Feeds a byte stream into a connection's frame buffer in receive-sized pieces, as a peer would deliver
// it, and checks that every frame handed out lies inside the buffer and agrees with its length field, and
// that the buffer never holds more than a frame can need.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/net/NetFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    // The first two bytes pick the size of each receive, 1 to 65536.
    const std::size_t step = (static_cast<std::size_t>(data[0]) << 8 | data[1]) + 1;
    data += 2;
    size -= 2;
    static kxFrameBuffer buffer;
    buffer.Clear();
    std::size_t fed = 0;
    std::size_t taken = 0;
    while (fed < size)
    {
        buffer.MakeRoom();
        const std::size_t n = std::min({step, size - fed, static_cast<std::size_t>(buffer.SpaceLeft())});
        if (n == 0)
        {
            std::abort(); // a full buffer must always hold a whole frame or a bad length
        }
        std::memcpy(buffer.Space(), data + fed, n);
        buffer.Commit(static_cast<std::int32_t>(n));
        fed += n;
        kxNetFrame f;
        kxFrameBuffer::Result result;
        while ((result = buffer.Next(f)) == kxFrameBuffer::Result::Frame)
        {
            const std::uint8_t* begin = buffer.Space() - buffer.Count();
            if (f.size < 0 || f.size > kMaxFramePayload || f.payload < begin + kFrameHeaderSize ||
                f.payload + f.size > buffer.Space())
            {
                std::abort();
            }
            volatile std::uint8_t sum = 0;
            for (std::int32_t i = 0; i < f.size; ++i)
            {
                sum = sum + f.payload[i];
            }
            taken += static_cast<std::size_t>(f.size) + kFrameHeaderSize;
        }
        if (result == kxFrameBuffer::Result::BadLength)
        {
            const std::int32_t length = buffer.PendingLength();
            if (length >= kFrameHeaderSize && length <= kFrameBufferSize)
            {
                std::abort();
            }
            break;
        }
        buffer.Compact();
        if (taken + static_cast<std::size_t>(buffer.Count()) != fed || buffer.Capacity() > kFrameBufferSize)
        {
            std::abort();
        }
    }
    return 0;
}
