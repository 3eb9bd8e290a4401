#pragma once
// Helpers for the loopback tests of the transport and the game-service client.
#include <algorithm>
#include <arpa/inet.h>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "platform/core/Clock.h"
#include "platform/net/Socket.h"
#include "support/LogCapture.h"

namespace nettest
{

inline const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Calls `step` until `done` holds, a few seconds at most: loopback is quick, but a loaded machine may
// take a moment to hand the bytes over.
template <typename Step, typename Done>
bool PumpUntil(Step step, Done done, int limitMilliseconds = 5000)
{
    for (int i = 0; i < limitMilliseconds; ++i)
    {
        step();
        if (done())
        {
            return true;
        }
        platform::SleepMilliseconds(1);
    }
    return false;
}

// A few pumps when nothing is expected to happen.
template <typename Step>
void PumpFor(Step step, int count = 20)
{
    for (int i = 0; i < count; ++i)
    {
        step();
        platform::SleepMilliseconds(1);
    }
}

// Whether a captured log line contains the text.
inline bool Logged(const LogCapture& log, const std::u16string& part)
{
    return std::any_of(log.Lines().begin(), log.Lines().end(),
                       [&](const std::u16string& line) { return line.find(part) != std::u16string::npos; });
}

// A port on which nothing listens: bound, read back, released.
inline int UnusedPort()
{
    const platform::net::Socket s = platform::net::OpenSocket(platform::net::SocketKind::Stream);
    platform::net::Bind(s, kLoopback, 0);
    const int port = platform::net::LocalPort(s);
    platform::net::CloseSocket(s);
    return port;
}

} // namespace nettest
