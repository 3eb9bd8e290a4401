/*
 * Answers where the game transport and the game service are found from environment variables read
 * anew at each call, with SplitHostPort() checking the ports and the service's host.
 */
#include "game/frontend/NetworkSettings.h"

#include <cstdlib>

#include "engine/core/WideString.h"

namespace
{

std::u16string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? AnsiToWide(value) : std::u16string();
}

} // namespace

bool SplitHostPort(const std::u16string& text, int defaultPort, std::u16string& host, int& port)
{
    const std::size_t colon = text.find(u':');
    host = text.substr(0, colon);
    port = defaultPort;
    if (colon != std::u16string::npos)
    {
        const std::u16string digits = text.substr(colon + 1);
        // Five digits make at most 99999, so the sum below cannot overflow an int before the range
        // test refuses it.
        if (digits.empty() || digits.size() > 5)
        {
            return false;
        }
        port = 0;
        for (const char16_t c : digits)
        {
            if (c < u'0' || c > u'9')
            {
                return false;
            }
            port = port * 10 + (c - u'0');
        }
    }
    return !host.empty() && port > 0 && port <= 65535;
}

int GamePort()
{
    std::u16string host;
    int port = kDefaultGamePort;
    const std::u16string text = Environment("VR_GAME_PORT");
    // The placeholder host "x" sends a bare port through the same checks. A refused text can leave
    // its own number in `port`, as "70000" does, so the default is returned explicitly.
    return !text.empty() && SplitHostPort(u"x:" + text, kDefaultGamePort, host, port) ? port : kDefaultGamePort;
}

std::u16string BroadcastAddress()
{
    return Environment("VR_BROADCAST_ADDRESS");
}

std::u16string GameServiceHost()
{
    std::u16string host;
    int port = 0;
    return SplitHostPort(Environment("VR_GAME_SERVICE"), kDefaultServicePort, host, port) ? host : std::u16string();
}

int GameServicePort()
{
    std::u16string host;
    int port = kDefaultServicePort;
    return SplitHostPort(Environment("VR_GAME_SERVICE"), kDefaultServicePort, host, port) ? port : kDefaultServicePort;
}
