#pragma once
// The two ends of the game transport over loopback, as the transport's tests build them: a host and players
// whose handlers record what reaches them, and a raw peer for the bytes a well-behaved client never sends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "engine/core/ByteOrder.h"
#include "engine/core/Entity.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"

namespace nettest
{

inline const kxTypeName kNetTestPing("kxNetTestPing");
inline const std::int32_t kPing = static_cast<std::int32_t>(kNetTestPing.id);

struct Received
{
    std::int32_t messageId;
    std::string payload;
    std::int32_t sender;
};

// Takes every message and keeps what it saw; the transport's records are copied field by field.
class Recorder : public kxEntity
{
    KX_DECLARE_TYPE(Recorder)

public:
    bool CanHandle(std::int32_t) const override { return true; }
    int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender) override
    {
        if (messageId == kxConnectMessage.Id())
        {
            auto* connect = static_cast<kxConnectMessagePayload*>(payload);
            connects.push_back(*connect);
            connect->accepted = acceptPeers;
        }
        else if (messageId == kxServerMessage.Id())
        {
            auto* server = static_cast<kxServerMessagePayload*>(payload);
            if (fillAnnouncement)
            {
                fillAnnouncement(*server);
            }
            announcements.push_back(*server);
        }
        received.push_back({messageId, std::string(static_cast<const char*>(payload), static_cast<std::size_t>(size)),
                            sender});
        if (onMessage)
        {
            onMessage(received.back());
        }
        return 1;
    }

    std::vector<Received> Of(std::int32_t messageId) const
    {
        std::vector<Received> out;
        for (const auto& r : received)
        {
            if (r.messageId == messageId)
            {
                out.push_back(r);
            }
        }
        return out;
    }

    std::vector<Received> received;
    std::vector<kxConnectMessagePayload> connects;
    std::vector<kxServerMessagePayload> announcements;
    bool acceptPeers = true;
    std::function<void(kxServerMessagePayload&)> fillAnnouncement;
    std::function<void(const Received&)> onMessage;
};

// Members in this order so that the server, stopping, can still report to its node and handler.
struct Host
{
    explicit Host(bool announce = false)
    {
        node.AttachServer(&server);
        node.defaultHandler = &handler;
        started = server.Start(u"127.0.0.1", 0, announce);
    }
    void Update() { server.Update(0.01f); }

    Recorder handler;
    kxServerNode node;
    kxNetServer server;
    bool started = false;
};

struct Player
{
    Player()
    {
        node.AttachClient(&client);
        node.defaultHandler = &handler;
    }
    void Update() { client.Update(0.01f, true); }

    Recorder handler;
    kxClientNode node;
    kxNetClient client;
};

// Connects the player and runs both ends until the host has heard of it; whether it did.
inline bool JoinHost(Host& host, Player& player)
{
    if (!player.client.Connect(u"127.0.0.1", host.server.Port()))
    {
        return false;
    }
    const auto both = [&] {
        host.Update();
        player.Update();
    };
    return PumpUntil(both, [&] { return !host.handler.connects.empty(); });
}

inline std::vector<std::uint8_t> Frame(std::int32_t target, std::int32_t messageId, const std::string& payload)
{
    std::vector<std::uint8_t> bytes;
    AppendFrame(bytes, target, messageId, payload.data(), static_cast<std::int32_t>(payload.size()));
    return bytes;
}

// A peer that speaks raw bytes, for the things a well-behaved client never sends.
struct RawPeer
{
    explicit RawPeer(int port)
    {
        socket = platform::net::OpenSocket(platform::net::SocketKind::Stream);
        connected = platform::net::Connect(socket, kLoopback, port) == 0;
        platform::net::SetNonBlocking(socket, true);
    }
    ~RawPeer() { Close(); }
    void Write(const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_EQ(platform::net::Send(socket, bytes.data(), static_cast<int>(bytes.size())),
                  static_cast<int>(bytes.size()));
    }
    void Close()
    {
        if (socket != platform::net::kInvalidSocket)
        {
            platform::net::CloseSocket(socket);
            socket = platform::net::kInvalidSocket;
        }
    }
    platform::net::Socket socket;
    bool connected = false;
};

