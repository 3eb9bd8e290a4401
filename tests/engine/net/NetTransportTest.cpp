#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetPeers.h"
#include "NetTestSupport.h"
#include "support/HeldClock.h"
#include "engine/core/Entity.h"
#include "engine/core/WideString.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"

namespace net = platform::net;
using nettest::Frame;
using nettest::Host;
using nettest::kLoopback;
using nettest::kNetTestPing;
using nettest::kPing;
using nettest::Player;
using nettest::RawPeer;
using nettest::Received;
using nettest::Recorder;
using nettest::StrangerConnection;
using nettest::StrangerFrom;
using nettest::ReopenClosed;
using nettest::PumpFor;
using nettest::PumpUntil;

namespace
{

// An entity of the host that takes its own pings and nothing a peer sends it.
class Sealed final : public kxEntity
{
    KX_DECLARE_TYPE(Sealed)
    KX_DECLARE_HANDLERS(Sealed, kxEntity, kxOn<kNetTestPing, &Sealed::OnPing>)

public:
    void OnPing() {}
};

TEST(NetNode, IdsStartAtThreeAndTargetsRouteAsReserved)
{
    Recorder clientDefault;
    Recorder serverDefault;
    Recorder entity;
    kxClientNode client;
    kxServerNode server;
    EXPECT_EQ(client.NewId(), 3);
    EXPECT_EQ(server.NewId(), 3);
    client.defaultHandler = &clientDefault;
    server.defaultHandler = &serverDefault;
    server.Add(&entity);
    const std::int32_t id = entity.id;
    EXPECT_EQ(id, 4);

    char byte = 'x';
    client.Dispatch(0, kPing, &byte, 1); // the client has no server handler
    client.Dispatch(1, kPing, &byte, 1);
    server.Dispatch(1, kPing, &byte, 1, 9); // no entity is ever 1
    server.Dispatch(0, kPing, &byte, 1, 9);
    server.Dispatch(id, kPing, &byte, 1, 11);
    server.Dispatch(77, kPing, &byte, 1, 11);
    ASSERT_EQ(clientDefault.Of(kPing).size(), 1u);
    EXPECT_EQ(clientDefault.Of(kPing)[0].sender, kHostSender) << "a client's frames come from the host";
    ASSERT_EQ(serverDefault.Of(kPing).size(), 1u);
    EXPECT_EQ(serverDefault.Of(kPing)[0].sender, 9);
    ASSERT_EQ(entity.Of(kPing).size(), 1u);
    EXPECT_EQ(entity.Of(kPing)[0].sender, 11);
    server.Remove(&entity);
}

TEST(NetTransport, HostAndPlayersExchangeFrames)
{
    Host host;
    ASSERT_TRUE(host.started);
    Recorder hostEntity;
    host.node.Add(&hostEntity);
    ASSERT_EQ(hostEntity.id, 3);

    constexpr int kPlayers = 3;
    Player players[kPlayers];
    Recorder playerEntities[kPlayers];
    for (int i = 0; i < kPlayers; ++i)
    {
        ASSERT_TRUE(players[i].client.Connect(u"127.0.0.1", host.server.Port()));
        players[i].node.Add(&playerEntities[i]);
    }
    auto pumpAll = [&] {
        host.Update();
        for (auto& p : players)
        {
            p.Update();
        }
    };
    // One connection per Update, in the order the players connected; ids follow the entity's.
    ASSERT_TRUE(PumpUntil(pumpAll, [&] { return host.handler.connects.size() == kPlayers; }));
    std::int32_t peerIds[kPlayers];
    for (int i = 0; i < kPlayers; ++i)
    {
        peerIds[i] = host.handler.connects[i].peerId;
        EXPECT_EQ(peerIds[i], 4 + i);
        EXPECT_EQ(host.handler.connects[i].address, u"127.0.0.1");
        EXPECT_EQ(host.handler.Of(kxConnectMessage.Id())[i].sender, peerIds[i]);
    }
    EXPECT_EQ(host.server.ConnectionsAccepted(), kPlayers);

    for (int i = 0; i < kPlayers; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            const std::string text = "p" + std::to_string(i) + "-" + std::to_string(k);
            EXPECT_EQ(players[i].node.Send(3, kPing, text.data(), static_cast<std::int32_t>(text.size())),
                      static_cast<int>(text.size()) + 12);
        }
        players[i].node.Send(0, kPing, "hello", 5);
        players[i].node.Send(999, kPing, "nobody", 6); // unknown target: dropped
    }
    EXPECT_EQ(players[0].node.Send(3, kPing, "x", kMaxFramePayload + 1), -1); // would break the stream
    ASSERT_TRUE(PumpUntil(pumpAll, [&] { return hostEntity.Of(kPing).size() == 9; }));
    ASSERT_TRUE(PumpUntil(pumpAll, [&] { return host.handler.Of(kPing).size() == kPlayers; }));
    for (int i = 0; i < kPlayers; ++i)
    {
        // Stream order per player, and the sender is the connection's id whatever the frame says.
        std::vector<std::string> fromPlayer;
        for (const auto& r : hostEntity.Of(kPing))
        {
            if (r.payload[1] == '0' + i)
            {
                EXPECT_EQ(r.sender, peerIds[i]);
                fromPlayer.push_back(r.payload);
            }
        }
        const std::string prefix = "p" + std::to_string(i) + "-";
        EXPECT_EQ(fromPlayer, (std::vector<std::string>{prefix + "0", prefix + "1", prefix + "2"}));
    }

    host.node.Send(3, kPing, "all", 3, 0);
    host.node.Send(3, kPing, "one", 3, peerIds[1]);
    host.node.SendUnreliable(1, kPing, "default", 7, 0);
    host.node.Send(0, kPing, "server target", 13, 0); // a client has no server handler
    host.node.Send(3, kPing, "lost", 4, 999);         // no such peer
    ASSERT_TRUE(PumpUntil(pumpAll, [&] {
        return playerEntities[0].Of(kPing).size() == 1 && playerEntities[1].Of(kPing).size() == 2 &&
               playerEntities[2].Of(kPing).size() == 1 && players[2].handler.Of(kPing).size() == 1;
    }));
    PumpFor(pumpAll);
    for (int i = 0; i < kPlayers; ++i)
    {
        const auto got = playerEntities[i].Of(kPing);
        ASSERT_EQ(got.size(), i == 1 ? 2u : 1u);
        EXPECT_EQ(got[0].payload, "all");
        EXPECT_EQ(got[0].sender, kHostSender);
        ASSERT_EQ(players[i].handler.Of(kPing).size(), 1u);
        EXPECT_EQ(players[i].handler.Of(kPing)[0].payload, "default");
    }
    EXPECT_EQ(playerEntities[1].Of(kPing)[1].payload, "one");
    EXPECT_GT(host.server.BytesThisSecond(), 0);
    host.node.Remove(&hostEntity);
}

TEST(NetTransport, RefusedPeerStaysListedButInactive)
{
    Host host;
    host.handler.acceptPeers = false;
    Player player;
    Recorder hostEntity;
    host.node.Add(&hostEntity);
    Recorder playerEntity;
    player.node.Add(&playerEntity);
    ASSERT_TRUE(player.client.Connect(u"127.0.0.1", host.server.Port()));
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.server.Peers().size() == 1; }));
    EXPECT_FALSE(host.server.Peers()[0]->active);

    player.node.Send(hostEntity.id, kPing, "ignored", 7);
    host.node.Send(playerEntity.id, kPing, "nothing", 7, 0);
    PumpFor([&] {
        host.Update();
        player.Update();
    });
    EXPECT_TRUE(hostEntity.Of(kPing).empty());
    EXPECT_TRUE(playerEntity.Of(kPing).empty());
    EXPECT_EQ(host.server.Peers().size(), 1u);
    host.node.Remove(&hostEntity);
}

