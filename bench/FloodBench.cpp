// What hostile peers can make a host do, measured in the game's own time (each frame 1/60 s):
// - BM_LobbyChatFlood: two joined machines send chat lines and renames as fast as their sockets take them
//   for 2 s while an honest machine plays along. Counters: honest_dropped (the honest machine or the host's
//   own player lost, 0 or 1), host_frame_ms and host_frame_max_ms (the host lobby's update, wall time),
//   refused (relays held back).
// - BM_ConnectStorm/N: N connections that never speak, from another address, 25 a frame; an honest
//   machine connects a third of the way in, another once the storm is over and closed. Counters: join_ms
//   and join_after_ms, from connecting to the lobby's login, in game time.
// - BM_LogFloodRandomIds: one peer sends frames of random message ids to an entity of the host for 30 s
//   of game time. Counter: lines_per_s, the log lines that reach a sink, per second of game time (the
//   peer's burst at the start included).
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HostedLobby.h"
#include "engine/core/ByteOrder.h"
#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "game/frontend/LobbyMessages.h"
#include "platform/core/Clock.h"
#include "platform/net/Socket.h"
#include "support/EngineDoubles.h"
#include "support/LogCapture.h"

namespace net = platform::net;

namespace
{

constexpr float kFrame = 1.0f / 60.0f;

// A joined machine without a lobby of its own: it keeps its login and answers nothing.
class LoginKeeper final : public kxMessageHandler
{
public:
    std::u16string& GetTypeName(std::u16string& out) const override { return out = u"LoginKeeper"; }
    std::uint32_t GetTypeId() const override { return 0; }
    bool CanHandle(std::int32_t) const override { return true; }
    int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t) override
    {
        if (messageId == static_cast<std::int32_t>(kxLogin.Id()) && size == kLoginSize)
        {
            ownId = LoadLE32(static_cast<const std::uint8_t*>(payload));
        }
        return 1;
    }
    std::int32_t ownId = 0;
};

struct Machine
{
    explicit Machine(int port)
    {
        node.AttachClient(&client);
        node.defaultHandler = &keeper;
        client.Connect(u"127.0.0.1", port);
    }
    ~Machine() { client.Disconnect(); }
    void Send(const kxTypeName& message, const void* payload, std::int32_t size)
    {
        node.Send(kServerTarget, static_cast<std::int32_t>(message.Id()), payload, size);
    }

    kxNetClient client;
    kxClientNode node;
    LoginKeeper keeper;
};

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs `round` in every iteration on a lobby hosted anew, its own player logged in; skips the benchmark
// when there is none.
template <typename Round>
void ForEachHostedLobby(benchmark::State& state, Round round)
{
    for (auto _ : state)
    {
        HostedLobby host;
        if (host.lobby == nullptr)
        {
            state.SkipWithError("no GL device or no listening socket");
            return;
        }
        for (int i = 0; i < 20000 && host.lobby->players.empty(); ++i)
        {
            host.lobby->Update(0.0f);
        }
        if (!round(host, *host.lobby))
        {
            return;
        }
    }
}

void BM_LobbyChatFlood(benchmark::State& state)
{
    double dropped = 0.0;
    double frameSum = 0.0;
    double frameMax = 0.0;
    double frames = 0.0;
    double refused = 0.0;
    ForEachHostedLobby(state, [&](HostedLobby& host, kxNewCarMPSection& lobby) {
        Machine honest(host.Port());
        std::vector<std::unique_ptr<Machine>> flooders;
        flooders.push_back(std::make_unique<Machine>(host.Port()));
        flooders.push_back(std::make_unique<Machine>(host.Port()));
        const auto pumpOthers = [&](float dt) {
            honest.client.Update(dt, true);
            for (auto& f : flooders)
            {
                f->client.Update(dt, true);
            }
        };
        for (int i = 0; i < 20000 && (lobby.players.size() < 4 || honest.keeper.ownId == 0); ++i)
        {
            lobby.Update(0.0f);
            pumpOthers(0.0f);
        }
        if (lobby.players.size() != 4)
        {
            state.SkipWithError("the machines did not log in");
            return false;
        }
        const std::int32_t honestId = honest.keeper.ownId;
        const std::vector<std::uint8_t> chat(2 * kMaxChatCharacters, 'x');
        std::uint8_t choices[kPlayerMessageSize];
        for (int frame = 0; frame < 120; ++frame)
        {
            for (std::size_t f = 0; f < flooders.size(); ++f)
            {
                Machine& m = *flooders[f];
                // As much as the socket takes this frame.
                for (int i = 0; i < 400; ++i)
                {
                    WritePlayerMessage(kxPlayerRecord{m.keeper.ownId, FormatWide("Flood%d", frame * 400 + i), 0, 0, 0},
                                       choices);
                    m.Send(kxPlayerMessage, choices, kPlayerMessageSize);
                    if (m.client.SendFrame(kServerTarget, static_cast<std::int32_t>(kxChatMessage.Id()), chat.data(),
                                           static_cast<std::int32_t>(chat.size())) <= 0)
                    {
                        break;
                    }
                }
            }
            const auto start = std::chrono::steady_clock::now();
            lobby.Update(kFrame);
            const double took = Milliseconds(std::chrono::steady_clock::now() - start);
            frameSum += took;
            frameMax = std::max(frameMax, took);
            frames += 1.0;
            pumpOthers(kFrame);
        }
        const bool honestThere = lobby.FindPlayer(honestId) != nullptr && honest.client.IsConnected();
        const bool ownThere = lobby.FindPlayer(lobby.ownId) != nullptr;
        dropped = std::max(dropped, honestThere && ownThere ? 0.0 : 1.0);
        refused += static_cast<double>(lobby.refusedRelays);
        return true;
    });
    state.counters["honest_dropped"] = dropped;
    state.counters["host_frame_ms"] = frames > 0.0 ? frameSum / frames : 0.0;
    state.counters["host_frame_max_ms"] = frameMax;
    state.counters["refused"] = benchmark::Counter(refused, benchmark::Counter::kAvgIterations);
}

