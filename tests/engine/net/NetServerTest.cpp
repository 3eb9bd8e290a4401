#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NetPeers.h"
#include "NetTestSupport.h"
#include "support/HeldClock.h"
#include "engine/core/ByteOrder.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"

namespace net = platform::net;
using nettest::Frame;
using nettest::Host;
using nettest::JoinHost;
using nettest::kLoopback;
using nettest::kPing;
using nettest::StrangerConnection;
using nettest::StrangerFrom;
using nettest::Player;
using nettest::PumpUntil;
using nettest::RawPeer;
using nettest::Received;

namespace
{

const std::uint32_t kOtherLoopback = htonl(0x7F000101); // 127.0.1.1

const kxNetPeer* PeerFrom(const kxNetServer& server, std::uint32_t address, int port)
{
    for (const auto& peer : server.Peers())
    {
        if (!peer->removed && peer->ip == address && peer->remotePort == port)
        {
            return peer.get();
        }
    }
    return nullptr;
}

// A connection from a chosen address and port, through at once (loopback), greeting as a client does.
net::Socket GreetingConnection(std::uint32_t from, int fromPort, int port)
{
    const net::Socket s = net::OpenSocket(net::SocketKind::Stream);
    net::SetReuseAddress(s, true);
    if (net::Bind(s, from, fromPort) != 0 || net::Connect(s, kLoopback, port) != 0)
    {
        net::CloseSocket(s);
        return net::kInvalidSocket;
    }
    const std::vector<std::uint8_t> hello = Frame(kServerTarget, kKeepAliveMessage, "");
    net::Send(s, hello.data(), static_cast<int>(hello.size()));
    return s;
}

// Once every connection of a crowd is through, a joiner connects behind it; false when either never happens.
bool JoinBehind(const std::vector<net::Socket>& crowd, Player& joiner, int port)
{
    return PumpUntil([] {},
                     [&] {
                         return std::all_of(crowd.begin(), crowd.end(), [](net::Socket s) {
                             return net::PollConnect(s) == net::ConnectProgress::Connected;
                         });
                     }) &&
           joiner.client.Connect(u"127.0.0.1", port) &&
           PumpUntil([&] { joiner.Update(); },
                     [&] { return joiner.client.GetState() == kxNetClient::State::Connected; });
}

// The host knows its own client by the address and port its connection comes from, and by that connection
// alone. Another process can take the client's port on another address of this machine (127.0.1.1), here
// while the own client's connection has not come in (it went to another server); or it can take the very
// same address and port once the own client's connection is gone. Neither is the host's own.
TEST(NetServer, TheOwnClientIsTheConnectionItMadeNotItsPort)
{
    for (const bool afterItLeft : {false, true})
    {
        SCOPED_TRACE(afterItLeft ? "127.0.0.1 and the port, once the own client left" : "127.0.1.1 and the port");
        // The system may have given the own client a port that an earlier connection's closing still holds
        // for an explicit bind: then another own client, on another port.
        bool played = false;
        for (int attempt = 0; attempt < 20 && !played; ++attempt)
        {
            Host host;
            Host elsewhere;
            Player own;
            ASSERT_TRUE(own.client.Connect(u"127.0.0.1", (afterItLeft ? host : elsewhere).server.Port()));
            ASSERT_TRUE(PumpUntil([&] { own.Update(); },
                                  [&] { return own.client.GetState() == kxNetClient::State::Connected; }));
            host.server.SetOwnClient(own.client);
            ASSERT_TRUE(host.server.HasOwnClient());
            const int ownPort = own.client.LocalPort();
            if (afterItLeft)
            {
                ASSERT_TRUE(PumpUntil(
                    [&] {
                        host.Update();
                        own.Update();
                    },
                    [&] { return host.handler.connects.size() == 1; }));
                EXPECT_TRUE(host.server.IsOwnPeer(host.handler.connects[0].peerId));
                // The host closes first, so that the client's end holds the address and port no longer.
                host.server.DropPeer(host.handler.connects[0].peerId);
                ASSERT_TRUE(PumpUntil([&] { own.Update(); }, [&] { return !own.client.IsConnected(); }));
                own.client.Disconnect();
            }
            const std::uint32_t from = afterItLeft ? kLoopback : kOtherLoopback;
            net::Socket impostor = net::kInvalidSocket;
            PumpUntil([&] { host.Update(); }, [&] {
                impostor = GreetingConnection(from, ownPort, host.server.Port());
                return impostor != net::kInvalidSocket;
            }, 200);
            if (impostor == net::kInvalidSocket)
            {
                continue;
            }
            played = true;
            ASSERT_TRUE(PumpUntil([&] { host.Update(); },
                                  [&] { return PeerFrom(host.server, from, ownPort) != nullptr; }));
            const kxNetPeer* taken = PeerFrom(host.server, from, ownPort);
            EXPECT_FALSE(taken->own);
            EXPECT_FALSE(host.server.IsOwnPeer(taken->peerId));
            net::CloseSocket(impostor);
        }
        EXPECT_TRUE(played) << "no own client's address and port could be taken";
    }
}

// What a raw socket reads until the host closes it: the frames' message ids, and how the stream ended.
struct StreamEnd
{
    explicit StreamEnd(net::Socket s) : socket(s) {}
    // Reads what has come; true once the stream has ended.
    bool Poll()
    {
        std::uint8_t chunk[4096];
        while (!closed && !reset)
        {
            const int got = net::Recv(socket, chunk, sizeof chunk);
            if (got > 0)
            {
                stream.insert(stream.end(), chunk, chunk + got);
                continue;
            }
            closed = got == 0;
            reset = got < 0 && net::LastError() != net::SocketError::WouldBlock;
            break;
        }
        return closed || reset;
    }
    std::vector<std::int32_t> Messages() const
    {
        std::vector<std::int32_t> out;
        for (std::size_t at = 0; at + kFrameHeaderSize <= stream.size();)
        {
            out.push_back(LoadLE32(stream.data() + at + 4));
            at += static_cast<std::size_t>(std::max(LoadLE32(stream.data() + at + 8), kFrameHeaderSize));
        }
        return out;
    }