// Bytes a peer can send that must end its connection, and one it may not use to reach a handler.
TEST(NetTransport, LyingOrVanishingPeersAreDropped)
{
    auto header = [](std::int32_t length) {
        std::vector<std::uint8_t> bytes = Frame(0, kPing, "");
        std::memcpy(bytes.data() + 8, &length, 4);
        return bytes;
    };
    std::vector<std::uint8_t> midFrame = header(100);
    midFrame.resize(midFrame.size() + 10, 'z');
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool close;
        const char16_t* logged;
    } cases[] = {
        {"gone mid-frame", midFrame, true, u"closed its connection"},
        {"length below the header", header(5), false, u"frame length of 5"},
        {"length past the buffer", header(70000), false, u"frame length of 70000"},
        {"negative length", header(-1), false, u"frame length of -1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log(3);
        Host host;
        RawPeer peer(host.server.Port());
        ASSERT_TRUE(peer.connected);
        peer.Write(Frame(0, kKeepAliveMessage, ""));
        ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.handler.connects.size() == 1; }));
        const std::int32_t peerId = host.handler.connects[0].peerId;
        std::vector<std::uint8_t> bytes = Frame(0, kPing, "first");
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        peer.Write(bytes);
        if (c.close)
        {
            peer.Close();
        }
        const auto disconnectId = kxDisconnectMessage.Id();
        ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return !host.handler.Of(disconnectId).empty(); }));
        const auto disconnect = host.handler.Of(disconnectId)[0];
        EXPECT_EQ(disconnect.sender, peerId);
        ASSERT_EQ(disconnect.payload.size(), 4u);
        std::int32_t reported;
        std::memcpy(&reported, disconnect.payload.data(), 4);
        EXPECT_EQ(reported, peerId);
        EXPECT_TRUE(host.server.Peers().empty());
        ASSERT_EQ(host.handler.Of(kPing).size(), 1u);
        EXPECT_EQ(host.handler.Of(kPing)[0].payload, "first");
        EXPECT_TRUE(nettest::Logged(log, c.logged));
    }
}

TEST(NetTransport, LocalOnlyMessagesNeverComeOffTheNetwork)
{
    Host host;
    RawPeer peer(host.server.Port());
    peer.Write(Frame(0, kKeepAliveMessage, ""));
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.handler.connects.size() == 1; }));
    std::vector<std::uint8_t> bytes = Frame(0, kxConnectMessage.Id(), std::string(64, 'A'));
    const auto server = Frame(0, kxServerMessage.Id(), std::string(200, 'B'));
    const auto ping = Frame(0, kPing, "after");
    bytes.insert(bytes.end(), server.begin(), server.end());
    bytes.insert(bytes.end(), ping.begin(), ping.end());
    peer.Write(bytes);
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return !host.handler.Of(kPing).empty(); }));
    EXPECT_EQ(host.handler.connects.size(), 1u);
    EXPECT_TRUE(host.handler.announcements.empty());
    EXPECT_EQ(host.server.Peers().size(), 1u);
}

// A connect to a port nobody listens on is refused, and the player is told so: it is never taken for a
// connection that went through.
TEST(NetTransport, AConnectToAPortNobodyListensOnFailsAsRefused)
{
    const net::Socket closed = net::OpenSocket(net::SocketKind::Stream);
    ASSERT_EQ(net::Bind(closed, kLoopback, 0), 0);
    Player player;
    player.client.Connect(u"127.0.0.1", net::LocalPort(closed));
    ASSERT_TRUE(PumpUntil([&] { player.Update(); },
                          [&] {
                              const kxNetClient::State state = player.client.GetState();
                              return state == kxNetClient::State::Failed || state == kxNetClient::State::Connected;
                          }));
    PumpFor([&] { player.Update(); });
    EXPECT_EQ(player.client.GetState(), kxNetClient::State::Failed);
    EXPECT_STREQ(player.client.FailureReason(), "refused");
    EXPECT_FALSE(player.client.IsConnected());
    net::CloseSocket(closed);
}

TEST(NetTransport, HostVanishingMidFrameClosesThePlayer)
{
    const net::Socket listener = net::OpenSocket(net::SocketKind::Stream);
    net::Bind(listener, kLoopback, 0);
    net::Listen(listener, 1);
    Player player;
    Recorder entity;
    player.node.Add(&entity);
    ASSERT_TRUE(player.client.Connect(u"127.0.0.1", net::LocalPort(listener)));
    const net::Socket host = net::Accept(listener);
    std::vector<std::uint8_t> bytes = Frame(entity.id, kPing, "whole");
    const auto cut = Frame(entity.id, kPing, "never finished");
    bytes.insert(bytes.end(), cut.begin(), cut.begin() + 16);
    net::Send(host, bytes.data(), static_cast<int>(bytes.size()));
    net::CloseSocket(host);
    ASSERT_TRUE(PumpUntil([&] { player.Update(); }, [&] { return !player.client.IsConnected(); }));
    ASSERT_EQ(entity.Of(kPing).size(), 1u);
    EXPECT_EQ(entity.Of(kPing)[0].payload, "whole");
    EXPECT_EQ(player.node.Send(entity.id, kPing, "late", 4), -1);
    net::CloseSocket(listener);
}

// A handler may drop the very peer whose frame it is reading: the rest of that peer's bytes are never
// delivered and nothing reads a released buffer.
TEST(NetTransport, AHandlerMayDropItsSenderMidStream)
{
    Host host;
    Recorder hostEntity;
    host.node.Add(&hostEntity);
    hostEntity.onMessage = [&](const Received& r) {
        if (r.messageId == kPing && r.payload == "kick")
        {
            EXPECT_TRUE(host.server.DropPeer(r.sender));
            EXPECT_FALSE(host.server.DropPeer(r.sender));
        }
    };
    Player player;
    ASSERT_TRUE(player.client.Connect(u"127.0.0.1", host.server.Port()));
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.server.Peers().size() == 1; }));
    player.node.Send(hostEntity.id, kPing, "kick", 4);
    player.node.Send(hostEntity.id, kPing, "after", 5);
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.server.Peers().empty(); }));
    PumpFor([&] { host.Update(); });
    ASSERT_EQ(hostEntity.Of(kPing).size(), 1u);
    // DropPeer tells nobody; only the backlog and receive failures report a disconnect.
    EXPECT_TRUE(host.handler.Of(kxDisconnectMessage.Id()).empty());
    ASSERT_TRUE(PumpUntil([&] { player.Update(); }, [&] { return !player.client.IsConnected(); }));
    host.node.Remove(&hostEntity);
}