// As many descriptors as the storm needs, where the system allows.
void RaiseDescriptorLimit(rlim_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted)
    {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void BM_ConnectStorm(benchmark::State& state)
{
    const int attempts = static_cast<int>(state.range(0));
    RaiseDescriptorLimit(static_cast<rlim_t>(attempts) + 512);
    const std::uint32_t attacker = htonl(0x7F000002);
    double joinMs = 0.0;
    double joinAfterMs = 0.0;
    double refused = 0.0;
    ForEachHostedLobby(state, [&](HostedLobby& host, kxNewCarMPSection& lobby) {
        std::vector<net::Socket> storm;
        std::unique_ptr<Machine> joiner;
        int joinedAt = -1;
        const int joinAt = attempts / 25 / 3;
        int frame = 0;
        // The frames until the joiner's login, the storm going on meanwhile; 60 s of game time at most.
        for (; frame < 3600 && (static_cast<int>(storm.size()) < attempts || joinedAt < 0); ++frame)
        {
            for (int k = 0; k < 25 && static_cast<int>(storm.size()) < attempts; ++k)
            {
                const net::Socket s = net::OpenSocket(net::SocketKind::Stream);
                if (s == net::kInvalidSocket)
                {
                    break;
                }
                net::SetNonBlocking(s, true);
                net::Bind(s, attacker, 0);
                net::Connect(s, htonl(0x7F000001), host.Port());
                storm.push_back(s);
            }
            if (frame == joinAt)
            {
                joiner = std::make_unique<Machine>(host.Port());
            }
            lobby.Update(kFrame);
            if (joiner != nullptr)
            {
                joiner->client.Update(kFrame, true);
                if (joinedAt < 0 && joiner->keeper.ownId != 0)
                {
                    joinedAt = frame;
                }
            }
            platform::SleepMilliseconds(1);
        }
        joinMs = joinedAt < 0 ? 60000.0 : (joinedAt - joinAt) * kFrame * 1000.0;
        refused = host.Server().ConnectionsRefused();
        for (const net::Socket s : storm)
        {
            net::CloseSocket(s);
        }
        // After the storm: the closed connections are let go and another machine joins.
        Machine after(host.Port());
        int afterFrames = 0;
        for (; afterFrames < 3600 && after.keeper.ownId == 0; ++afterFrames)
        {
            lobby.Update(kFrame);
            joiner->client.Update(kFrame, true);
            after.client.Update(kFrame, true);
            platform::SleepMilliseconds(1);
        }
        joinAfterMs = afterFrames * kFrame * 1000.0;
        return true;
    });
    state.counters["join_ms"] = joinMs;
    state.counters["join_after_ms"] = joinAfterMs;
    state.counters["refused"] = refused;
}

// An entity of the host that takes nothing a peer sends it.
class Sealed final : public kxEntity
{
    KX_DECLARE_TYPE(Sealed)
    KX_DECLARE_HANDLERS(Sealed, kxEntity, kxOn<kxUpdate, &Sealed::OnUpdate>)

public:
    void OnUpdate() {}
};

void BM_LogFloodRandomIds(benchmark::State& state)
{
    StepClock clock;
    platform::SetClockSource(&clock);
    double linesPerSecond = 0.0;
    for (auto _ : state)
    {
        kxNetServer server;
        kxServerNode node;
        node.AttachServer(&server);
        if (!server.Start(u"127.0.0.1", 0, false))
        {
            state.SkipWithError("no listening socket");
            break;
        }
        Sealed sealed;
        node.Add(&sealed);
        kxNetClient peer;
        kxClientNode peerNode;
        peerNode.AttachClient(&peer);
        peer.Connect(u"127.0.0.1", server.Port());
        LogCapture log(3);
        gLog->SetLevel(3);
        std::uint32_t id = 1;
        constexpr int kFrames = 1800;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int i = 0; i < 200; ++i)
            {
                id = id * 1664525u + 1013904223u;
                if (peer.SendFrame(sealed.id, static_cast<std::int32_t>(id >> 1), &id, 4) <= 0)
                {
                    break;
                }
            }
            peer.Update(kFrame, true);
            server.Update(kFrame);
            clock.Advance(kFrame);
            gLog->FlushSuppressed();
        }
        linesPerSecond = static_cast<double>(log.Lines().size()) / (kFrames * kFrame);
        node.Remove(&sealed);
        peer.Disconnect();
        gLog->RecomputeLevel();
    }
    platform::SetClockSource(nullptr);
    state.counters["lines_per_s"] = linesPerSecond;
}

} // namespace

BENCHMARK(BM_LobbyChatFlood)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectStorm)->Arg(3000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogFloodRandomIds)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
