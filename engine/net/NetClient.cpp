#include "engine/net/NetClient.h"

#include <cstring>

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetSocket.h"

namespace net = platform::net;

namespace
{

// A host that never stops sending must not hold the frame loop: at most this many reads per Update.
constexpr int kMaxReceivesPerUpdate = 16;

} // namespace

kxNetClient::kxNetClient()
{
    net::Startup();
}

kxNetClient::~kxNetClient()
{
    if (node != nullptr && node->connection == this)
    {
        node->connection = nullptr;
    }
    if (socket != net::kInvalidSocket)
    {
        CloseSocketGracefully(socket);
    }
}

int kxNetClient::ListenForServers(int port)
{
    if (socket != net::kInvalidSocket)
    {
        CloseSocketGracefully(socket);
    }
    buffer.Clear();
    pending.clear();
    ++generation;
    discovering = true;
    socket = net::OpenSocket(net::SocketKind::Datagram);
    if (socket == net::kInvalidSocket)
    {
        return net::kSocketError;
    }
    net::SetNonBlocking(socket, true);
    return net::Bind(socket, net::kAddressAny, port);
}

bool kxNetClient::Connect(const std::u16string& host, int port)
{
    if (socket != net::kInvalidSocket)
    {
        CloseSocketGracefully(socket);
        socket = net::kInvalidSocket;
    }
    discovering = false;
    buffer.Clear();
    pending.clear();
    ++generation;
    const std::uint32_t address = ResolveHost(host);
    if (address == kNoAddress)
    {
        LogWarning(gLog, "kxNetClient: cannot resolve host %s", host.c_str());
        return false;
    }
    bytesThisSecond = 0;
    secondTimer = 0.0f;
    // The first Update greets the host.
    quiet = kKeepAliveSeconds;
    socket = ConnectTcp(address, port);
    return socket != net::kInvalidSocket;
}

bool kxNetClient::Disconnect()
{
    const bool closed = CloseSocketGracefully(socket);
    socket = net::kInvalidSocket;
    discovering = false;
    buffer.Clear();
    pending.clear();
    ++generation;
    return closed;
}

int kxNetClient::LocalPort() const
{
    return socket == net::kInvalidSocket ? -1 : net::LocalPort(socket);
}

void kxNetClient::Update(float dt, bool receive)
{
    if (!receive)
    {
        return;
    }
    if (discovering)
    {
        ReceiveAnnouncement();
        return;
    }
    if (socket != net::kInvalidSocket)
    {
        SendPending();
        quiet += dt;
        if (quiet >= kKeepAliveSeconds)
        {
            SendFrame(kServerTarget, kKeepAliveMessage, nullptr, 0);
        }
        ReceiveFrames();
    }
    secondTimer += dt;
    if (secondTimer > 1.0f)
    {
        bytesThisSecond = 0;
        secondTimer = 0.0f;
    }
}

void kxNetClient::ReceiveAnnouncement()
{
    // One byte more than an announcement, so that a longer datagram shows as such.
    std::uint8_t datagram[kAnnouncementSize + 1];
    std::uint32_t from = 0;
    const int received = net::RecvFrom(socket, datagram, sizeof(datagram), &from);
    if (received < 0)
    {
        return;
    }
    if (received != kAnnouncementSize)
    {
        static kxLogLimiter limiter;
        if (limiter.Allow(from))
        {
            LogNotice(gLog, "kxNetClient: ignored a datagram of %d bytes from %s", received,
                      AddressText(from).c_str());
        }
        return;
    }
    kxServerMessagePayload message = DecodeAnnouncement(datagram);
    message.address = AddressText(from);
    KX_RECORD_ID_NAME(kxServerMessage);
    if (node != nullptr)
    {
        node->Dispatch(1, kxServerMessage.Id(), &message, sizeof(message), 0);
    }
}

void kxNetClient::ReceiveFrames()
{
    // A handler that pumps the client again must not move the buffer under the frame being delivered.
    if (receiving)
    {
        return;
    }
    receiving = true;
    const std::uint32_t connection = generation;
    std::int32_t handled = 0;
    for (int reads = 0;; ++reads)
    {
        // Frames already held go first, as many as one Update takes.
        kxNetFrame f;
        kxFrameBuffer::Result result = kxFrameBuffer::Result::NeedMore;
        while (handled < kMaxFramesPerUpdate && (result = buffer.Next(f)) == kxFrameBuffer::Result::Frame)
        {
            ++handled;
            if (f.messageId == kKeepAliveMessage)
            {
                continue;
            }
            bytesThisSecond += f.size + kFrameHeaderSize;
            if (IsLocalOnlyMessage(f.messageId))
            {
                static kxLogLimiter limiter;
                if (limiter.Allow(static_cast<std::uint32_t>(f.target)))
                {
                    LogWarning(gLog, "kxNetClient: dropped a frame with a local-only message for target %d",
                               f.target);
                }
                continue;
            }
            if (node != nullptr)
            {
                node->Dispatch(f.target, f.messageId, const_cast<std::uint8_t*>(f.payload), f.size);
            }
            if (generation != connection)
            {
                receiving = false;
                return;
            }
        }
        if (result == kxFrameBuffer::Result::BadLength)
        {
            LogWarning(gLog, "kxNetClient: frame length %d from the host is impossible", buffer.PendingLength());
            CloseConnection("the stream cannot be resynchronised");
            break;
        }
        buffer.Compact();
        if (handled >= kMaxFramesPerUpdate || reads >= kMaxReceivesPerUpdate)
        {
            break;
        }
        buffer.MakeRoom();
        if (buffer.SpaceLeft() == 0)
        {
            break;
        }
        const int received = net::Recv(socket, buffer.Space(), buffer.SpaceLeft());
        if (received == 0)
        {
            CloseConnection("the host closed the connection");
            break;
        }
        if (received < 0)
        {
            if (net::LastError() != net::SocketError::WouldBlock)
            {
                CloseConnection("receive failed");
            }
            // Nothing held, nothing kept.
            buffer.Compact();
            break;
        }
        buffer.Commit(received);
    }
    receiving = false;
}

void kxNetClient::CloseConnection(const char* reason)
{
    LogNotice(gLog, "kxNetClient: closing the connection: %hs", reason);
    CloseSocketGracefully(socket);
    socket = net::kInvalidSocket;
    buffer.Clear();
    pending.clear();
    ++generation;
}

bool kxNetClient::SendPending()
{
    if (pending.empty())
    {
        return true;
    }
    const int sent = net::Send(socket, pending.data(), static_cast<int>(pending.size()));
    if (sent > 0)
    {
        pending.erase(pending.begin(), pending.begin() + sent);
    }
    return pending.empty();
}

int kxNetClient::SendFrame(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size)
{
    frame.clear();
    if (!AppendFrame(frame, target, messageId, payload, size))
    {
        LogWarning(gLog, "kxNetClient: refused to send a payload of %d bytes", size);
        return net::kSocketError;
    }
    if (socket == net::kInvalidSocket || discovering)
    {
        return net::kSocketError;
    }
    if (!SendPending())
    {
        return net::kSocketError;
    }
    const int sent = net::Send(socket, frame.data(), static_cast<int>(frame.size()));
    if (sent > 0)
    {
        quiet = 0.0f;
    }
    if (sent > 0 && static_cast<std::size_t>(sent) < frame.size())
    {
        pending.assign(frame.begin() + sent, frame.end());
    }
    return sent;
}