// A player sending faster than the host reads: a frame the socket takes only in part is finished before
// anything else goes out, so the host never sees a torn stream.
TEST(NetTransport, PlayerOutrunningTheHostNeverTearsAFrame)
{
    Host host;
    Recorder hostEntity;
    host.node.Add(&hostEntity);
    Player player;
    ASSERT_TRUE(player.client.Connect(u"127.0.0.1", host.server.Port()));
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.server.Peers().size() == 1; }));

    std::string payload(60000, ' ');
    auto send = [&](int sequence) {
        std::memset(payload.data(), 'a' + sequence % 26, payload.size());
        return player.node.Send(hostEntity.id, kPing, payload.data(), static_cast<std::int32_t>(payload.size()));
    };
    const int whole = static_cast<int>(payload.size()) + 12;
    int sent = 0;
    int result = whole;
    while (sent < 5000 && (result = send(sent)) == whole)
    {
        ++sent;
    }
    ASSERT_NE(result, whole) << "the socket never filled";
    if (result > 0)
    {
        ++sent; // cut: its rest leaves first once there is room
    }
    EXPECT_EQ(send(sent), -1); // nothing new while a cut frame waits
    ASSERT_TRUE(PumpUntil(
        [&] {
            host.Update();
            player.Update();
        },
        [&] { return hostEntity.Of(kPing).size() == static_cast<std::size_t>(sent); }));
    ASSERT_EQ(send(sent), whole);
    ++sent;
    ASSERT_TRUE(PumpUntil([&] { host.Update(); },
                          [&] { return hostEntity.Of(kPing).size() == static_cast<std::size_t>(sent); }));
    const auto got = hostEntity.Of(kPing);
    for (int i = 0; i < sent; ++i)
    {
        ASSERT_EQ(got[i].payload, std::string(payload.size(), static_cast<char>('a' + i % 26))) << i;
    }
    EXPECT_EQ(host.server.Peers().size(), 1u);
    host.node.Remove(&hostEntity);
}

// Reads whatever has arrived into `stream`; false once the connection is closed.
bool Drain(net::Socket socket, std::vector<std::uint8_t>& stream, int limit)
{
    std::uint8_t chunk[8192];
    while (limit > 0)
    {
        const int n = net::Recv(socket, chunk, std::min<int>(limit, sizeof(chunk)));
        if (n == 0 || (n < 0 && net::LastError() != net::SocketError::WouldBlock))
        {
            return false;
        }
        if (n < 0)
        {
            break;
        }
        stream.insert(stream.end(), chunk, chunk + n);
        limit -= n;
    }
    return true;
}

// A reader slower than the host: unreliable frames are lost under pressure, but what arrives is always
// whole frames, and a reliable backlog past its limit drops the peer with a report. The reader, still reading,
// learns it: the host's word that it dropped it is the last frame before the end of the stream.
TEST(NetTransport, SlowReaderGetsWholeFramesUntilItIsDropped)
{
    Host host;
    RawPeer peer(host.server.Port());
    // It greets as a player does, and then only reads; the backlog, not the quiet, is what drops it.
    host.server.limits.idleSeconds = 1000.0f;
    peer.Write(Frame(0, kKeepAliveMessage, ""));
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.server.Peers().size() == 1; }));
    const auto disconnectId = kxDisconnectMessage.Id();
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> payload(30000);
    std::int32_t sequence = 0;
    bool open = true;
    for (int update = 0; update < 3000 && host.handler.Of(disconnectId).empty(); ++update)
    {
        for (int k = 0; k < 8; ++k, ++sequence)
        {
            std::memset(payload.data(), sequence & 0xFF, payload.size());
            std::memcpy(payload.data(), &sequence, 4);
            host.node.SendUnreliable(5, kPing, payload.data(), static_cast<std::int32_t>(payload.size()), 0);
        }
        // Reliable traffic too, after a while, so the backlog rule gets its turn.
        if (update > 200)
        {
            host.node.Send(5, kPing, payload.data(), 2000, 0);
        }
        host.Update();
        open = Drain(peer.socket, stream, 20000) && open;
    }
    ASSERT_FALSE(host.handler.Of(disconnectId).empty());
    ASSERT_TRUE(PumpUntil(
        [&] {
            host.Update();
            open = Drain(peer.socket, stream, 1 << 20) && open;
        },
        [&] { return !open; }));

    kxFrameBuffer buffer;
    std::size_t at = 0;
    int frames = 0;
    bool told = false;
    while (at < stream.size())
    {
        buffer.MakeRoom();
        const auto n = std::min<std::size_t>(buffer.SpaceLeft(), stream.size() - at);
        std::memcpy(buffer.Space(), stream.data() + at, n);
        buffer.Commit(static_cast<std::int32_t>(n));
        at += n;
        kxNetFrame f;
        kxFrameBuffer::Result result;
        while ((result = buffer.Next(f)) == kxFrameBuffer::Result::Frame)
        {
            ASSERT_FALSE(told) << "a frame after the word that the reader was dropped";
            if (f.messageId == kDroppedMessageId)
            {
                EXPECT_EQ(f.target, kDroppedTarget);
                EXPECT_EQ(f.size, 0);
                told = true;
                continue;
            }
            ASSERT_EQ(f.target, 5);
            ASSERT_EQ(f.messageId, kPing);
            ASSERT_TRUE(f.size == 30000 || f.size == 2000) << f.size;
            std::int32_t seq;
            std::memcpy(&seq, f.payload, 4);
            for (std::int32_t i = 4; i < f.size; ++i)
            {
                ASSERT_EQ(f.payload[i], static_cast<std::uint8_t>(seq & 0xFF));
            }
            ++frames;
        }
        ASSERT_NE(result, kxFrameBuffer::Result::BadLength) << "torn frame after " << frames << " frames";
        buffer.Compact();
    }
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, sequence); // the pressure did cost unreliable frames
    EXPECT_TRUE(told);
}

// A peer flooding header-only frames gets its share of each Update and no more, and is dropped once more
// frames wait than it can be served; nothing it sent is logged frame by frame.
TEST(NetTransport, AFloodIsServedItsShareOfEachUpdateUntilItIsDropped)
{
    LogCapture log(3);
    Host host;
    RawPeer flooder(host.server.Port());
    flooder.Write(Frame(0, kKeepAliveMessage, ""));
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.server.Peers().size() == 1; }));
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < 4096; ++i)
    {
        AppendFrame(burst, 0, kPing, nullptr, 0);
    }
    const auto disconnectId = kxDisconnectMessage.Id();
    std::size_t handled = host.handler.received.size();
    for (int updates = 0; updates < 2000 && host.handler.Of(disconnectId).empty(); ++updates)
    {
        // As much as the socket takes.
        while (net::Send(flooder.socket, burst.data(), static_cast<int>(burst.size())) > 0)
        {
        }
        host.Update();
        const std::size_t now = host.handler.received.size();
        // And its admission, with its first frame, and its disconnect.
        ASSERT_LE(now - handled, static_cast<std::size_t>(kMaxFramesPerUpdate) + 2);
        handled = now;
    }
    ASSERT_FALSE(host.handler.Of(disconnectId).empty()) << "the flooder was never dropped";
    EXPECT_TRUE(host.server.Peers().empty());
    EXPECT_TRUE(nettest::Logged(log, u"frames waiting; dropping it"));
    EXPECT_LT(log.Lines().size(), 10u);
}

