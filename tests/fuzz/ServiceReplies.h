#pragma once
// The game service's bytes as the client takes them in: fed into the reply buffer in receive-sized pieces,
// each whole reply handed on as its word and data; a buffer that fills without one is emptied, as the
// client gives the request up.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/net/GameServiceClient.h"

template <typename OnReply>
void FeedServiceReplies(const std::uint8_t* data, std::size_t size, std::size_t step, OnReply onReply)
{
    static kxServiceReplyBuffer buffer;
    buffer.Clear();
    std::u16string word;
    std::vector<std::uint8_t> reply;
    for (std::size_t fed = 0; fed < size;)
    {
        const std::size_t n = std::min({step, size - fed, static_cast<std::size_t>(buffer.SpaceLeft())});
        std::memcpy(buffer.Space(), data + fed, n);
        buffer.Commit(static_cast<std::int32_t>(n));
        fed += n;
        kxServiceReplyBuffer::Result result;
        while ((result = buffer.Next(word, reply)) == kxServiceReplyBuffer::Result::Reply)
        {
            onReply(word, reply);
        }
        if (result == kxServiceReplyBuffer::Result::Full)
        {
            buffer.Clear();
        }
    }
}