// A player's machine that greets and then stops: it neither reads nor speaks until it reads to the end. Its
// receive buffer is small (4 KB), so what the host sends it soon fills the connection.
struct StoppedReader
{
    explicit StoppedReader(int port)
    {
        namespace net = platform::net;
        socket = net::OpenSocket(net::SocketKind::Stream);
        const int small = 4096;
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        connected = net::Connect(socket, kLoopback, port) == 0;
        net::SetNonBlocking(socket, true);
        const std::vector<std::uint8_t> greeting = Frame(kServerTarget, kKeepAliveMessage, "");
        net::Send(socket, greeting.data(), static_cast<int>(greeting.size()));
    }
    ~StoppedReader() { platform::net::CloseSocket(socket); }
    StoppedReader(const StoppedReader&) = delete;
    StoppedReader& operator=(const StoppedReader&) = delete;

    int LocalPort() const { return platform::net::LocalPort(socket); }

    // Reads everything the host sent, the host updated between reads, until the stream ends (or half a minute
    // of the machine's time for loopback to hand it over); whether its last frame was the host's word that it
    // dropped this machine.
    bool ReadToTheEndToldDropped(const std::function<void()>& hostUpdate)
    {
        namespace net = platform::net;
        std::vector<std::uint8_t> stream;
        bool open = true;
        PumpUntil(
            [&] {
                hostUpdate();
                std::uint8_t chunk[8192];
                int got = 0;
                while ((got = net::Recv(socket, chunk, sizeof chunk)) > 0)
                {
                    stream.insert(stream.end(), chunk, chunk + got);
                }
                open = got < 0 && net::LastError() == net::SocketError::WouldBlock;
            },
            [&] { return !open; });
        std::size_t last = stream.size();
        for (std::size_t at = 0; at + kFrameHeaderSize <= stream.size();)
        {
            last = at;
            at += static_cast<std::size_t>(std::max(LoadLE32(stream.data() + at + 8), kFrameHeaderSize));
        }
        return !open && last + kFrameHeaderSize == stream.size() && LoadLE32(stream.data() + last) == kDroppedTarget &&
               LoadLE32(stream.data() + last + 4) == kDroppedMessageId;
    }

    platform::net::Socket socket;
    bool connected = false;
};

// The id of the server's active peer whose connection comes from that port of this machine, or 0.
inline std::int32_t ActivePeerFrom(const kxNetServer& server, int remotePort)
{
    for (const auto& peer : server.Peers())
    {
        if (peer->active && !peer->removed && peer->remotePort == remotePort)
        {
            return peer->peerId;
        }
    }
    return 0;
}

// How the host comes to drop a stopped reader.
enum class DropFor
{
    // Frames queued for it faster than it reads: its backlog passes the limit.
    Backlog,
    // Its connection full, then the host's time runs past its limit for a silent player with nothing more
    // queued than the limit allows.
    Silence,
};

// Runs the host (`update` with a frame time; it pumps `server`) until the server drops the reader with `peerId` as
// `why` has it, and then for four seconds more while the reader stays stopped; whether it dropped it. The bytes
// go to the reader alone.
inline bool DriveToDrop(kxNetServer& server, std::int32_t peerId, DropFor why, const std::function<void(float)>& update)
{
    const auto reader = [&] { return server.FindPeer(peerId); };
    const auto dropped = [&] { return reader() == nullptr || !reader()->active; };
    const std::vector<std::uint8_t> payload(why == DropFor::Backlog ? 2000 : 500, 0x5A);
    for (int frames = 0; frames < 10000 && !dropped(); ++frames)
    {
        server.Send(kClientTarget, kPing, payload.data(), static_cast<std::int32_t>(payload.size()), peerId);
        update(0.0f);
        if (why == DropFor::Silence && !dropped() && !reader()->reliable.empty())
        {
            // Full: what is left waits, and the host's time runs on.
            for (int second = 0; second < 30 && !dropped(); ++second)
            {
                update(1.0f);
            }
        }
    }
    if (!dropped())
    {
        return false;
    }
    for (int second = 0; second < 4; ++second)
    {
        update(1.0f);
    }
    return true;
}

} // namespace nettest
