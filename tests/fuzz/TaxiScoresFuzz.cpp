// Bytes from the score service reach the single-player taxi score screen as the service client hands them
// over: taken off the reply buffer in receive-sized pieces, each reply to the screen's OnServiceReply. The
// online list never outgrows its cap.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/net/GameServiceClient.h"
#include "game/taxi/TaxiHighScores.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
    {
        return 0;
    }
    const std::size_t step = static_cast<std::size_t>(data[0]) * 53 + 1;
    data += 1;
    size -= 1;
    static kxTaxiHighScores* screen = new kxTaxiHighScores();
    screen->onlineScores.clear();
    screen->scoresRequested = 0;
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
            screen->OnServiceReply(word, reply.data(), static_cast<std::int32_t>(reply.size()));
        }
        if (result == kxServiceReplyBuffer::Result::Full)
        {
            buffer.Clear();
        }
    }
    if (screen->onlineScores.size() > kxTaxiHighScores::kMaxOnlineScores)
    {
        std::abort();
    }
    for (const kxOnlineScore& entry : screen->onlineScores)
    {
        if (entry.name.size() > kMaxUnescapedBytes)
        {
            std::abort();
        }
    }
    return 0;
}