    net::Socket socket;
    std::vector<std::uint8_t> stream;
    bool closed = false;
    bool reset = false;
};

// One host Update of 13.4 s (the host was stopped, then continued). Its own client, quiet all that time as
// the host was, stays; so does a player whose bytes (half a frame) came in during the stall. Players that
// sent nothing are dropped and reported, and each is told so in the last frame before the stream ends: a
// player that continues reads it, one holding its frames (not loaded yet) still learns it, and a machine
// that does not know the frame reads it as a frame for nobody. A peer cannot send that frame to the host.
TEST(NetServer, AStalledHostKeepsItsOwnAndTellsThePlayersItDrops)
{
    LogCapture log(3);
    Host host;
    Player own;
    Player stopped;
    Player holding;
    ASSERT_TRUE(own.client.Connect(u"127.0.0.1", host.server.Port()));
    host.server.SetOwnClient(own.client);
    ASSERT_TRUE(stopped.client.Connect(u"127.0.0.1", host.server.Port()));
    ASSERT_TRUE(holding.client.Connect(u"127.0.0.1", host.server.Port()));
    RawPeer speaking(host.server.Port());
    RawPeer forger(host.server.Port());
    speaking.Write(Frame(kServerTarget, kKeepAliveMessage, ""));
    forger.Write(Frame(kServerTarget, kKeepAliveMessage, ""));
    const auto pumpAll = [&] {
        host.server.Update(0.0f);
        for (Player* p : {&own, &stopped, &holding})
        {
            p->client.Update(0.0f, true);
        }
    };
    ASSERT_TRUE(PumpUntil(pumpAll, [&] { return host.handler.connects.size() == 5; }));
    std::int32_t ownId = 0;
    for (const auto& c : host.handler.connects)
    {
        ownId = host.server.IsOwnPeer(c.peerId) ? c.peerId : ownId;
    }
    ASSERT_NE(ownId, 0);
    const kxNetPeer* speakingAtHost = PeerFrom(host.server, kLoopback, net::LocalPort(speaking.socket));
    ASSERT_NE(speakingAtHost, nullptr);
    const std::int32_t speakingId = speakingAtHost->peerId;

    // The forger sends the host's own frame; it reaches no handler.
    const std::size_t heardBefore = host.handler.received.size();
    forger.Write(Frame(kServerTarget, kDroppedMessageId, ""));
    ASSERT_TRUE(nettest::BytesWait(PeerFrom(host.server, kLoopback, net::LocalPort(forger.socket))->socket));
    host.server.Update(0.0f);
    EXPECT_EQ(host.handler.received.size(), heardBefore);
    EXPECT_TRUE(log.Has(u"sent the host's own message; dropped"));

    holding.client.HoldFrames(true);
    host.node.Send(kClientTarget, kPing, "before", 6, 0);
    host.server.Update(0.0f);
    const std::vector<std::uint8_t> half = Frame(kServerTarget, kPing, "half a frame");
    speaking.Write(std::vector<std::uint8_t>(half.begin(), half.begin() + 14));
    forger.Write(Frame(kServerTarget, kKeepAliveMessage, ""));
    ASSERT_TRUE(nettest::BytesWait(PeerFrom(host.server, kLoopback, net::LocalPort(speaking.socket))->socket));
    host.server.Update(13.4f);

    ASSERT_NE(host.server.FindPeer(ownId), nullptr) << "the host dropped its own client";
    EXPECT_NE(host.server.FindPeer(speakingId), nullptr) << "bytes came during the stall";
    const auto reports = host.handler.Of(kxDisconnectMessage.Id());
    EXPECT_EQ(reports.size(), 2u) << "the two stopped players";
    for (const Received& r : reports)
    {
        EXPECT_NE(r.sender, ownId);
        EXPECT_NE(r.sender, speakingId);
    }

    // The stopped machines continue: each sends its keep-alive first, as an Update does, then reads.
    for (Player* p : {&stopped, &holding})
    {
        ASSERT_TRUE(PumpUntil([&] { p->client.Update(0.01f, true); }, [&] { return !p->client.IsConnected(); }));
        EXPECT_TRUE(p->client.DroppedByHost());
    }
    EXPECT_TRUE(own.client.IsConnected());
    EXPECT_FALSE(own.client.DroppedByHost());
    // Until the next connect or disconnect.
    stopped.client.Update(0.01f, true);
    EXPECT_TRUE(stopped.client.DroppedByHost());
    stopped.client.Disconnect();
    EXPECT_FALSE(stopped.client.DroppedByHost());

    // The frame as a client that does not know it takes it: for target 2, which names no receiver.
    Player older;
    older.node.Dispatch(kDroppedTarget, kDroppedMessageId, nullptr, 0);
    EXPECT_TRUE(older.handler.received.empty());
}

// Bytes count as a connection speaking only once it has greeted. A stranger that trickles a frame a byte every
// 2 s of the host's time goes at the handshake time all the same (after its second byte); a player whose one
// long frame comes that way, 152 s in all, is heard to its end.
TEST(NetServer, TrickledBytesKeepAPlayerButNoStrangerPastTheGreetingTime)
{
    const std::vector<std::uint8_t> frame = Frame(kServerTarget, kPing, std::string(64, 't'));
    struct Case
    {
        const char* what;
        bool greets;
        std::size_t updatesKept;
    };
    const Case cases[] = {
        {"a stranger", false, 2},
        {"a player", true, frame.size()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Host host;
        RawPeer peer(host.server.Port());
        ASSERT_TRUE(peer.connected);
        // Its first bytes bring it to the host: a player's greeting, a stranger's first byte of its frame.
        peer.Write(c.greets ? Frame(kServerTarget, kKeepAliveMessage, "") : std::vector<std::uint8_t>{frame[0]});
        ASSERT_TRUE(PumpUntil([&] { host.server.Update(0.0f); }, [&] {
            return host.server.Peers().size() == 1 && host.server.Peers()[0]->greeted == c.greets;
        }));
        const std::int32_t id = host.server.Peers()[0]->peerId;
        std::size_t kept = 0;
        for (std::size_t at = c.greets ? 0 : 1; at < frame.size() && host.server.FindPeer(id) != nullptr; ++at)
        {
            peer.Write({frame[at]});
            ASSERT_TRUE(nettest::BytesWait(host.server.FindPeer(id)->socket));
            host.server.Update(2.0f);
            kept += host.server.FindPeer(id) != nullptr ? 1 : 0;
        }
        EXPECT_EQ(kept, c.updatesKept);
        EXPECT_EQ(host.handler.Of(kPing).size(), c.greets ? 1u : 0u);
    }
}

// The host's handler turns every connection away after the Start (a notice, then CloseOnceSent), as the
// game does with latecomers. A storm of connections that greet, three times the places there are, comes at
// once, and then an honest latecomer: every one of them reads the notice and then the end of the stream,
// none a reset, and once the notices are out the host holds no one.
TEST(NetServer, TurnedAwayLatecomersAreClosedOnceToldAndHoldNoPlace)
{
    Host host;
    // All at once, as a storm taken in one Update: the places must be free again while it is taken.
    host.server.limits.acceptSecondsLeast = 60.0f;
    host.server.limits.acceptSecondsPerUpdate = 60.0f;
    host.handler.acceptPeers = false;
    host.handler.onMessage = [&](const Received& r) {
        if (r.messageId == static_cast<std::int32_t>(kxConnectMessage.Id()))
        {
            host.node.Send(kClientTarget, kPing, "started", 7, r.sender);
            EXPECT_TRUE(host.server.CloseOnceSent(r.sender));
            // Its socket took the notice: closed at once, within the Update's time for taking connections.
            EXPECT_EQ(host.server.FindPeer(r.sender), nullptr);
        }
    };
    const int port = host.server.Port();
    std::vector<net::Socket> storm;
    for (int i = 0; i < 3 * host.server.limits.maxPeers; ++i)
    {
        const net::Socket s = GreetingConnection(htonl(0x7F000002 + static_cast<std::uint32_t>(i % 16)), 0, port);
        ASSERT_NE(s, net::kInvalidSocket);
        net::SetNonBlocking(s, true);
        storm.push_back(s);
    }
    RawPeer latecomer(port);
    ASSERT_TRUE(latecomer.connected);
    latecomer.Write(Frame(kServerTarget, kKeepAliveMessage, ""));
    std::vector<StreamEnd> ends(storm.begin(), storm.end());
    ends.emplace_back(latecomer.socket);
    PumpUntil([&] { host.Update(); },
              [&] { return std::count_if(ends.begin(), ends.end(), [](StreamEnd& e) { return e.Poll(); }) ==
                           static_cast<std::ptrdiff_t>(ends.size()); });
    const StreamEnd& honest = ends.back();
    EXPECT_TRUE(honest.closed) << (honest.reset ? "reset" : "still open");
    EXPECT_EQ(honest.Messages(), std::vector<std::int32_t>{kPing});
    int told = 0;
    for (const StreamEnd& turned : ends)
    {
        told += turned.closed && turned.Messages() == std::vector<std::int32_t>{kPing} ? 1 : 0;
    }
    EXPECT_EQ(told, static_cast<int>(ends.size()));
    for (const net::Socket s : storm)
    {
        net::CloseSocket(s);
    }
    host.Update();
    EXPECT_TRUE(host.server.Peers().empty());
    EXPECT_EQ(host.server.ConnectionsRefused(), 0) << "a place was held";
    EXPECT_EQ(host.server.ConnectionsAccepted(), static_cast<std::int32_t>(storm.size()) + 1);
    EXPECT_TRUE(host.handler.Of(kxDisconnectMessage.Id()).empty());
}

// A clock whose counter moves a quarter of a millisecond each time it is read: an Update's budget of time for taking
// connections then ends after a known number of them, however fast the machine is.
class TickingClock final : public platform::ClockSource
{
public:
    TickingClock() { platform::SetClockSource(this); }
    ~TickingClock() override { platform::SetClockSource(nullptr); }
    TickingClock(const TickingClock&) = delete;
    TickingClock& operator=(const TickingClock&) = delete;
    std::uint32_t Milliseconds() override { return 5000; }
    std::int64_t Counter() override { return ++ticks; }
    std::int64_t Frequency() override { return 4000; }

    std::int64_t ticks = 0;
};

// A crowd in the listen queue ahead of a joiner: each Update takes connections for its budget of time (a quarter
// of a millisecond each here) and no longer, the rest wait in the queue in order, and the joiner is in once the
// crowd ahead of it has been taken. The budget is the Update's share of its time, within its bounds.
TEST(NetServer, AnUpdateTakesConnectionsForItsBudgetOfTimeAndNoLonger)
{
    struct Case
    {
        const char* what;
        float dt;
        float share;
        float least;
        float most;
        int perUpdate;
    };
    const Case cases[] = {
        {"its share", 0.01f, 0.5f, 0.0005f, 1.0f, 20},
        {"at most its limit", 0.1f, 0.15f, 0.0005f, 0.003f, 12},
        {"an Update of no time, at least its least", 0.0f, 0.15f, 0.0005f, 0.003f, 2},
    };
    constexpr int kCrowd = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TickingClock clock;
        Host host;
        host.server.limits.acceptShare = c.share;
        host.server.limits.acceptSecondsLeast = c.least;
        host.server.limits.acceptSecondsPerUpdate = c.most;
        std::vector<net::Socket> crowd;
        for (int i = 0; i < kCrowd; ++i)
        {
            crowd.push_back(StrangerConnection(host.server.Port(), htonl(0x7F000002 + static_cast<std::uint32_t>(i % 5))));
        }
        Player joiner;
        ASSERT_TRUE(JoinBehind(crowd, joiner, host.server.Port()));
        int updates = 0;
        int most = 0;
        while (updates < 100 && host.handler.connects.empty())
        {
            const std::int32_t before = host.server.ConnectionsAccepted();
            host.server.Update(c.dt);
            ++updates;
            most = std::max(most, host.server.ConnectionsAccepted() - before);
        }
        ASSERT_EQ(host.handler.connects.size(), 1u);
        EXPECT_EQ(host.handler.connects[0].address, u"127.0.0.1");
        EXPECT_EQ(most, c.perUpdate);
        EXPECT_EQ(updates, (kCrowd + c.perUpdate) / c.perUpdate) << "the joiner waited more than the crowd ahead";
        for (const net::Socket s : crowd)
        {
            net::CloseSocket(s);
        }
    }
}

// Connections that never send a byte are the system's to hold: it does not queue them for the host (not within
// its silent connections' time), so a crowd of them takes no place ahead of a joiner, however few connections the
// host takes an Update (its least here), and the host takes none of them.
TEST(NetServer, AConnectionThatNeverSpeaksNeverReachesTheHost)
{
    Host host;
    host.server.limits.acceptShare = 0.0f;
    host.server.limits.acceptSecondsLeast = 0.0f;
    std::vector<net::Socket> mute;
    for (std::uint32_t i = 0; i < 300; ++i)
    {
        mute.push_back(nettest::MuteConnection(host.server.Port(), htonl(0x7F000002 + i % 8)));
    }
    Player joiner;
    ASSERT_TRUE(JoinBehind(mute, joiner, host.server.Port()));
    host.server.Update(0.0f);
    EXPECT_EQ(host.handler.connects.size(), 1u) << "the joiner waited behind connections that never spoke";
    EXPECT_EQ(host.server.ConnectionsAccepted(), 1);
    for (const net::Socket s : mute)
    {
        net::CloseSocket(s);
    }
}

// A crowd of connections that never greet, from 64 addresses, turned over until what the network's
// addresses may log together is used up (the log's clock held, so nothing refills): a player the host
// admitted still has every line of its own.
TEST(NetServer, AStrangersCrowdLeavesAPlayersLogLinesAlone)
{
    HeldClock clock;
    LogCapture log(3);
    Host host;
    host.server.limits.maxWaiting = 8;
    host.server.limits.maxWaitingPerAddress = 1;
    Player player;
    ASSERT_TRUE(JoinHost(host, player));
    std::vector<StrangerFrom> crowd;
    for (std::uint32_t a = 0; a < 64; ++a)
    {
        const std::uint32_t from = htonl(0x7F000002 + a);
        crowd.push_back({from, StrangerConnection(host.server.Port(), from)});
    }
    const std::int64_t suppressedBefore = gLog->SuppressedLines();
    ASSERT_TRUE(PumpUntil(
        [&] {
            nettest::ReopenClosed(crowd, host.server.Port());
            host.Update();
            player.Update();
        },
        [&] { return gLog->SuppressedLines() - suppressedBefore > 100; }))
        << "the crowd never used up the lines of the network's addresses";
    // A frame that the host refuses with a line: the player's.
    player.node.Send(kServerTarget, static_cast<std::int32_t>(kxConnectMessage.Id()), "x", 1);
    ASSERT_TRUE(PumpUntil(
        [&] {
            host.Update();
            player.Update();
        },
        [&] { return log.Has(u"sent a local-only message"); }))
        << "the player's line was held back for the crowd";
    for (const StrangerFrom& m : crowd)
    {
        net::CloseSocket(m.socket);
    }
}

// A listener on loopback whose queue of one is full: a further connect to it is dropped, and pending.
struct FullListener
{
    FullListener()
    {
        listener = net::OpenSocket(net::SocketKind::Stream);
        EXPECT_EQ(net::Bind(listener, kLoopback, 0), 0);
        EXPECT_EQ(net::Listen(listener, 1), 0);
        net::SetNonBlocking(listener, true);
        port = net::LocalPort(listener);
        // A backlog of one holds two connections; a third is dropped.
        for (int i = 0; i < 2; ++i)
        {
            ahead.push_back(nettest::MuteConnection(port, kLoopback));
            EXPECT_TRUE(PumpUntil(
                [] {}, [&] { return net::PollConnect(ahead.back()) == net::ConnectProgress::Connected; }));
        }
    }
    ~FullListener()
    {
        for (const net::Socket s : ahead)
        {
            net::CloseSocket(s);
        }
        net::CloseSocket(listener);
    }
    // Takes the two connections ahead from the queue.
    void MakeRoom()
    {
        for (int i = 0; i < 2; ++i)
        {
            net::Socket taken = net::kInvalidSocket;
            ASSERT_TRUE(
                PumpUntil([] {}, [&] { return (taken = net::Accept(listener)) != net::kInvalidSocket; }));
            net::CloseSocket(taken);
        }
    }

