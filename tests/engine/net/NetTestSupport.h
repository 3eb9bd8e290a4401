#pragma once
// Helpers for the loopback tests of the transport and the game-service client.
#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <poll.h>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <vector>

#include "engine/core/Log.h"
#include "platform/core/Clock.h"
#include "platform/net/Socket.h"
#include "support/LogCapture.h"

namespace nettest
{

inline const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Calls `step` until `done` holds, half a minute at most: loopback is quick, but a loaded machine may
// take a while to hand the bytes over or to run the thread at the other end.
template <typename Step, typename Done>
bool PumpUntil(Step step, Done done, int limitMilliseconds = 30000)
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

// Whether a socket of the kind binds the port on every address now (as a host does), without reusing it.
inline bool Bindable(int port, platform::net::SocketKind kind)
{
    const platform::net::Socket s = platform::net::OpenSocket(kind);
    const bool bound =
        s != platform::net::kInvalidSocket && platform::net::Bind(s, platform::net::kAddressAny, port) == 0;
    platform::net::CloseSocket(s);
    return bound;
}

// A port on which nothing listens, for streams and datagrams alike. It lies below the system's range of
// ephemeral ports, so that no outgoing connection of another process takes it before the test binds it again
// (two test runs on one machine make many), and is picked at random, so that two runs seldom pick one port.
inline int UnusedPort()
{
    int ephemeral = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral;
    constexpr int kLowest = 10000;
    ephemeral = std::max(ephemeral, kLowest + 1000);
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(kLowest, ephemeral - 1);
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const int port = pick(random);
        if (Bindable(port, platform::net::SocketKind::Stream) &&
            Bindable(port, platform::net::SocketKind::Datagram))
        {
            return port;
        }
    }
    // Every pick taken: the system's own.
    const platform::net::Socket s = platform::net::OpenSocket(platform::net::SocketKind::Stream);
    platform::net::Bind(s, kLoopback, 0);
    const int port = platform::net::LocalPort(s);
    platform::net::CloseSocket(s);
    return port;
}

// This process's socket of the type (SOCK_STREAM, SOCK_DGRAM) bound to the local port, or -1.
inline int SocketOnLocalPort(int port, int type = SOCK_STREAM)
{
    for (int fd = 3; fd < 4096; ++fd)
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int fdType = 0;
        socklen_t typeLength = sizeof fdType;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port && getsockopt(fd, SOL_SOCKET, SO_TYPE, &fdType, &typeLength) == 0 &&
            fdType == type)
        {
            return fd;
        }
    }
    return -1;
}

// Raises this process's limit of open descriptors toward `wanted` (as far as the hard limit goes); whether
// it reaches it.
inline bool RaiseDescriptorLimit(rlim_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    {
        return false;
    }
    if (limit.rlim_cur < wanted)
    {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}

// A connection from the address `from` (127.0.0.2 is this machine too, but another address) that is begun
// and then left to itself: it never sends a byte. The host's system never queues it for the host.
inline platform::net::Socket MuteConnection(int port, std::uint32_t from)
{
    namespace net = platform::net;
    const net::Socket s = net::OpenSocket(net::SocketKind::Stream);
    net::SetNonBlocking(s, true);
    net::Bind(s, from, 0);
    net::Connect(s, kLoopback, port);
    return s;
}

// A connection from the address `from` that says one byte once it is through (loopback: at once, unless the
// listen queue is full; half a minute at most) and then nothing more: never a whole frame, so it never greets,
// yet the host's system queues it for the host.
inline platform::net::Socket StrangerConnection(int port, std::uint32_t from)
{
    namespace net = platform::net;
    const net::Socket s = MuteConnection(port, from);
    pollfd through{s, POLLOUT, 0};
    if (poll(&through, 1, 30000) == 1 && net::PollConnect(s) == net::ConnectProgress::Connected)
    {
        const char byte = 0;
        net::Send(s, &byte, 1);
    }
    return s;
}

// A connection that never greets and the address it comes from.
struct StrangerFrom
{
    std::uint32_t from;
    platform::net::Socket socket;
};

// Opens again, from the same address, every connection of the crowd that the host has closed (or that
// failed), as an attacker holding its connections open does; how many it opened.
inline int ReopenClosed(std::vector<StrangerFrom>& crowd, int port)
{
    namespace net = platform::net;
    int reopened = 0;
    for (StrangerFrom& m : crowd)
    {
        const net::ConnectProgress progress = net::PollConnect(m.socket);
        if (progress == net::ConnectProgress::Pending)
        {
            continue;
        }
        char byte = 0;
        const int got = progress == net::ConnectProgress::Connected ? net::Recv(m.socket, &byte, 1) : -1;
        if (got < 0 && progress == net::ConnectProgress::Connected && net::LastError() == net::SocketError::WouldBlock)
        {
            continue;
        }
        net::CloseSocket(m.socket);
        m.socket = StrangerConnection(port, m.from);
        ++reopened;
    }
    return reopened;
}

// Waits, far past any machine's pace, until bytes wait to be read on the socket; whether they do. Lets a test
// hand a frame over before the one Update that is to hear it.
inline bool BytesWait(int socket)
{
    for (int tries = 0; socket >= 0 && tries < 300000; ++tries)
    {
        std::uint8_t byte = 0;
        if (recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 1)
        {
            return true;
        }
        platform::SleepMilliseconds(1);
    }
    return false;
}

} // namespace nettest
