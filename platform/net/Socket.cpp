/*
 * Thin IPv4 layer over the Linux socket calls, turning their results into the -1, false or enum
 * answers its callers expect. Addresses pass through in network byte order, while ports are
 * swapped on the way in by MakeAddress and on the way out by ReadAddress. No state is kept here
 * beyond the kernel's own and errno, so LastError must be asked straight after the failed call. A
 * non-blocking connection starts with OpenSocket, SetNonBlocking and Connect, then PollConnect is
 * asked until it stops answering Pending.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform::net
{
namespace
{

// The address is stored as it comes because it is already in network order; only the port is
// swapped. Port 80 (0x0050) ends up in memory as the bytes 00 50.
sockaddr_in MakeAddress(std::uint32_t address, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

// Either output may be null, which is what lets Accept and RecvFrom offer theirs as optional.
void ReadAddress(const sockaddr_in& a, std::uint32_t* address, int* port)
{
    if (address != nullptr)
    {
        *address = a.sin_addr.s_addr;
    }
    if (port != nullptr)
    {
        *port = ntohs(a.sin_port);
    }
}

int SetIntOption(Socket socket, int level, int name, bool on)
{
    const int value = on ? 1 : 0;
    return setsockopt(socket, level, name, &value, sizeof(value)) == 0 ? 0 : kSocketError;
}

} // namespace

bool Startup()
{
    return true;
}

Socket OpenSocket(SocketKind kind)
{
    const int type = kind == SocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM;
    // SOCK_CLOEXEC keeps the descriptor from leaking into a program started with exec, which would
    // otherwise hold the connection or port open after CloseSocket here.
    const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return s < 0 ? kInvalidSocket : s;
}

// An interrupted close is not repeated: Linux has released the descriptor by then, and a second
// close could hit a new socket that was given the same number.
int CloseSocket(Socket socket)
{
    return close(socket) == 0 ? 0 : kSocketError;
}

// Ends one or both directions but keeps the descriptor, so CloseSocket is still needed afterwards.
int Shutdown(Socket socket, ShutdownHow how)
{
    const int h = how == ShutdownHow::Receive ? SHUT_RD : how == ShutdownHow::Send ? SHUT_WR : SHUT_RDWR;
    return shutdown(socket, h) == 0 ? 0 : kSocketError;
}

int Bind(Socket socket, std::uint32_t address, int port)
{
    const sockaddr_in a = MakeAddress(address, port);
    return bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0 ? 0 : kSocketError;
}

int Listen(Socket socket, int backlog)
{
    return listen(socket, backlog) == 0 ? 0 : kSocketError;
}

Socket Accept(Socket socket, std::uint32_t* peerAddress, int* peerPort, bool nonBlocking)
{
    sockaddr_in a{};
    socklen_t size = sizeof(a);
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so without
    // `nonBlocking` it blocks even when the listener does not.
    const int s =
        accept4(socket, reinterpret_cast<sockaddr*>(&a), &size, SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
    if (s < 0)
    {
        return kInvalidSocket;
    }
    ReadAddress(a, peerAddress, peerPort);
    return s;
}

int Connect(Socket socket, std::uint32_t address, int port)
{
    const sockaddr_in a = MakeAddress(address, port);
    int r;
    do
    {
        r = connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
    } while (r < 0 && errno == EINTR);
    return r == 0 ? 0 : kSocketError;
}

ConnectProgress PollConnect(Socket socket)
{
    pollfd p{};
    p.fd = socket;
    p.events = POLLOUT;
    int r;
    do
    {
        // A timeout of 0 makes poll report the present state and return at once.
        r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
    {
        return ConnectProgress::Failed;
    }
    // POLLERR and POLLHUP arrive without being asked for. They count as an outcome too, since a
    // refused connect would otherwise stay Pending.
    if (r == 0 || (p.revents & (POLLOUT | POLLERR | POLLHUP)) == 0)
    {
        return ConnectProgress::Pending;
    }
    // Writability alone does not mean success: a failed connect also wakes poll, and its reason is
    // held in SO_ERROR. That reason lands in `error`, not in errno.
    int error = 0;
    socklen_t size = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
    {
        return ConnectProgress::Failed;
    }
    // Reading the error clears it: a refused connect polled again shows no error, only the hang-up. Only a
    // socket with a peer is through.
    sockaddr_in peer{};
    socklen_t peerSize = sizeof(peer);
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
    {
        return ConnectProgress::Failed;
    }
    return ConnectProgress::Connected;
}

bool PollReadable(const Socket* sockets, bool* readable, int count)
{
    // A negative count becomes an empty list: poll then has nothing to look at, neither loop runs,
    // and the answer is true with `readable` untouched.
    std::vector<pollfd> polled(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        polled[static_cast<std::size_t>(i)].fd = sockets[i];
        polled[static_cast<std::size_t>(i)].events = POLLIN;
    }
    int r;
    do
    {
        r = poll(polled.data(), polled.size(), 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
    {
        return false;
    }
    // Runs even when poll found nothing, so old values in `readable` are overwritten with false.
    // An entry of kInvalidSocket also gives false, because poll skips negative descriptors.
    for (int i = 0; i < count; ++i)
    {
        readable[i] = (polled[static_cast<std::size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
    return true;
}

// May take fewer bytes than `length` on a non-blocking stream socket; the caller keeps the rest
// and sends it later.
int Send(Socket socket, const void* data, int length)
{
    const ssize_t r = send(socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    return r < 0 ? kSocketError : static_cast<int>(r);
}

int UnacknowledgedBytes(Socket socket)
{
    // SIOCOUTQ (TIOCOUTQ) on a TCP socket: the bytes between the last acknowledged and the last written.
    int bytes = 0;
    return ioctl(socket, TIOCOUTQ, &bytes) == 0 ? bytes : kSocketError;
}

// The kernel's count runs over the connection's whole life, so recent loss shows as the difference
// between two readings.
int TimesSentAgain(Socket socket)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    return getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? static_cast<int>(info.tcpi_total_retrans)
                                                                          : kSocketError;
}

// On a stream socket 0 means the peer has ended its sending side, while "nothing yet" on a
// non-blocking one is -1 with WouldBlock.
int Recv(Socket socket, void* buffer, int length)
{
    const ssize_t r = recv(socket, buffer, static_cast<std::size_t>(length), 0);
    return r < 0 ? kSocketError : static_cast<int>(r);
}

int Peek(Socket socket, void* buffer, int length)
{
    const ssize_t r = recv(socket, buffer, static_cast<std::size_t>(length), MSG_PEEK | MSG_DONTWAIT);
    return r < 0 ? kSocketError : static_cast<int>(r);
}

int SendTo(Socket socket, const void* data, int length, std::uint32_t address, int port)
{
    const sockaddr_in a = MakeAddress(address, port);
    const ssize_t r = sendto(socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&a), sizeof(a));
    return r < 0 ? kSocketError : static_cast<int>(r);
}

// One call takes one datagram: if it is longer than `length`, the excess is dropped and the next
// call starts at the next datagram.
int RecvFrom(Socket socket, void* buffer, int length, std::uint32_t* fromAddress, int* fromPort)
{
    sockaddr_in a{};
    socklen_t size = sizeof(a);
    const ssize_t r =
        recvfrom(socket, buffer, static_cast<std::size_t>(length), 0, reinterpret_cast<sockaddr*>(&a), &size);
    if (r < 0)
    {
        return kSocketError;
    }
    ReadAddress(a, fromAddress, fromPort);
    return static_cast<int>(r);
}

int SetNonBlocking(Socket socket, bool on)
{
    // The current flags are read first because F_SETFL replaces the whole set; only O_NONBLOCK may
    // change.
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
    {
        return kSocketError;
    }
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(socket, F_SETFL, wanted) == 0 ? 0 : kSocketError;
}

int SetNoDelay(Socket socket, bool on)
{
    return SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, on);
}

int SetLinger(Socket socket, bool on, int seconds)
{
    const linger value{on ? 1 : 0, seconds};
    return setsockopt(socket, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : kSocketError;
}

int SetAcceptOnFirstBytes(Socket socket, int seconds)
{
    return setsockopt(socket, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) == 0 ? 0 : kSocketError;
}

// Without this option Linux refuses a datagram sent to a broadcast address.
int SetBroadcast(Socket socket, bool on)
{
    return SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, on);
}

// Has to be set before Bind to have an effect on it, for instance when a server restarts while old
// connections on its port are still in TIME_WAIT.
int SetReuseAddress(Socket socket, bool on)
{
    return SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR, on);
}

int SetReceiveBufferSize(Socket socket, int bytes)
{
    // The system cuts the size to its maximum; a privileged process may go past it.
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof(bytes)) == 0)
    {
        return 0;
    }
    return setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) == 0 ? 0 : kSocketError;
}

int LocalPort(Socket socket)
{
    sockaddr_in a{};
    socklen_t size = sizeof(a);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size) != 0 || a.sin_family != AF_INET)
    {
        return -1;
    }
    return ntohs(a.sin_port);
}

bool LocalAddress(Socket socket, std::uint32_t* address, int* port)
{
    sockaddr_in a{};
    socklen_t size = sizeof(a);
    // getsockname succeeds on an unbound socket as well and reports port 0, so the port is what
    // tells bound from unbound.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size) != 0 || a.sin_family != AF_INET ||
        a.sin_port == 0)
    {
        return false;
    }
    ReadAddress(a, address, port);
    return true;
}

// Successful calls do not reset errno, so the answer means something only after a failure.
// SetReceiveBufferSize, for one, can return 0 with errno still set by its refused first attempt.
SocketError LastError()
{
    const int e = errno;
    if (e == 0)
    {
        return SocketError::None;
    }
    // An interrupted call is retried on the next frame, like one that would block.
    if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR || e == EINPROGRESS)
    {
        return SocketError::WouldBlock;
    }
    return SocketError::Other;
}

std::uint32_t InetAddr(const char* text)
{
    if (text == nullptr)
    {
        return kAddressNone;
    }
    in_addr a{};
    // inet_aton takes the same shortened and hexadecimal forms as WinSock's inet_addr.
    if (inet_aton(text, &a) == 0)
    {
        return kAddressNone;
    }
    return a.s_addr;
}

// `address` is required, and is written only when the result is true.
bool LookUpHost(const char* name, std::uint32_t* address)
{
    if (name == nullptr || *name == '\0')
    {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // getaddrinfo returns its own error codes, so LastError is no guide to why a lookup failed.
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
    {
        return false;
    }
    bool ok = false;
    for (const addrinfo* i = found; i != nullptr; i = i->ai_next)
    {
        if (i->ai_family == AF_INET && i->ai_addrlen >= sizeof(sockaddr_in))
        {
            sockaddr_in a{};
            // Copied out rather than read through a cast pointer, as ai_addr is declared as a
            // generic sockaddr.
            std::memcpy(&a, i->ai_addr, sizeof(a));
            *address = a.sin_addr.s_addr;
            ok = true;
            // Leaves the loop instead of returning, so that the list is still freed below.
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}

} // namespace platform::net