    net::Socket listener = net::kInvalidSocket;
    int port = 0;
    std::vector<net::Socket> ahead;
};

int OpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        ++count;
    }
    return count;
}

// A host whose listen queue is full drops the connect it is sent; the system would send it again only after a
// second. The client tries again itself a quarter of a second (of its Updates' time) later, so once the queue
// has room it is through long before that, and it keeps a single connection.
TEST(NetClient, AConnectTheHostDroppedIsTriedAgainWithinAQuarterSecond)
{
    FullListener host;
    Player joiner;
    ASSERT_TRUE(joiner.client.Connect(u"127.0.0.1", host.port));
    EXPECT_EQ(joiner.client.GetState(), kxNetClient::State::Connecting);
    host.MakeRoom();
    float seconds = 0.0f;
    while (seconds < kxNetClient::kConnectRetrySeconds &&
           joiner.client.GetState() != kxNetClient::State::Connected)
    {
        joiner.client.Update(0.05f, true);
        seconds += 0.05f;
    }
    // The retry's handshake, however long this machine takes over it; no further Update time passes.
    EXPECT_TRUE(PumpUntil([&] { joiner.client.Update(0.0f, true); },
                          [&] { return joiner.client.GetState() == kxNetClient::State::Connected; }));
    EXPECT_LE(seconds, kxNetClient::kConnectRetrySeconds + 0.1f);
    // Every connection that reached the queue: the system's own resend of the first may have landed too, if
    // this machine stalled for a second, but the client keeps one of them and closes any other.
    std::vector<net::Socket> taken;
    const auto takeAll = [&]
    {
        for (net::Socket s; (s = net::Accept(host.listener)) != net::kInvalidSocket;)
        {
            taken.push_back(s);
        }
    };
    PumpUntil(takeAll, [&] { return !taken.empty(); });
    nettest::PumpFor(takeAll);
    int open = 0;
    for (const net::Socket s : taken)
    {
        // The kept connection has greeted the host or is silent; a closed one reads its end.
        net::SetNonBlocking(s, true);
        char byte = 0;
        const int got = net::Recv(s, &byte, 1);
        open += got > 0 || (got < 0 && net::LastError() == net::SocketError::WouldBlock) ? 1 : 0;
        net::CloseSocket(s);
    }
    EXPECT_EQ(open, 1) << "the client keeps a single connection";
}

