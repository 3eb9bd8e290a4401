/*
 * Checks that frames written by AppendFrame come back unchanged from kxFrameBuffer, whatever
 * pieces they arrive in, and that bad sizes are refused at both ends. Feed plays the receiving
 * side: it makes room, copies a piece in, commits it, takes frames until Next returns something
 * else, and compacts. The tests build a byte stream, pass it through Feed, and compare the copied
 * frames and what the buffer still holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/net/NetFrame.h"

namespace
{

struct Taken
{
    std::int32_t target;
    std::int32_t messageId;
    std::vector<std::uint8_t> payload;
};

// Feeds the bytes in pieces of `step` as receives would, taking frames after each piece.
std::vector<Taken> Feed(kxFrameBuffer& buffer, const std::vector<std::uint8_t>& bytes, std::size_t step,
                        kxFrameBuffer::Result* last = nullptr)
{
    std::vector<Taken> taken;
    kxFrameBuffer::Result result = kxFrameBuffer::Result::NeedMore;
    for (std::size_t at = 0, n = 0; at < bytes.size(); at += n)
    {
        buffer.MakeRoom();
        // A piece is also capped by the free space, so a step larger than the buffer still works.
        // Zero means that the buffer is full with no frame to take; stopping there avoids an
        // endless loop, because the position would no longer move.
        n = std::min({step, bytes.size() - at, static_cast<std::size_t>(buffer.SpaceLeft())});
        if (n == 0)
        {
            break;
        }
        std::memcpy(buffer.Space(), bytes.data() + at, n);
        buffer.Commit(static_cast<std::int32_t>(n));
        kxNetFrame f;
        while ((result = buffer.Next(f)) == kxFrameBuffer::Result::Frame)
        {
            // The payload is copied out at once, so the taken frames do not depend on the buffer
            // when later pieces go in.
            taken.push_back({f.target, f.messageId, std::vector<std::uint8_t>(f.payload, f.payload + f.size)});
        }
        // Feeding stops before Compact, so the caller can still ask the buffer for the length it
        // refused.
        if (result == kxFrameBuffer::Result::BadLength)
        {
            break;
        }
        buffer.Compact();
    }
    if (last != nullptr)
    {
        *last = result;
    }
    return taken;
}

TEST(NetFrame, FramesComeOutWholeAndInOrderHoweverTheyArrive)
{
    std::vector<std::uint8_t> stream;
    const std::uint8_t a[] = {1, 2, 3};
    std::vector<std::uint8_t> big(5000, 0xAB);
    ASSERT_TRUE(AppendFrame(stream, 3, 77, a, 3));
    ASSERT_TRUE(AppendFrame(stream, 0, 78, nullptr, 0)); // header only: an empty payload
    ASSERT_TRUE(AppendFrame(stream, 1000, 79, big.data(), static_cast<std::int32_t>(big.size())));
    // Header layout: target, message id, total length, little-endian.
    const std::uint8_t header[] = {3, 0, 0, 0, 77, 0, 0, 0, 15, 0, 0, 0};
    ASSERT_EQ(std::memcmp(stream.data(), header, sizeof(header)), 0);

    // The stream is 15 + 12 + 5012 = 5039 bytes. Steps of 1 and 7 split the 12-byte headers, and
    // 4096 cuts the large payload; the result must be the same each time.
    for (const std::size_t step : {stream.size(), std::size_t{1}, std::size_t{7}, std::size_t{4096}})
    {
        SCOPED_TRACE(step);
        kxFrameBuffer buffer;
        const auto taken = Feed(buffer, stream, step);
        ASSERT_EQ(taken.size(), 3u);
        EXPECT_EQ(taken[0].target, 3);
        EXPECT_EQ(taken[0].messageId, 77);
        EXPECT_EQ(taken[0].payload, std::vector<std::uint8_t>(a, a + 3));
        EXPECT_EQ(taken[1].messageId, 78);
        EXPECT_TRUE(taken[1].payload.empty());
        EXPECT_EQ(taken[2].target, 1000);
        EXPECT_EQ(taken[2].payload, big);
        EXPECT_EQ(buffer.Count(), 0);
    }
}

TEST(NetFrame, LargestFrameFillsTheBufferExactly)
{
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> payload(kMaxFramePayload, 7);
    ASSERT_TRUE(AppendFrame(stream, 5, 1, payload.data(), kMaxFramePayload));
    // The refused calls must leave the stream untouched, which the size check after them confirms.
    // A null payload is accepted only with size 0.
    EXPECT_FALSE(AppendFrame(stream, 5, 1, payload.data(), kMaxFramePayload + 1));
    EXPECT_FALSE(AppendFrame(stream, 5, 1, nullptr, 4));
    EXPECT_FALSE(AppendFrame(stream, 5, 1, payload.data(), -1));
    ASSERT_EQ(stream.size(), static_cast<std::size_t>(kFrameBufferSize));
    kxFrameBuffer buffer;
    const auto taken = Feed(buffer, stream, 1000);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].payload.size(), static_cast<std::size_t>(kMaxFramePayload));
}

// A length field no sender produces cannot be skipped over: the stream is lost and Next says so.
TEST(NetFrame, ImpossibleLengthsAreRefused)
{
    // The length counts the 12-byte header, so 0, 11 and -12 are too small; the other two exceed
    // what the buffer can hold.
    for (const std::int32_t length : {0, 11, -12, kFrameBufferSize + 1, 0x7FFFFFFF})
    {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> stream;
        AppendFrame(stream, 3, 9, "ok", 2);
        std::vector<std::uint8_t> bad(12, 0);
        // The length is the third 32-bit field, at offset 8; target and message id stay zero.
        std::memcpy(bad.data() + 8, &length, 4);
        stream.insert(stream.end(), bad.begin(), bad.end());
        kxFrameBuffer buffer;
        kxFrameBuffer::Result last;
        const auto taken = Feed(buffer, stream, stream.size(), &last);
        EXPECT_EQ(taken.size(), 1u); // the good frame before it is still delivered
        EXPECT_EQ(last, kxFrameBuffer::Result::BadLength);
        EXPECT_EQ(buffer.PendingLength(), length);
    }
}

} // namespace
