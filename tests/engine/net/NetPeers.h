#pragma once
// The two ends of the game transport over loopback, as the transport's tests build them: a host and players
// whose handlers record what reaches them, and a raw peer for the bytes a well-behaved client never sends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NetTestSupport.h"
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

} // namespace nettest
