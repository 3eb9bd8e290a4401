#pragma once
// Berkeley sockets shaped after WinSock 1.1, the interface the game transport was written against.
// Addresses are IPv4 in network byte order (as in_addr holds them); ports are plain host-order numbers.
// Calls return -1 on failure; LastError() then tells a socket that would block from a real error.
#include <cstdint>

namespace platform::net
{

using Socket = int;
constexpr Socket kInvalidSocket = -1;
constexpr int kSocketError = -1;

// inet_addr's failure value, which is also the address 255.255.255.255.
constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;
constexpr std::uint32_t kAddressAny = 0;

enum class SocketKind
{
    Stream,
    Datagram,
};

enum class ShutdownHow
{
    Receive,
    Send,
    Both,
};

enum class SocketError
{
    None,
    WouldBlock, // non-blocking socket with nothing to do yet (WSAEWOULDBLOCK)
    Other,
};

// The WinSock start-up call: nothing to initialise here, but callers keep making it.
bool Startup();

Socket OpenSocket(SocketKind kind);
int CloseSocket(Socket socket);
int Shutdown(Socket socket, ShutdownHow how);

int Bind(Socket socket, std::uint32_t address, int port);
int Listen(Socket socket, int backlog);
// The peer's address and port go to the optional outputs. `nonBlocking` makes the new socket so at once,
// without a call of its own.
Socket Accept(Socket socket, std::uint32_t* peerAddress = nullptr, int* peerPort = nullptr, bool nonBlocking = false);
// Blocking unless the socket was made non-blocking; then a connect that has begun fails with WouldBlock.
int Connect(Socket socket, std::uint32_t address, int port);

enum class ConnectProgress
{
    Pending,
    Connected,
    Failed,
};
// How a non-blocking connect has gone so far; never waits. Asked again, it answers the same.
ConnectProgress PollConnect(Socket socket);
// Which of the sockets have something to read (bytes, an end or an error), in one call that never waits:
// `readable[i]` for `sockets[i]`. False when the call failed (nothing is known then).
bool PollReadable(const Socket* sockets, bool* readable, int count);

// Bytes sent on a stream socket that the other end's system has not acknowledged yet (still to go, or gone
// and unanswered); -1 on failure.
int UnacknowledgedBytes(Socket socket);
// Segments of a stream socket that its system has sent again (not acknowledged in the time it gives the other
// end, as the round trip it measured sets that time); -1 on failure.
int TimesSentAgain(Socket socket);

// Never raises SIGPIPE: a vanished peer is reported as an error.
int Send(Socket socket, const void* data, int length);
int Recv(Socket socket, void* buffer, int length);
// Recv that leaves the bytes in the socket and never waits.
int Peek(Socket socket, void* buffer, int length);
int SendTo(Socket socket, const void* data, int length, std::uint32_t address, int port);
int RecvFrom(Socket socket, void* buffer, int length, std::uint32_t* fromAddress = nullptr, int* fromPort = nullptr);

int SetNonBlocking(Socket socket, bool on);
int SetNoDelay(Socket socket, bool on);
int SetBroadcast(Socket socket, bool on);
int SetReuseAddress(Socket socket, bool on);
// SO_LINGER: with `on` and 0 seconds, closing the socket resets the connection at once and keeps nothing of it.
int SetLinger(Socket socket, bool on, int seconds);
// A listening stream socket queues a connection for accepting only once bytes have come on it, or once the
// system has held it for about `seconds` without any. 0 queues every connection at once again.
int SetAcceptOnFirstBytes(Socket socket, int seconds);
// Asks for a receive buffer of this many bytes (the system may give less).
int SetReceiveBufferSize(Socket socket, int bytes);

// The port a socket is bound to (read back after binding port 0), or -1.
int LocalPort(Socket socket);
// The address and port a socket is bound to; false when it is bound to none.
bool LocalAddress(Socket socket, std::uint32_t* address, int* port);

// The error of the calling thread's last failed call.
SocketError LastError();

// Dotted-quad text (inet_addr's forms) to an address; kAddressNone when it is not one.
std::uint32_t InetAddr(const char* text);
// Name lookup for IPv4 only; the first address found. Blocks while the resolver works.
bool LookUpHost(const char* name, std::uint32_t* address);

} // namespace platform::net