// A host that already holds its limit of players closes further connections at once, each a line of the
// address it came from (so a flood of them writes a burst and then a line a second). A connection that has not greeted yet holds a place only until a newcomer
// needs it: the newest of one address replaces the oldest.
TEST(NetTransport, ConnectionsPastThePeerLimitAreClosedAtOnce)
{
    LogCapture log(3);
    Host host;
    host.server.limits.maxPeers = 3;
    std::vector<std::unique_ptr<Player>> players;
    const auto pumpAll = [&] {
        host.Update();
        for (auto& player : players)
        {
            player->Update();
        }
    };
    for (int i = 0; i < 3; ++i)
    {
        players.push_back(std::make_unique<Player>());
        ASSERT_TRUE(players.back()->client.Connect(u"127.0.0.1", host.server.Port()));
    }
    ASSERT_TRUE(PumpUntil(pumpAll, [&] { return host.handler.connects.size() == 3; }));
    for (int i = 0; i < 3; ++i)
    {
        players.push_back(std::make_unique<Player>());
        ASSERT_TRUE(players.back()->client.Connect(u"127.0.0.1", host.server.Port()));
    }
    ASSERT_TRUE(PumpUntil(pumpAll, [&] { return host.server.ConnectionsRefused() == 3; }));
    EXPECT_EQ(host.server.ConnectionsAccepted(), 3);
    EXPECT_EQ(host.server.Peers().size(), 3u);
    // The three that came last find their connection closed.
    ASSERT_TRUE(PumpUntil(pumpAll, [&] { return !players[3]->client.IsConnected() && !players[5]->client.IsConnected(); }));
    EXPECT_TRUE(players[0]->client.IsConnected());
    std::size_t lines = 0;
    for (const std::u16string& line : log.Lines())
    {
        lines += line.find(u"the most it takes") != std::u16string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 3u) << "lines of the address the connections came from, within its burst";

    // An address holding its share of waiting connections: each newcomer of it takes the place of its
    // oldest that has not greeted. Its player, who came first, keeps the seat.
    Host quiet;
    quiet.server.limits.maxWaitingPerAddress = 3;
    Player first;
    ASSERT_TRUE(first.client.Connect(u"127.0.0.1", quiet.server.Port()));
    const auto pumpQuiet = [&] {
        quiet.Update();
        first.Update();
    };
    ASSERT_TRUE(PumpUntil(pumpQuiet, [&] { return quiet.handler.connects.size() == 1; }));
    std::vector<net::Socket> mute;
    for (int i = 0; i < 5; ++i)
    {
        mute.push_back(StrangerConnection(quiet.server.Port(), kLoopback));
    }
    ASSERT_TRUE(PumpUntil(pumpQuiet, [&] { return quiet.server.ConnectionsAccepted() == 6; }));
    PumpFor(pumpQuiet, 5);
    EXPECT_EQ(quiet.server.Peers().size(), 4u);
    EXPECT_EQ(quiet.server.ConnectionsRefused(), 2);
    ASSERT_EQ(quiet.handler.connects.size(), 1u) << "no mute connection greeted";
    const kxNetPeer* player = quiet.server.FindPeer(quiet.handler.connects[0].peerId);
    ASSERT_NE(player, nullptr) << "the player went for a newcomer of its address";
    EXPECT_TRUE(player->active);
    EXPECT_TRUE(first.client.IsConnected());
    EXPECT_TRUE(quiet.handler.Of(kxDisconnectMessage.Id()).empty());
    for (const net::Socket s : mute)
    {
        net::CloseSocket(s);
    }

    // Connections taken while seats were free that greet only once players fill them: those that greet
    // first get the seats, the others are closed, and the host never holds more players than it takes.
    Host late;
    late.server.limits.maxPeers = 2;
    // Each sends the first byte of its greeting, which brings it to the host, and the rest later.
    const std::vector<std::uint8_t> greeting = Frame(0, kKeepAliveMessage, "");
    std::vector<std::unique_ptr<RawPeer>> waiting;
    for (int i = 0; i < 4; ++i)
    {
        waiting.push_back(std::make_unique<RawPeer>(late.server.Port()));
        waiting.back()->Write({greeting.front()});
    }
    ASSERT_TRUE(PumpUntil([&] { late.Update(); }, [&] { return late.server.ConnectionsAccepted() == 4; }));
    for (auto& peer : waiting)
    {
        peer->Write({greeting.begin() + 1, greeting.end()});
    }
    ASSERT_TRUE(PumpUntil([&] { late.Update(); }, [&] { return late.server.ConnectionsRefused() == 2; }))
        << late.handler.connects.size() << " players";
    late.Update();
    EXPECT_EQ(late.handler.connects.size(), 2u);
    EXPECT_EQ(late.server.Peers().size(), 2u);
}

// Connections that never greet (a byte each) from 24 addresses, two each, each opened again as soon as the host closes it,
// more than the room for waiting connections holds: the room never holds more than it may, the crowd is
// turned over, and a player from another address gets in and stays.
TEST(NetTransport, ACrowdOfAddressesReconnectingKeepsNoPlayerOut)
{
    Host host;
    host.server.limits.maxWaiting = 8;
    host.server.limits.maxWaitingPerAddress = 2;
    constexpr float kStep = 1.0f / 60.0f;
    std::vector<StrangerFrom> crowd;
    for (std::uint32_t a = 0; a < 24; ++a)
    {
        for (int k = 0; k < 2; ++k)
        {
            const std::uint32_t from = htonl(0x7F000002 + a);
            crowd.push_back({from, StrangerConnection(host.server.Port(), from)});
        }
    }
    int reopened = 0;
    std::size_t mostWaiting = 0;
    Player player;
    const auto step = [&] {
        reopened += ReopenClosed(crowd, host.server.Port());
        host.server.Update(kStep);
        player.client.Update(kStep, true);
        std::size_t waiting = 0;
        for (const auto& peer : host.server.Peers())
        {
            waiting += !peer->removed && !peer->greeted ? 1 : 0;
        }
        mostWaiting = std::max(mostWaiting, waiting);
        platform::SleepMilliseconds(1);
    };
    for (int update = 0; update < 30; ++update)
    {
        step();
    }
    ASSERT_TRUE(player.client.Connect(u"127.0.0.1", host.server.Port()));
    for (int update = 0; update < 3600 && host.handler.connects.empty(); ++update)
    {
        step();
    }
    ASSERT_EQ(host.handler.connects.size(), 1u) << "the player never got in";
    EXPECT_EQ(host.handler.connects[0].address, u"127.0.0.1");
    for (int update = 0; update < 60; ++update)
    {
        step();
    }
    EXPECT_TRUE(player.client.IsConnected());
    const kxNetPeer* seat = host.server.FindPeer(host.handler.connects[0].peerId);
    ASSERT_NE(seat, nullptr);
    EXPECT_TRUE(seat->active);
    EXPECT_LE(mostWaiting, 8u);
    EXPECT_GT(reopened, 48) << "the crowd was not turned over";
    for (const StrangerFrom& m : crowd)
    {
        net::CloseSocket(m.socket);
    }
}

