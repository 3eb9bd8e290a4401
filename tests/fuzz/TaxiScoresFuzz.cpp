// Bytes from the score service reach the single-player taxi score screen as the service client hands them
// over: taken off the reply buffer in receive-sized pieces, each reply to the screen's OnServiceReply. The
// online list never outgrows its cap.
#include <cstdint>
#include <cstdlib>

#include "ServiceReplies.h"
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
    FeedServiceReplies(data, size, step, [](const std::u16string& word, const std::vector<std::uint8_t>& reply) {
        screen->OnServiceReply(word, reply.data(), static_cast<std::int32_t>(reply.size()));
    });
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
