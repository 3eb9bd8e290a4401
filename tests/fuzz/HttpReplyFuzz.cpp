// Feeds bytes from the game service into the reply buffer in receive-sized pieces and takes the replies
// off as the client does; also checks that the dollar escape reads back exactly what it wrote.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ServiceReplies.h"
#include "engine/net/GameServiceClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
    {
        return 0;
    }
    const std::size_t step = static_cast<std::size_t>(data[0]) * 97 + 1;
    data += 1;
    size -= 1;
    FeedServiceReplies(data, size, step, [](const std::u16string& word, const std::vector<std::uint8_t>& reply) {
        if (reply.size() > kMaxUnescapedBytes || word.find(u' ') != std::u16string::npos ||
            word.find(u'>') != std::u16string::npos)
        {
            std::abort();
        }
    });

    const std::u16string escaped = DollarEscape(data, size);
    if (escaped.size() > kMaxEscapedText)
    {
        std::abort();
    }
    std::string narrow(escaped.begin(), escaped.end());
    const std::vector<std::uint8_t> back = DollarUnescape(narrow.data(), narrow.size());
    if (back.size() > size || (back.size() > 0 && std::memcmp(back.data(), data, back.size()) != 0) ||
        (size <= 341 && back.size() != size))
    {
        std::abort();
    }
    return 0;
}