// Connections that never greet (a byte each) from 32 addresses, 16 each, each opened again as soon as the host closes it:
// four times what the room for waiting connections holds, the rest in the listen queue. A player who
// connects into that crowd is taken from the queue in the host's next Update, not once the crowd ahead of it
// has been turned over; one whose greeting comes only after the crowd has poured in behind it keeps its place
// in the room till it greets. The room never holds more than it may.
TEST(NetTransport, AJoinerIsNeverKeptWaitingBehindACrowd)
{
    constexpr std::uint32_t kAddresses = 32;
    constexpr int kEach = 16;
    if (!nettest::RaiseDescriptorLimit(2 * kAddresses * kEach + 256))
    {
        GTEST_SKIP() << "the hard limit of open descriptors is too low for the crowd";
    }
    constexpr float kStep = 1.0f / 60.0f;
    for (const bool greetsLate : {false, true})
    {
        SCOPED_TRACE(greetsLate ? "greets after the crowd came" : "greets at once");
        Host host;
        // The budget of time an Update may spend taking connections is another test's: here each takes all.
        host.server.limits.acceptSecondsLeast = 60.0f;
        host.server.limits.acceptSecondsPerUpdate = 60.0f;
        const int port = host.server.Port();
        // The late player's greeting: its first byte comes before the crowd, the rest after it.
        const std::vector<std::uint8_t> greeting = Frame(0, kKeepAliveMessage, "");
        std::unique_ptr<RawPeer> late;
        if (greetsLate)
        {
            late = std::make_unique<RawPeer>(port);
            ASSERT_TRUE(late->connected);
            late->Write({greeting.begin(), greeting.begin() + 1});
        }
        std::vector<StrangerFrom> crowd;
        for (std::uint32_t a = 0; a < kAddresses; ++a)
        {
            for (int k = 0; k < kEach; ++k)
            {
                const std::uint32_t from = htonl(0x7F000002 + a);
                crowd.push_back({from, StrangerConnection(port, from)});
            }
        }
        ASSERT_TRUE(PumpUntil([] {}, [&] {
            return std::all_of(crowd.begin(), crowd.end(), [](const StrangerFrom& m) {
                return net::PollConnect(m.socket) == net::ConnectProgress::Connected;
            });
        })) << "the crowd is in the listen queue";
        Player player;
        int reopened = 0;
        std::size_t mostWaiting = 0;
        int updates = 0;
        const auto step = [&] {
            reopened += ReopenClosed(crowd, port);
            host.server.Update(kStep);
            ++updates;
            player.client.Update(kStep, true);
            std::size_t waiting = 0;
            for (const auto& peer : host.server.Peers())
            {
                waiting += !peer->removed && !peer->greeted ? 1 : 0;
            }
            mostWaiting = std::max(mostWaiting, waiting);
        };
        if (greetsLate)
        {
            step();
            ASSERT_EQ(host.handler.connects.size(), 0u);
            late->Write({greeting.begin() + 1, greeting.end()});
            const auto lateAtHost = std::find_if(host.server.Peers().begin(), host.server.Peers().end(),
                                                 [](const auto& p) { return p->ip == kLoopback && !p->removed; });
            ASSERT_NE(lateAtHost, host.server.Peers().end()) << "the room let the player go for the crowd";
            ASSERT_TRUE(nettest::BytesWait((*lateAtHost)->socket));
            step();
        }
        else
        {
            ASSERT_TRUE(player.client.Connect(u"127.0.0.1", port));
            for (int k = 0; k < 3 && host.handler.connects.empty(); ++k)
            {
                step();
            }
        }
        ASSERT_EQ(host.handler.connects.size(), 1u) << "not in after " << updates << " Updates";
        EXPECT_EQ(host.handler.connects[0].address, u"127.0.0.1");
        for (int k = 0; k < 30; ++k)
        {
            step();
        }
        const kxNetPeer* seat = host.server.FindPeer(host.handler.connects[0].peerId);
        ASSERT_NE(seat, nullptr);
        EXPECT_TRUE(seat->active);
        EXPECT_LE(mostWaiting, static_cast<std::size_t>(host.server.limits.maxWaiting));
        EXPECT_GT(reopened, static_cast<int>(kAddresses) * kEach) << "the crowd was not turned over";
        for (const StrangerFrom& m : crowd)
        {
            net::CloseSocket(m.socket);
        }
    }
}

// Three hundred connections arrive while the host takes none: the system holds them all in the listen
// queue, so none is refused or left to try again, and the host takes them once it runs.
TEST(NetTransport, TheListenQueueHoldsAStormUntilTheHostTakesIt)
{
    Host host;
    std::vector<net::Socket> storm;
    for (int i = 0; i < 300; ++i)
    {
        storm.push_back(StrangerConnection(host.server.Port(), htonl(0x7F000003)));
    }
    const auto allThrough = [&] {
        return std::all_of(storm.begin(), storm.end(), [](net::Socket s) {
            return net::PollConnect(s) == net::ConnectProgress::Connected;
        });
    };
    EXPECT_TRUE(PumpUntil([] {}, allThrough)) << "connects were left waiting by a full listen queue";
    Player player;
    ASSERT_TRUE(player.client.Connect(u"127.0.0.1", host.server.Port()));
    EXPECT_TRUE(PumpUntil(
        [&] {
            host.Update();
            player.Update();
        },
        [&] { return host.handler.connects.size() == 1; }));
    for (const net::Socket s : storm)
    {
        net::CloseSocket(s);
    }
}

// Connections that never greet (a byte each), 20 in every Update of 1/60 s from one address, 600 in all: every Update
// takes all that wait, a player from another address is in within a second of game time, and once the
// flood closes its connections the host holds nothing of it after an Update or two.
TEST(NetTransport, AConnectionStormNeitherKeepsAPlayerOutNorOutlastsItself)
{
    // The time budget never runs out: what an Update takes does not hang on how long the machine lets it run
    // (the budget itself is the host's own test's).
    HeldClock clock;
    Host host;
    Player player;
    const std::uint32_t attacker = htonl(0x7F000002);
    constexpr float kStep = 1.0f / 60.0f;
    constexpr int kJoinAt = 10;
    std::vector<net::Socket> storm;
    int joinedAt = -1;
    for (int update = 0; update < 600 && (storm.size() < 600 || joinedAt < 0); ++update)
    {
        for (int k = 0; k < 20 && storm.size() < 600; ++k)
        {
            storm.push_back(StrangerConnection(host.server.Port(), attacker));
        }
        if (update == kJoinAt)
        {
            ASSERT_TRUE(player.client.Connect(u"127.0.0.1", host.server.Port()));
        }
        host.server.Update(kStep);
        player.client.Update(kStep, true);
        if (joinedAt < 0 && !host.handler.connects.empty())
        {
            joinedAt = update;
        }
        platform::SleepMilliseconds(1);
    }
    ASSERT_GE(joinedAt, 0) << "the player never got in";
    EXPECT_LE(static_cast<float>(joinedAt - kJoinAt) * kStep, 1.0f);
    ASSERT_EQ(host.handler.connects.size(), 1u);
    EXPECT_EQ(host.handler.connects[0].address, u"127.0.0.1");
    EXPECT_GT(host.server.ConnectionsRefused(), 0);

    for (const net::Socket s : storm)
    {
        net::CloseSocket(s);
    }
    for (int update = 0; update < 3; ++update)
    {
        platform::SleepMilliseconds(5);
        host.server.Update(kStep);
        player.client.Update(kStep, true);
    }
    ASSERT_EQ(host.server.Peers().size(), 1u) << "the closed connections were all taken and let go";
    EXPECT_TRUE(host.server.Peers()[0]->active);
    EXPECT_TRUE(player.client.IsConnected());
}