// This process's sockets other than `known` that are connected to the port at this end.
std::vector<net::Socket> ConnectionsTo(int port, const std::vector<net::Socket>& known)
{
    std::vector<net::Socket> found;
    for (net::Socket fd = 3; fd < 4096; ++fd)
    {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (std::find(known.begin(), known.end(), fd) == known.end() &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port)
        {
            found.push_back(fd);
        }
    }
    return found;
}

// The retry that is through is the connection the client keeps: the host's end of it reads the greeting and
// then stays open while the client lives. Every other connect of the joiner is closed in the Update that finds
// one through, so that the host does not hold them as strangers waiting to greet.
TEST(NetClient, TheRetryThatIsThroughIsTheConnectionKept)
{
    FullListener host;
    const int before = OpenDescriptors();
    Player joiner;
    ASSERT_TRUE(joiner.client.Connect(u"127.0.0.1", host.port));
    host.MakeRoom();
    joiner.client.Update(kxNetClient::kConnectRetrySeconds, true);
    ASSERT_TRUE(PumpUntil([&] { joiner.client.Update(0.0f, true); },
                          [&] { return joiner.client.GetState() == kxNetClient::State::Connected; }));
    const int kept = joiner.client.LocalPort();
    EXPECT_EQ(OpenDescriptors(), before + 1) << "connects of the joiner's besides the one it keeps";

    // The host takes the kept connection from its queue (behind any other the system let through).
    net::Socket taken = net::kInvalidSocket;
    std::vector<net::Socket> others;
    ASSERT_TRUE(PumpUntil([] {}, [&] {
        int from = 0;
        const net::Socket s = net::Accept(host.listener, nullptr, &from);
        if (s != net::kInvalidSocket)
        {
            (from == kept ? taken : others.emplace_back()) = s;
        }
        return taken != net::kInvalidSocket;
    }));
    net::SetNonBlocking(taken, true);
    // The joiner is through once the host's system has taken its greeting: it waits there already.
    std::uint8_t greeting[kFrameHeaderSize + 1] = {};
    ASSERT_EQ(net::Recv(taken, greeting, sizeof greeting), static_cast<int>(kFrameHeaderSize)) << "the greeting alone";
    EXPECT_EQ(LoadLE32(greeting + 4), kKeepAliveMessage);
    nettest::PumpFor([&] { joiner.client.Update(0.0f, true); });
    char byte = 0;
    EXPECT_EQ(net::Recv(taken, &byte, 1), net::kSocketError);
    EXPECT_EQ(net::LastError(), net::SocketError::WouldBlock) << "the host's end of the kept connection closed";
    for (const net::Socket s : others)
    {
        net::CloseSocket(s);
    }
    net::CloseSocket(taken);
}

