/*
 * Turns host text into IPv4 addresses and opens, connects and closes the sockets the transport's
 * ends run on. A lookup settles a dotted quad in its constructor and hands other names to a
 * detached thread, which leaves its answer in a shared, locked record that Poll reads. Sockets
 * come back non-blocking with their options already set, or as kInvalidSocket with nothing left
 * open.
 */
#include "engine/net/NetSocket.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/WideString.h"

namespace net = platform::net;

std::uint32_t NumericAddress(const std::u16string& host)
{
    return host.empty() ? kNoAddress : net::InetAddr(WideToAnsi(host).c_str());
}

struct kxHostLookup::Shared
{
    std::mutex mutex;
    State state = State::Pending;
    std::uint32_t address = 0;
};

namespace
{
std::atomic<int> runningLookups{0};
} // namespace

// Poll tells the outcomes apart by what is set here: a numeric address means found, and no shared
// record means failed, as for an empty name or a refused lookup.
kxHostLookup::kxHostLookup(const std::u16string& name) : host(name), numeric(NumericAddress(name))
{
    if (numeric != kNoAddress || host.empty())
    {
        return;
    }
    // The count is raised before it is tested, so two callers cannot both take the last place.
    // With kMaxRunning at 4, a fifth caller gets 4 back, is refused and returns its place.
    if (runningLookups.fetch_add(1) >= kMaxRunning)
    {
        runningLookups.fetch_sub(1);
        LogWarning(gLog, "kxHostLookup: %d lookups are running; %s is not looked up", kMaxRunning, host.c_str());
        return;
    }
    shared = std::make_shared<Shared>();
    // The thread keeps its own share of the answer: the asker may be long gone when the resolver replies.
    std::thread([state = shared, narrow = WideToAnsi(host)] {
        std::uint32_t found = 0;
        const bool ok = net::LookUpHost(narrow.c_str(), &found);
        {
            // Address and state change under one lock, so Poll cannot read Found with an address
            // not yet written.
            std::lock_guard<std::mutex> guard(state->mutex);
            state->address = found;
            state->state = ok ? State::Found : State::Failed;
        }
        runningLookups.fetch_sub(1);
    }).detach();
}

kxHostLookup::~kxHostLookup() = default;

kxHostLookup::State kxHostLookup::Poll(std::uint32_t& address) const
{
    if (numeric != kNoAddress)
    {
        address = numeric;
        return State::Found;
    }
    if (shared == nullptr)
    {
        return State::Failed;
    }
    std::lock_guard<std::mutex> guard(shared->mutex);
    if (shared->state == State::Found)
    {
        address = shared->address;
    }
    return shared->state;
}

bool CloseSocketGracefully(net::Socket socket)
{
    if (socket == net::kInvalidSocket)
    {
        return false;
    }
    if (net::Shutdown(socket, net::ShutdownHow::Send) != 0)
    {
        net::Shutdown(socket, net::ShutdownHow::Receive);
    }
    // The drain is bounded so that a peer that never stops sending cannot hold the caller here.
    thread_local char scratch[65536];
    // At most 64 reads of 65536 bytes, 4 MB in all. Unread data at the close can make TCP reset
    // the connection and lose what was sent last.
    for (int i = 0; i < 64; ++i)
    {
        if (net::Recv(socket, scratch, sizeof(scratch)) <= 0)
        {
            break;
        }
    }
    return net::CloseSocket(socket) == 0;
}

net::Socket ConnectTcp(std::uint32_t address, int port)
{
    const net::Socket s = net::OpenSocket(net::SocketKind::Stream);
    if (s == net::kInvalidSocket)
    {
        return net::kInvalidSocket;
    }
    net::SetNonBlocking(s, true);
    net::SetNoDelay(s, true);
    if (net::Connect(s, address, port) != 0 && net::LastError() != net::SocketError::WouldBlock)
    {
        net::CloseSocket(s);
        return net::kInvalidSocket;
    }
    return s;
}

net::Socket CreateServerSocket(const std::u16string& host, int port, net::SocketKind kind)
{
    std::uint32_t address = net::kAddressAny;
    if (!host.empty())
    {
        address = net::InetAddr(WideToAnsi(host).c_str());
        if (address == net::kAddressNone)
        {
            return net::kInvalidSocket;
        }
    }
    const net::Socket s = net::OpenSocket(kind);
    if (s == net::kInvalidSocket)
    {
        return net::kInvalidSocket;
    }
    net::SetNonBlocking(s, true);
    if (kind == net::SocketKind::Datagram)
    {
        net::SetBroadcast(s, true);
        return s;
    }
    // Must come before Bind, which is where the option takes effect.
    net::SetReuseAddress(s, true);
    if (net::Bind(s, address, port) != 0 || net::Listen(s, kListenBacklog) != 0)
    {
        net::CloseSocket(s);
        return net::kInvalidSocket;
    }
    net::SetNoDelay(s, true);
    return s;
}

std::u16string AddressText(std::uint32_t address)
{
    // Network order already has the first octet lowest in memory, so no byte swap is needed on any
    // machine.
    const auto* octets = reinterpret_cast<const unsigned char*>(&address);
    return FormatWide("%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
}