// A peer whose frames each make the host send every peer more than it sent (a relay) is held to its share
// a second: its frames wait and it is dropped for them. A player reading at its own pace is never dropped
// for that flood, nor is the host's own client, which here reads nothing at all.
TEST(NetTransport, APeerFloodingRelaysIsHeldBackNotTheOnesItFloods)
{
    Host host;
    Player honest;
    Player own;
    host.server.limits.idleSeconds = 1000.0f;
    const std::vector<std::uint8_t> relayed(600, 0x5A);
    host.handler.onMessage = [&](const Received& r) {
        if (r.messageId == kPing)
        {
            host.node.Send(5, kPing, relayed.data(), static_cast<std::int32_t>(relayed.size()), 0);
            host.node.Send(5, kPing, relayed.data(), static_cast<std::int32_t>(relayed.size()), 0);
        }
    };
    ASSERT_TRUE(honest.client.Connect(u"127.0.0.1", host.server.Port()));
    ASSERT_TRUE(own.client.Connect(u"127.0.0.1", host.server.Port()));
    host.server.SetOwnClient(own.client);
    RawPeer flooder(host.server.Port());
    flooder.Write(Frame(0, kKeepAliveMessage, ""));
    ASSERT_TRUE(PumpUntil(
        [&] {
            host.Update();
            honest.Update();
            own.Update();
        },
        [&] { return host.handler.connects.size() == 3; }));
    // The players' ids: the two that are no raw socket (the flooder is accepted with them, in any order).
    std::vector<std::int32_t> ids;
    for (const auto& peer : host.server.Peers())
    {
        if (peer->own || peer->remotePort == honest.client.LocalPort())
        {
            ids.push_back(peer->peerId);
        }
    }
    ASSERT_EQ(ids.size(), 2u);
    // Fewer frames an update than the host takes from a peer: only their relays can make it wait.
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < 250; ++i)
    {
        AppendFrame(burst, 0, kPing, nullptr, 0);
    }
    const auto disconnects = [&] { return host.handler.Of(kxDisconnectMessage.Id()); };
    for (int update = 0; update < 400 && disconnects().empty(); ++update)
    {
        flooder.Write(burst);
        host.Update();
        honest.Update();
    }
    ASSERT_EQ(disconnects().size(), 1u) << "the flooder was never dropped";
    const std::int32_t dropped = disconnects()[0].sender;
    EXPECT_TRUE(honest.client.IsConnected());
    EXPECT_EQ(host.server.Peers().size(), 2u);
    EXPECT_EQ(host.server.FindPeer(dropped), nullptr);
    EXPECT_NE(host.server.FindPeer(ids[0]), nullptr);
    EXPECT_NE(host.server.FindPeer(ids[1]), nullptr);
}

// A flooder that reads all it is sent, so its own backlog never drops it, sends frames that each make the
// host relay two frames to every peer. Its budget counts every copy: it is held to it, and two players that
// read a few hundred bytes a frame through a small receive window keep their seats.
TEST(NetTransport, AReadingRelayFlooderIsHeldToItsBudgetAndSlowPlayersKeepTheirSeats)
{
    Host host;
    host.server.limits.idleSeconds = 1000.0f;
    host.server.limits.relayBytesPerSecond = 16.0f * 1024.0f;
    const std::vector<std::uint8_t> relayed(600, 0x5A);
    std::int64_t relays = 0;
    host.handler.onMessage = [&](const Received& r) {
        if (r.messageId == kPing)
        {
            ++relays;
            host.node.Send(5, kPing, relayed.data(), static_cast<std::int32_t>(relayed.size()), 0);
            host.node.Send(5, kPing, relayed.data(), static_cast<std::int32_t>(relayed.size()), 0);
        }
    };
    const auto slowLink = [&] {
        const net::Socket s = net::OpenSocket(net::SocketKind::Stream);
        net::SetReceiveBufferSize(s, 4096);
        EXPECT_EQ(net::Connect(s, kLoopback, host.server.Port()), 0);
        net::SetNonBlocking(s, true);
        const auto greeting = Frame(0, kKeepAliveMessage, "");
        net::Send(s, greeting.data(), static_cast<int>(greeting.size()));
        return s;
    };
    const net::Socket slow[2] = {slowLink(), slowLink()};
    RawPeer flooder(host.server.Port());
    flooder.Write(Frame(0, kKeepAliveMessage, ""));
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.handler.connects.size() == 3; }));
    std::vector<std::uint8_t> pings;
    for (int i = 0; i < 4; ++i)
    {
        AppendFrame(pings, 0, kPing, nullptr, 0);
    }
    // Ten seconds of frames: four pings a frame from the flooder, far past its budget, and no more than its
    // frames may wait for that long.
    constexpr float kStep = 1.0f / 60.0f;
    std::vector<std::uint8_t> stream;
    for (int update = 0; update < 600; ++update)
    {
        net::Send(flooder.socket, pings.data(), static_cast<int>(pings.size()));
        host.server.Update(kStep);
        Drain(flooder.socket, stream, 1 << 20);
        stream.clear();
        for (const net::Socket s : slow)
        {
            Drain(s, stream, 200);
            stream.clear();
        }
    }
    EXPECT_TRUE(host.handler.Of(kxDisconnectMessage.Id()).empty()) << "someone was dropped";
    EXPECT_EQ(host.server.Peers().size(), 3u);
    // Each relayed ping queues two frames of 612 bytes for three peers.
    const double budgetPings = host.server.limits.relayBytesPerSecond * 11.0 / (2.0 * 612.0 * 3.0);
    EXPECT_LE(static_cast<double>(relays), budgetPings + 1.0);
    EXPECT_GT(relays, 0);
    for (const net::Socket s : slow)
    {
        net::CloseSocket(s);
    }
}

// A peer that connects again and again gets a new id each time, and as a player it has a new allowance each
// time, but its lines still count against what the players of its address may write: frames refused and
// connections closed, twenty connections' worth, write one burst and then a counted line a second.
TEST(NetTransport, APeerConnectingAgainAndAgainWritesOneBurstOfLines)
{
    HeldClock clock;
    LogCapture log(3);
    gLog->SetLevel(3);
    Host host;
    Sealed sealed;
    host.node.Add(&sealed);
    const std::int64_t before = RefusedPeerMessages();
    std::uint32_t id = 777;
    for (int round = 1; round <= 20; ++round)
    {
        RawPeer peer(host.server.Port());
        std::vector<std::uint8_t> frames;
        for (int i = 0; i < 5; ++i)
        {
            id = id * 1664525u + 1013904223u;
            AppendFrame(frames, sealed.id, static_cast<std::int32_t>(id >> 1), "x", 1);
        }
        peer.Write(frames);
        ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return RefusedPeerMessages() - before == 5 * round; }));
        peer.Close();
        ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.server.Peers().empty(); }));
    }
    const auto count = [&] {
        std::size_t lines = 0;
        for (const std::u16string& line : log.Lines())
        {
            lines += line.find(u"refused") != std::u16string::npos || line.find(u"closed its") != std::u16string::npos;
        }
        return lines;
    };
    EXPECT_EQ(count(), static_cast<std::size_t>(kxLogManager::kKindBurst));
    clock.milliseconds += 1000;
    gLog->FlushSuppressed();
    EXPECT_EQ(log.Lines().back(), FormatWide("%d more lines from players at 127.0.0.1 suppressed",
                                             120 - static_cast<int>(kxLogManager::kKindBurst)));
    host.node.Remove(&sealed);
    gLog->RecomputeLevel();
}

// What a peer's frames make the host log are that peer's lines, whichever receiver writes them and
// whatever message they name: frames refused for random message ids, and frames whose handler drops them
// with a line each (a car input that is not a number, frame after frame), share one burst.
TEST(NetTransport, APeersFramesWriteItsLinesNotALineAFrame)
{
    HeldClock clock;
    LogCapture log(3);
    gLog->SetLevel(3);
    Host host;
    host.handler.onMessage = [](const Received& r) {
        if (r.messageId == kPing)
        {
            LogWarning(gLog, "an input with a non-finite value dropped");
        }
    };
    Sealed sealed;
    host.node.Add(&sealed);
    RawPeer peer(host.server.Port());
    std::vector<std::uint8_t> frames;
    std::uint32_t id = 12345;
    for (int i = 0; i < 200; ++i)
    {
        id = id * 1664525u + 1013904223u;
        AppendFrame(frames, sealed.id, static_cast<std::int32_t>(id >> 1), "x", 1);
        AppendFrame(frames, 0, kPing, "nan", 3);
    }
    peer.Write(frames);
    const std::int64_t before = RefusedPeerMessages();
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] {
        return RefusedPeerMessages() - before == 200 && host.handler.Of(kPing).size() == 200;
    }));
    std::size_t lines = 0;
    for (const std::u16string& line : log.Lines())
    {
        lines += line.find(u"refused") != std::u16string::npos || line.find(u"non-finite") != std::u16string::npos;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(kxLogManager::kSourceBurst));
    host.node.Remove(&sealed);
    gLog->RecomputeLevel();
}

