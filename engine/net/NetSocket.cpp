#include "engine/net/NetSocket.h"

#include <climits>

#include "engine/core/WideString.h"

namespace net = platform::net;

std::uint32_t ResolveHost(const std::u16string& host)
{
    const std::string narrow = WideToAnsi(host);
    const std::uint32_t quad = net::InetAddr(narrow.c_str());
    if (quad != net::kAddressNone)
    {
        return quad;
    }
    std::uint32_t found = 0;
    return net::LookUpHost(narrow.c_str(), &found) ? found : kNoAddress;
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
    if (net::Connect(s, address, port) != 0)
    {
        net::CloseSocket(s);
        return net::kInvalidSocket;
    }
    net::SetNonBlocking(s, true);
    net::SetNoDelay(s, true);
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
    net::SetReuseAddress(s, true);
    if (net::Bind(s, address, port) != 0 || net::Listen(s, INT_MAX) != 0)
    {
        net::CloseSocket(s);
        return net::kInvalidSocket;
    }
    net::SetNoDelay(s, true);
    return s;
}

std::u16string AddressText(std::uint32_t address)
{
    const auto* octets = reinterpret_cast<const unsigned char*>(&address);
    return FormatWide("%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
}