// Connections in the listen queue of the listener on the port, as the system lists it; -1 when none listens.
int ListenQueueLength(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (state == "0A" && std::stoi(local.substr(local.find(':') + 1), nullptr, 16) == port)
        {
            return std::stoi(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
    }
    return -1;
}

// A non-blocking listener on loopback whose system holds a connection back until its first bytes, as a game's
// host's does; invalid when the system refuses any of it.
net::Socket DeferringListener(int backlog)
{
    const net::Socket listener = net::OpenSocket(net::SocketKind::Stream);
    const int deferSeconds = 60;
    if (net::Bind(listener, kLoopback, 0) != 0 ||
        setsockopt(listener, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof deferSeconds) != 0 ||
        net::Listen(listener, backlog) != 0)
    {
        net::CloseSocket(listener);
        return net::kInvalidSocket;
    }
    net::SetNonBlocking(listener, true);
    return listener;
}

// A host whose listen queue is full when a joiner's handshake is done and when its greeting comes (here a
// listener whose system holds a connection back until its first bytes, and whose queue is filled by others): the
// joiner's end counts the connection through, yet the host's system let the handshake fall and holds nothing
// of it, and the greeting goes unanswered. The joiner is not connected until the host's system takes a
// greeting of its, and it never has two greetings waiting at once, so that a host that takes them all has one
// player of the join; once the queue has room it is in, however long it has been trying (its connects are
// renewed meanwhile); a queue that stays full is given up on at the connect's time limit, and the joiner is told.
TEST(NetClient, AHandshakeTheHostsFullQueueLetFallIsNoConnection)
{
    struct Case
    {
        const char* what;
        // Seconds of the joiner's time after which the queue has room; below 0, never.
        float roomAfter;
    };
    const Case cases[] = {
        {"the queue gets room at once", 0.0f},
        {"the queue gets room after more connects than the joiner keeps", 3.0f},
        {"the queue stays full", -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The system queues one connection more than the backlog. It holds handshakes back as long as fewer than
        // the backlog wait, more than the joiner's connects: past that it would answer with cookies, and a
        // cookie's handshake is queued without waiting for bytes.
        constexpr int kBacklog = 2 * kxNetClient::kConnectAttempts;
        const net::Socket listener = DeferringListener(kBacklog);
        ASSERT_NE(listener, net::kInvalidSocket);
        const int port = net::LocalPort(listener);
        const auto connectTo = [&](bool speak) {
            const net::Socket s = net::OpenSocket(net::SocketKind::Stream);
            EXPECT_EQ(net::Connect(s, kLoopback, port), 0);
            const char byte = 1;
            EXPECT_TRUE(!speak || net::Send(s, &byte, 1) == 1);
            return s;
        };
        // `later` is through and held back until it speaks; the others fill the queue.
        const net::Socket later = connectTo(false);
        std::vector<net::Socket> known{listener, later};
        for (int i = 0; i <= kBacklog; ++i)
        {
            known.push_back(connectTo(true));
        }
        ASSERT_TRUE(PumpUntil([] {}, [&] { return ListenQueueLength(port) == kBacklog + 1; }));
        Player joiner;
        ASSERT_TRUE(joiner.client.Connect(u"127.0.0.1", port));
        // Room for one: the system sends the joiner's dropped connect again a second later, and its handshake is
        // done then, without an Update of the joiner's.
        const net::Socket first = net::Accept(listener);
        ASSERT_NE(first, net::kInvalidSocket);
        known.push_back(first);
        ASSERT_TRUE(PumpUntil([] {}, [&] { return !ConnectionsTo(port, known).empty(); }));
        // The queue is full again before the joiner greets.
        const char byte = 1;
        ASSERT_EQ(net::Send(later, &byte, 1), 1);
        ASSERT_TRUE(PumpUntil([] {}, [&] { return ListenQueueLength(port) == kBacklog + 1; }));
        float seconds = 0.0f;
        const auto step = [&](float dt) {
            joiner.client.Update(dt, true);
            seconds += dt;
            platform::SleepMilliseconds(1);
        };
        // The joiner greets on its one connect, and the system sends the greeting again before a second connect
        // is due: the connect gives way and another takes its place; the join goes on.
        step(0.01f);
        const std::vector<net::Socket> greeting = ConnectionsTo(port, known);
        ASSERT_EQ(greeting.size(), 1u);
        ASSERT_GT(net::UnacknowledgedBytes(greeting.front()), 0);
        const int sentAgain = net::TimesSentAgain(greeting.front());
        ASSERT_TRUE(PumpUntil([] {}, [&] { return net::TimesSentAgain(greeting.front()) > sentAgain; }));
        while (seconds < 0.2f)
        {
            step(0.01f);
        }
        EXPECT_EQ(joiner.client.GetState(), kxNetClient::State::Connecting) << "the host holds nothing of the join";
        EXPECT_STREQ(joiner.client.FailureReason(), "");
        if (c.roomAfter < 0.0f)
        {
            while (seconds < 2.0f * kxNetClient::kConnectSeconds &&
                   joiner.client.GetState() != kxNetClient::State::Failed)
            {
                step(0.25f);
            }
            EXPECT_EQ(joiner.client.GetState(), kxNetClient::State::Failed);
            EXPECT_STREQ(joiner.client.FailureReason(), "no answer in time");
            EXPECT_LE(seconds, kxNetClient::kConnectSeconds + 0.25f);
        }
        else
        {
            while (seconds < c.roomAfter)
            {
                step(0.05f);
            }
            ASSERT_EQ(joiner.client.GetState(), kxNetClient::State::Connecting);
            // From here the host takes every connection the system lets through, as a game's host does: a
            // greeting sent again just as the host got room may be queued as its connect gives way, and the
            // host takes that one and finds it gone.
            std::vector<std::pair<net::Socket, int>> taken;
            const auto take = [&] {
                int from = 0;
                for (net::Socket t; (t = net::Accept(listener, nullptr, &from)) != net::kInvalidSocket;)
                {
                    known.push_back(t);
                    taken.emplace_back(t, from);
                }
            };
            // The system's resends and the joiner's connects take the machine's time; the joiner's runs no
            // faster, a millisecond a step.
            ASSERT_TRUE(PumpUntil([&] { take(); step(0.001f); },
                                  [&] { return joiner.client.GetState() != kxNetClient::State::Connecting; }));
            ASSERT_EQ(joiner.client.GetState(), kxNetClient::State::Connected) << joiner.client.FailureReason();
            // One of the connections the host takes is the joiner's, and its greeting is there.
            const int joinedPort = joiner.client.LocalPort();
            const auto joined = [&] {
                return std::find_if(taken.begin(), taken.end(), [&](const auto& t) { return t.second == joinedPort; });
            };
            ASSERT_TRUE(PumpUntil(take, [&] { return joined() != taken.end(); }));
            EXPECT_TRUE(nettest::BytesWait(joined()->first));
        }
        for (const net::Socket s : known)
        {
            net::CloseSocket(s);
        }
    }
}

// A joiner whose greeting waits for the host's system keeps its other connects' greetings back, their
// handshakes done: a host that took them all would admit each as a player. Here the host's listen queue is full
// when the greeting comes (the system holds a handshake back until its first bytes, and the queue holds four),
// as behind a crowd; a long round trip does the same. Once the host has room the joiner is through.
TEST(NetClient, OnlyOneConnectOfAJoinerGreetsAtATime)
{
    // The system holds up to three handshakes back and queues four connections.
    constexpr int kBacklog = 3;
    const net::Socket listener = DeferringListener(kBacklog);
    ASSERT_NE(listener, net::kInvalidSocket);
    const int port = net::LocalPort(listener);
    std::vector<net::Socket> known{listener};
    // Connections that speak at once and so take places in the queue, until it is full.
    const auto fillQueue = [&] {
        for (int queued = ListenQueueLength(port); queued < kBacklog + 1; ++queued)
        {
            const net::Socket s = net::OpenSocket(net::SocketKind::Stream);
            known.push_back(s);
            ASSERT_EQ(net::Connect(s, kLoopback, port), 0);
            const char byte = 1;
            ASSERT_EQ(net::Send(s, &byte, 1), 1);
        }
        ASSERT_TRUE(PumpUntil([] {}, [&] { return ListenQueueLength(port) == kBacklog + 1; }));
    };
    const auto takeOne = [&] {
        net::Socket taken = net::kInvalidSocket;
        ASSERT_TRUE(PumpUntil([] {}, [&] { return (taken = net::Accept(listener)) != net::kInvalidSocket; }));
        known.push_back(taken);
    };
    // The joiner's connects whose greetings the host's system has not acknowledged.
    const auto waiting = [&] {
        int greetings = 0;
        for (const net::Socket s : ConnectionsTo(port, known))
        {
            greetings += net::UnacknowledgedBytes(s) > 0 ? 1 : 0;
        }
        return greetings;
    };
    fillQueue();
    Player joiner;
    ASSERT_TRUE(joiner.client.Connect(u"127.0.0.1", port));
    // Room for one: the system sends the joiner's dropped connect again a second later, and its handshake is done
    // then. The queue is full again before the joiner greets on it.
    takeOne();
    ASSERT_TRUE(PumpUntil([] {}, [&] { return ConnectionsTo(port, known).size() == 1; }));
    fillQueue();
    joiner.client.Update(0.0f, true);
    const net::Socket first = ConnectionsTo(port, known).front();
    ASSERT_GT(net::UnacknowledgedBytes(first), 0) << "the host's system took a greeting it had no room for";
    // Room again while the joiner's next connect's handshake is done, and none when the joiner looks.
    takeOne();
    joiner.client.Update(kxNetClient::kConnectRetrySeconds, true);
    ASSERT_TRUE(PumpUntil([] {}, [&] {
        return ConnectionsTo(port, known).size() == 2 || net::UnacknowledgedBytes(first) == 0;
    }));
    fillQueue();
    if (net::UnacknowledgedBytes(first) == 0)
    {
        // The system sent the first greeting again while the host had room (a machine slower than its quarter of a
        // second): there was no second greeting to hold back.
        GTEST_SKIP() << "the first greeting was taken before the second connect was through";
    }
    joiner.client.Update(0.0f, true);
    EXPECT_EQ(waiting(), 1) << "greetings of one join waiting at once";
    // The system sends the first greeting again, untaken: it gives way, and the next connect greets.
    const int sentAgain = net::TimesSentAgain(first);
    ASSERT_TRUE(PumpUntil([] {}, [&] { return net::TimesSentAgain(first) > sentAgain; }));
    joiner.client.Update(0.0f, true);
    const std::vector<net::Socket> left = ConnectionsTo(port, known);
    ASSERT_EQ(left.size(), 1u) << "the connect whose greeting went untaken is still open";
    EXPECT_NE(left.front(), first);
    EXPECT_EQ(waiting(), 1) << "the next connect's greeting";
    // The host gets room for everyone; the joiner is through on the one greeting the host holds.
    int mostWaiting = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (net::Socket s; (s = net::Accept(listener)) != net::kInvalidSocket;)
            {
                known.push_back(s);
            }
            mostWaiting = std::max(mostWaiting, waiting());
            joiner.client.Update(0.001f, true);
        },
        [&] { return joiner.client.GetState() != kxNetClient::State::Connecting; }));
    ASSERT_EQ(joiner.client.GetState(), kxNetClient::State::Connected) << joiner.client.FailureReason();
    EXPECT_LE(mostWaiting, 1);
    for (const net::Socket s : known)
    {
        net::CloseSocket(s);
    }
}