// A host whose port never completes the handshake (its listen queue is full and it takes nothing) costs
// the player no waiting: Connect returns at once, the connect goes on while the player's updates run, and
// it is given up after its time, counted in the updates' time. A name is looked up the same way.
TEST(NetTransport, AConnectThatNeverCompletesIsGivenUpWithoutWaiting)
{
    LogCapture log(3);
    const net::Socket listener = net::OpenSocket(net::SocketKind::Stream);
    ASSERT_EQ(net::Bind(listener, kLoopback, 0), 0);
    ASSERT_EQ(net::Listen(listener, 0), 0);
    const int port = net::LocalPort(listener);
    std::vector<net::Socket> filling;
    for (int i = 0; i < 3; ++i)
    {
        filling.push_back(nettest::MuteConnection(port, kLoopback));
    }
    // The call runs on a thread of its own, so that a connect that waits fails the test instead of holding
    // it; what the thread uses is its own.
    struct Attempt
    {
        Player player;
        std::atomic<bool> returned{false};
        bool begun = false;
    };
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, port] {
        attempt->begun = attempt->player.client.Connect(u"127.0.0.1", port);
        attempt->returned = true;
    }).detach();
    ASSERT_TRUE(PumpUntil([] {}, [&] { return attempt->returned.load(); }, 2000)) << "Connect waited";
    kxNetClient& client = attempt->player.client;
    ASSERT_TRUE(attempt->begun);
    EXPECT_EQ(client.GetState(), kxNetClient::State::Connecting);
    const int sent = client.SendFrame(0, kPing, "held", 4);
    EXPECT_EQ(sent, kFrameHeaderSize + 4) << "kept until the connection is through";
    for (int second = 0; second < 9; ++second)
    {
        client.Update(1.0f, true);
    }
    EXPECT_EQ(client.GetState(), kxNetClient::State::Connecting);
    EXPECT_NEAR(client.ConnectSecondsLeft(), 1.0f, 0.01f);
    client.Update(1.0f, true);
    EXPECT_EQ(client.GetState(), kxNetClient::State::Failed);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(nettest::Logged(log, u"no answer in time"));
    for (const net::Socket s : filling)
    {
        net::CloseSocket(s);
    }
    net::CloseSocket(listener);

    // "localhost" is a name: looked up on a thread, the player connects all the same. Its Updates take no time:
    // the connect's limit counts the lookup too, and a busy machine may take seconds to run the thread.
    Host host;
    Player named;
    ASSERT_TRUE(named.client.Connect(u"localhost", host.server.Port()));
    ASSERT_TRUE(PumpUntil(
        [&] {
            host.Update();
            named.client.Update(0.0f, true);
        },
        [&] { return host.handler.connects.size() == 1; }));
    EXPECT_EQ(named.client.GetState(), kxNetClient::State::Connected);
}

// Times here are the host's Update steps: a connection that never sends a whole frame goes after the handshake
// time, a player that greeted and then fell silent after the idle time, and a player whose client runs
// (and so keeps the connection alive) stays.
TEST(NetTransport, QuietConnectionsAreDroppedAndLivePlayersKept)
{
    Host host;
    RawPeer mute(host.server.Port());
    mute.Write({0});
    Player live;
    Player gone;
    ASSERT_TRUE(live.client.Connect(u"127.0.0.1", host.server.Port()));
    ASSERT_TRUE(gone.client.Connect(u"127.0.0.1", host.server.Port()));
    ASSERT_TRUE(PumpUntil([&] { host.server.Update(0.0f); }, [&] { return host.server.Peers().size() == 3; }));
    const std::int32_t muteId = host.server.Peers()[0]->peerId;
    // Both players greeted as their connections went through, in those Updates of no time; `gone` sends
    // nothing more.
    const auto peerIds = [&] {
        std::vector<std::int32_t> ids;
        for (const auto& peer : host.server.Peers())
        {
            ids.push_back(peer->peerId);
        }
        return ids;
    };
    constexpr float kStep = 0.25f;
    std::vector<std::size_t> countAt;
    for (int step = 1; step <= 60; ++step)
    {
        live.client.Update(kStep, true);
        platform::SleepMilliseconds(1);
        host.server.Update(kStep);
        countAt.push_back(host.server.Peers().size());
    }
    // Dropped after 5 s without a frame (step 21), and more than 10 s after the Update that heard the greeting
    // (before step 1): in step 41.
    EXPECT_EQ(countAt[19], 3u);
    EXPECT_EQ(countAt[20], 2u);
    EXPECT_EQ(countAt[39], 2u);
    EXPECT_EQ(countAt[40], 1u);
    EXPECT_EQ(countAt.back(), 1u);
    ASSERT_EQ(peerIds().size(), 1u);
    // The mute connection never was a peer to the node: only the player that fell silent is reported.
    const auto reports = host.handler.Of(kxDisconnectMessage.Id());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].sender, muteId);
    EXPECT_NE(peerIds()[0], muteId);
    EXPECT_NE(peerIds()[0], reports[0].sender);
}

// One host frame longer than the idle time (a slow load, a stalled machine): a player whose keep-alive came in
// during that frame was heard and stays; one that sent nothing in it goes.
TEST(NetTransport, APlayerHeardDuringALongHostFrameStays)
{
    Host host;
    Player heard;
    Player quiet;
    ASSERT_TRUE(heard.client.Connect(u"127.0.0.1", host.server.Port()));
    ASSERT_TRUE(quiet.client.Connect(u"127.0.0.1", host.server.Port()));
    const auto greeted = [&] {
        return host.server.Peers().size() == 2 &&
               std::all_of(host.server.Peers().begin(), host.server.Peers().end(),
                           [](const auto& peer) { return peer->greeted; });
    };
    ASSERT_TRUE(PumpUntil(
        [&] {
            host.server.Update(0.0f);
            heard.client.Update(0.0f, true);
            quiet.client.Update(0.0f, true);
        },
        greeted));
    std::int32_t heardId = 0;
    std::int32_t quietId = 0;
    for (const auto& peer : host.server.Peers())
    {
        (peer->remotePort == heard.client.LocalPort() ? heardId : quietId) = peer->peerId;
    }
    ASSERT_NE(heardId, 0);
    ASSERT_NE(quietId, 0);

    heard.client.Update(kxNetClient::kKeepAliveSeconds, true);
    ASSERT_TRUE(nettest::BytesWait(host.server.FindPeer(heardId)->socket)) << "the keep-alive reaches the host";

    host.server.Update(host.server.limits.idleSeconds + 1.0f);
    EXPECT_NE(host.server.FindPeer(heardId), nullptr);
    EXPECT_EQ(host.server.FindPeer(quietId), nullptr);
    const auto reports = host.handler.Of(kxDisconnectMessage.Id());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].sender, quietId);
}

// Peers hold memory only while they are there and only for what they send.
TEST(NetTransport, PeersHoldNoMoreThanTheyUseAndNothingOnceGone)
{
    Host host;
    const std::size_t empty = host.server.HeldBytes();
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < host.server.limits.maxPeers; ++i)
    {
        players.push_back(std::make_unique<Player>());
        ASSERT_TRUE(players.back()->client.Connect(u"127.0.0.1", host.server.Port()));
    }
    const auto pumpAll = [&] {
        host.Update();
        for (auto& player : players)
        {
            player->Update();
        }
    };
    ASSERT_TRUE(PumpUntil(pumpAll, [&] {
        return host.server.Peers().size() == players.size() &&
               std::all_of(host.server.Peers().begin(), host.server.Peers().end(),
                           [](const auto& peer) { return peer->greeted; });
    }));
    PumpFor(pumpAll, 5);
    // Greeted and quiet: no receive buffer kept.
    EXPECT_LT(host.server.HeldBytes(), players.size() * 512);

    for (const auto& player : players)
    {
        player->client.Disconnect();
    }
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.server.Peers().empty(); }));
    EXPECT_EQ(host.server.HeldBytes(), empty);
}

TEST(NetDiscovery, PlayersFindAnnouncedGames)
{
    Player player;
    ASSERT_EQ(player.client.ListenForServers(0), 0);
    EXPECT_TRUE(player.client.IsDiscovering());
    const int port = player.client.LocalPort();
    ASSERT_GT(port, 0);

    // Noise on the game port is not an announcement.
    const net::Socket noise = net::OpenSocket(net::SocketKind::Datagram);
    net::SendTo(noise, "short", 5, kLoopback, port);
    net::CloseSocket(noise);

    Host host(true);
    ASSERT_TRUE(host.started);
    host.server.SetBroadcastAddress(u"127.255.255.255", port);
    host.handler.fillAnnouncement = [](kxServerMessagePayload& m) {
        m.gameId = 42;
        m.sessionName = u"Downtown \u00e9 race";
        for (int i = 0; i < 64; ++i)
        {
            m.details[i] = static_cast<std::uint8_t>(i * 3);
        }
    };
    host.Update();
    ASSERT_TRUE(PumpUntil([&] { player.Update(); }, [&] { return !player.handler.announcements.empty(); }));
    const kxServerMessagePayload& seen = player.handler.announcements[0];
    EXPECT_EQ(seen.gameId, 42);
    EXPECT_EQ(seen.sessionId, host.server.SessionId());
    EXPECT_EQ(seen.address, u"127.0.0.1");
    EXPECT_EQ(seen.port, host.server.Port());
    EXPECT_EQ(seen.sessionName, u"Downtown \u00e9 race");
    EXPECT_EQ(std::memcmp(seen.details, host.handler.announcements[0].details, 64), 0);
    EXPECT_EQ(player.handler.Of(kxServerMessage.Id())[0].sender, 0);

    // The player joins the game it found; it is a peer once it has greeted.
    ASSERT_TRUE(player.client.Connect(seen.address, seen.port));
    EXPECT_FALSE(player.client.IsDiscovering());
    ASSERT_TRUE(PumpUntil(
        [&] {
            host.Update();
            player.Update();
        },
        [&] { return host.handler.connects.size() == 1; }));
}

// A flood of datagrams that are no announcement, from the host's own address, before and after a game's
// announcement: the next update reads everything waiting and lists the game, and what the lobby writes about
// it is not held back for the junk, which is told in one line a second.
TEST(NetDiscovery, JunkDatagramsNeitherKeepAGameUnlistedNorSilenceIt)
{
    HeldClock clock; // the time budget never runs out: the update's bytes decide
    LogCapture log(3);
    gLog->SetLevel(3);
    Player player;
    player.handler.onMessage = [](const Received& r) {
        if (r.messageId == kxServerMessage.Id())
        {
            LogMessage(gLog, "the game is listed");
        }
    };
    ASSERT_EQ(player.client.ListenForServers(0), 0);
    const int port = player.client.LocalPort();
    Host host(true);
    host.server.SetBroadcastAddress(u"127.0.0.1", port);
    const net::Socket junk = net::OpenSocket(net::SocketKind::Datagram);
    ASSERT_EQ(net::Bind(junk, kLoopback, 0), 0);
    const auto sendJunk = [&](int count) {
        static const std::uint8_t bytes[256] = {};
        for (int i = 0; i < count; ++i)
        {
            const int size = 1 + i % 200;
            net::SendTo(junk, bytes, size == kAnnouncementSize ? size + 1 : size, kLoopback, port);
        }
    };
    // As many as a socket's buffer of the system's default size holds.
    sendJunk(150);
    host.Update();
    sendJunk(40);
    net::CloseSocket(junk);
    player.client.Update(0.01f, true);
    ASSERT_EQ(player.handler.announcements.size(), 1u) << "the announcement waited behind the junk";
    EXPECT_TRUE(log.Has(u"the game is listed"));
    for (int i = 0; i < 100; ++i)
    {
        player.client.Update(0.01f, true);
    }
    std::size_t junkLines = 0;
    for (const std::u16string& line : log.Lines())
    {
        junkLines += line.find(u"no announcement") != std::u16string::npos ? 1 : 0;
    }
    EXPECT_EQ(junkLines, 1u);
    EXPECT_TRUE(log.Has(u"ignored 190 datagrams"));
    gLog->RecomputeLevel();
}

// Junk that keeps coming, second after second of the client's time: one line a second for as long as it
// comes, each telling that second's junk.
TEST(NetDiscovery, JunkThatKeepsComingIsToldOnceEverySecond)
{
    HeldClock clock; // the time budget never runs out
    LogCapture log(3);
    gLog->SetLevel(3);
    Player player;
    ASSERT_EQ(player.client.ListenForServers(0), 0);
    const int port = player.client.LocalPort();
    const int listening = nettest::SocketOnLocalPort(port, SOCK_DGRAM);
    ASSERT_GE(listening, 0);
    const net::Socket junk = net::OpenSocket(net::SocketKind::Datagram);
    ASSERT_EQ(net::Bind(junk, kLoopback, 0), 0);
    constexpr int kSeconds = 5;
    constexpr int kUpdatesASecond = 8;
    constexpr int kEachUpdate = 3;
    for (int update = 0; update < kSeconds * kUpdatesASecond; ++update)
    {
        for (int i = 0; i < kEachUpdate; ++i)
        {
            net::SendTo(junk, "junk", 4, kLoopback, port);
        }
        ASSERT_TRUE(nettest::BytesWait(listening));
        player.client.Update(1.0f / kUpdatesASecond, true);
    }
    net::CloseSocket(junk);
    std::vector<std::u16string> junkLines;
    for (const std::u16string& line : log.Lines())
    {
        if (line.find(u"no announcement") != std::u16string::npos)
        {
            junkLines.push_back(line);
        }
    }
    ASSERT_EQ(junkLines.size(), static_cast<std::size_t>(kSeconds));
    for (const std::u16string& line : junkLines)
    {
        EXPECT_NE(line.find(u"ignored 24 datagrams"), std::u16string::npos) << WideToAnsi(line);
    }
    gLog->RecomputeLevel();
}

TEST(NetDiscovery, FirstAnnouncementLeavesAtOnceThenAboutOnceASecond)
{
    Host host(true);
    host.server.SetBroadcastAddress(u"127.0.0.1", nettest::UnusedPort());
    const float steps[] = {0.5f, 0.5f, 0.5f, 0.1f, 0.9f, 0.2f};
    const std::size_t expected[] = {1, 1, 1, 2, 2, 3};
    for (std::size_t i = 0; i < std::size(steps); ++i)
    {
        host.server.Update(steps[i]);
        EXPECT_EQ(host.handler.announcements.size(), expected[i]) << "after step " << i;
    }
    host.server.SetAnnounce(false);
    host.server.Update(5.0f);
    EXPECT_EQ(host.handler.announcements.size(), 3u);
}

} // namespace