// A client that goes while its connect is still being tried again closes every attempt.
TEST(NetClient, AClientGoneMidConnectClosesItsRetries)
{
    FullListener host;
    const int before = OpenDescriptors();
    {
        Player joiner;
        ASSERT_TRUE(joiner.client.Connect(u"127.0.0.1", host.port));
        for (int i = 0; i < 4; ++i)
        {
            joiner.client.Update(kxNetClient::kConnectRetrySeconds, true);
        }
        ASSERT_EQ(joiner.client.GetState(), kxNetClient::State::Connecting);
        EXPECT_GE(OpenDescriptors(), before + 4) << "the first connect and its retries";
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// The host's word that it dropped this machine is the transport's own frame: for target 2, with nothing in it.
// A frame that only carries its message id, for another target or with bytes in it, says nothing of the kind,
// whether it is read at once or found held when the connection ends.
TEST(NetClient, OnlyTheTransportsOwnFrameSaysTheHostDroppedThisMachine)
{
    struct Case
    {
        const char* what;
        std::int32_t target;
        std::string payload;
        bool dropped;
    };
    const Case cases[] = {
        {"the word", kDroppedTarget, "", true},
        {"for the default handler", kClientTarget, "", false},
        {"for an entity", 5, "", false},
        {"with bytes in it", kDroppedTarget, "abcd", false},
    };
    for (const Case& c : cases)
    {
        for (const bool held : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (held ? ", held" : ", read at once"));
            const net::Socket listener = net::OpenSocket(net::SocketKind::Stream);
            ASSERT_EQ(net::Bind(listener, kLoopback, 0), 0);
            ASSERT_EQ(net::Listen(listener, 1), 0);
            Player player;
            ASSERT_TRUE(player.client.Connect(u"127.0.0.1", net::LocalPort(listener)));
            const net::Socket host = net::Accept(listener);
            ASSERT_NE(host, net::kInvalidSocket);
            player.client.HoldFrames(held);
            std::vector<std::uint8_t> bytes = Frame(c.target, kDroppedMessageId, c.payload);
            const std::vector<std::uint8_t> after = Frame(kClientTarget, kPing, "after");
            bytes.insert(bytes.end(), after.begin(), after.end());
            ASSERT_EQ(net::Send(host, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
            if (held)
            {
                net::CloseSocket(host);
            }
            ASSERT_TRUE(PumpUntil([&] { player.Update(); },
                                  [&] { return !player.client.IsConnected() || !player.handler.Of(kPing).empty(); }));
            EXPECT_EQ(player.client.DroppedByHost(), c.dropped);
            if (!held)
            {
                EXPECT_EQ(player.client.IsConnected(), !c.dropped);
                net::CloseSocket(host);
            }
            net::CloseSocket(listener);
        }
    }
}

// A player whose world is not loaded yet holds the host's frames while the host keeps sending, well past
// its buffer of 64 KB: what waits in the socket shows the host is there, for 30 s of the player's time.
TEST(NetClient, AClientHoldingFramesHearsAHostThatKeepsSending)
{
    Host host;
    Player player;
    ASSERT_TRUE(JoinHost(host, player));
    player.client.HoldFrames(true);
    const std::string kilobyte(1024, 'k');
    float mostSilence = 0.0f;
    for (int update = 0; update < 120; ++update)
    {
        host.node.Send(kClientTarget, kPing, kilobyte.data(), static_cast<std::int32_t>(kilobyte.size()), 0);
        host.server.Update(0.25f);
        ASSERT_TRUE(nettest::BytesWait(nettest::SocketOnLocalPort(player.client.LocalPort())));
        player.client.Update(0.25f, true);
        mostSilence = std::max(mostSilence, player.client.HostSilence());
    }
    EXPECT_TRUE(player.client.IsConnected());
    EXPECT_EQ(host.server.Peers().size(), 1u);
    EXPECT_LT(mostSilence, 1.0f);
    // Let go, the frames come in order.
    player.client.HoldFrames(false);
    ASSERT_TRUE(PumpUntil([&] { player.Update(); }, [&] { return player.handler.Of(kPing).size() == 120; }));
}

} // namespace
