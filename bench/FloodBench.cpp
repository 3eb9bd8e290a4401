// What hostile peers can make a host do, measured in the game's own time (each frame 1/60 s):
// - BM_LobbyChatFlood: two joined machines send chat lines and renames as fast as their sockets take them
//   for 2 s while an honest machine plays along. Counters: honest_dropped (the honest machine or the host's
//   own player lost, 0 or 1), host_frame_ms and host_frame_max_ms (the host lobby's update, wall time),
//   refused (relays held back).
// - BM_ConnectStormFromOneAddress/N: N connections that never speak, from another address, 25 a frame;
//   an honest machine connects a third of the way in, another once the storm is over and closed. Counters:
//   join_ms and join_after_ms, from connecting to the lobby's login, in game time. (The host's system queues
//   no connection that says nothing, so the host refuses none of these; ConnectStormBench's storm speaks.)
// - BM_LogFloodRandomIds: one peer sends frames of random message ids to an entity of the host for 30 s
//   of game time. Counter: lines_per_s, the log lines that reach a sink, per second of game time (the
//   peer's burst at the start included).
// - BM_ConnectStormManyAddresses/N: N addresses (127.0.0.2 on) hold four connections each that never
//   speak, each opened again as soon as the host closes it; an honest machine connects after a second.
//   Counters: join_ms (connect to login, game time), refused (connections the host closed), storm_reopens
//   (none are, as above).
// - BM_LogFloodReconnect: a peer connects, sends 100 frames that are refused, closes and connects again,
//   every frame, for 60 s of game time (the log's clock is the game's). Counter: lines_per_s as above.
// - BM_GlyphFlood: a joined machine renames its player ten times a second and chats every half second
//   (the lobby's pace) with characters never drawn before (CJK, then Hangul), for 60 s of game time,
//   while the host draws its lobby frame by frame on the GL device. Counters: host_frame_ms and
//   host_frame_max_ms (the host's whole frame, wall time), host_frame_cpu_ms and host_frame_cpu_max_ms
//   (the same frames in processor time of the host's thread, which a busy machine does not inflate),
//   frames_over_33ms and host_frame_p999_ms (wall time), memory_growth_mb (resident memory, end less
//   start), new_characters. Argument 0 floods with letters drawn all along instead, for comparison.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HostedLobby.h"
#include "SelectMenuSetup.h"
#include "engine/core/ByteOrder.h"
#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "game/frontend/LobbyMessages.h"
#include "platform/core/Clock.h"
#include "engine/runtime/Engine.h"
#include "engine/render/Video.h"
#include "platform/net/Socket.h"
#include "support/EngineDoubles.h"
#include "support/LogCapture.h"

namespace net = platform::net;

namespace
{

constexpr float kFloodFrame = 1.0f / 60.0f;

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

double FloodMilliseconds(std::chrono::steady_clock::duration d)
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
        host.WaitForHostLogin();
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
            lobby.Update(kFloodFrame);
            const double took = FloodMilliseconds(std::chrono::steady_clock::now() - start);
            frameSum += took;
            frameMax = std::max(frameMax, took);
            frames += 1.0;
            pumpOthers(kFloodFrame);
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

void BM_ConnectStormFromOneAddress(benchmark::State& state)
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
            lobby.Update(kFloodFrame);
            if (joiner != nullptr)
            {
                joiner->client.Update(kFloodFrame, true);
                if (joinedAt < 0 && joiner->keeper.ownId != 0)
                {
                    joinedAt = frame;
                }
            }
            platform::SleepMilliseconds(1);
        }
        joinMs = joinedAt < 0 ? 60000.0 : (joinedAt - joinAt) * kFloodFrame * 1000.0;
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
            lobby.Update(kFloodFrame);
            joiner->client.Update(kFloodFrame, true);
            after.client.Update(kFloodFrame, true);
            platform::SleepMilliseconds(1);
        }
        joinAfterMs = afterFrames * kFloodFrame * 1000.0;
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

// A host's transport and node listening on a free loopback port, with a sealed entity among the node's, and
// the log's lines captured from the lowest level while it lives.
struct SealedHost
{
    explicit SealedHost(benchmark::State& state)
    {
        node.AttachServer(&server);
        started = server.Start(u"127.0.0.1", 0, false);
        if (!started)
        {
            state.SkipWithError("no listening socket");
        }
        node.Add(&sealed);
        gLog->SetLevel(3);
    }
    ~SealedHost()
    {
        node.Remove(&sealed);
        gLog->RecomputeLevel();
    }
    SealedHost(const SealedHost&) = delete;
    SealedHost& operator=(const SealedHost&) = delete;

    kxNetServer server;
    kxServerNode node;
    Sealed sealed;
    LogCapture log{3};
    bool started = false;
};

void BM_LogFloodRandomIds(benchmark::State& state)
{
    StepClock clock;
    platform::SetClockSource(&clock);
    double linesPerSecond = 0.0;
    for (auto _ : state)
    {
        SealedHost host(state);
        if (!host.started)
        {
            break;
        }
        kxNetServer& server = host.server;
        Sealed& sealed = host.sealed;
        kxNetClient peer;
        kxClientNode peerNode;
        peerNode.AttachClient(&peer);
        peer.Connect(u"127.0.0.1", server.Port());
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
            peer.Update(kFloodFrame, true);
            server.Update(kFloodFrame);
            clock.Advance(kFloodFrame);
            gLog->FlushSuppressed();
        }
        linesPerSecond = static_cast<double>(host.log.Lines().size()) / (kFrames * kFloodFrame);
        peer.Disconnect();
    }
    platform::SetClockSource(nullptr);
    state.counters["lines_per_s"] = linesPerSecond;
}

// One connection from `from` to the host, begun without waiting.
net::Socket OpenFrom(std::uint32_t from, int port)
{
    const net::Socket s = net::OpenSocket(net::SocketKind::Stream);
    if (s != net::kInvalidSocket)
    {
        net::SetNonBlocking(s, true);
        net::Bind(s, from, 0);
        net::Connect(s, htonl(0x7F000001), port);
    }
    return s;
}

// Whether the host has closed the connection (or it failed); a connection still in the listen queue is open.
bool ClosedByHost(net::Socket s)
{
    const net::ConnectProgress progress = net::PollConnect(s);
    if (progress == net::ConnectProgress::Pending)
    {
        return false;
    }
    if (progress == net::ConnectProgress::Failed)
    {
        return true;
    }
    char byte = 0;
    const int got = net::Recv(s, &byte, 1);
    return got == 0 || (got < 0 && net::LastError() != net::SocketError::WouldBlock);
}

void BM_ConnectStormManyAddresses(benchmark::State& state)
{
    const int addresses = static_cast<int>(state.range(0));
    constexpr int kPerAddress = 4;
    RaiseDescriptorLimit(static_cast<rlim_t>(addresses * kPerAddress) + 512);
    double joinMs = 0.0;
    double refused = 0.0;
    double reopens = 0.0;
    ForEachHostedLobby(state, [&](HostedLobby& host, kxNewCarMPSection& lobby) {
        struct Mute
        {
            std::uint32_t from;
            net::Socket socket;
        };
        std::vector<Mute> storm;
        for (int a = 0; a < addresses; ++a)
        {
            for (int k = 0; k < kPerAddress; ++k)
            {
                const std::uint32_t from = htonl(0x7F000002u + static_cast<std::uint32_t>(a));
                storm.push_back({from, OpenFrom(from, host.Port())});
            }
        }
        std::unique_ptr<Machine> joiner;
        constexpr int kJoinAt = 60;
        int joinedAt = -1;
        for (int frame = 0; frame < 3600 && joinedAt < 0; ++frame)
        {
            for (Mute& m : storm)
            {
                if (m.socket == net::kInvalidSocket || ClosedByHost(m.socket))
                {
                    net::CloseSocket(m.socket);
                    m.socket = OpenFrom(m.from, host.Port());
                    reopens += 1.0;
                }
            }
            if (frame == kJoinAt)
            {
                joiner = std::make_unique<Machine>(host.Port());
            }
            lobby.Update(kFloodFrame);
            if (joiner != nullptr)
            {
                joiner->client.Update(kFloodFrame, true);
                if (joiner->keeper.ownId != 0)
                {
                    joinedAt = frame;
                }
            }
            platform::SleepMilliseconds(1);
        }
        joinMs = joinedAt < 0 ? 60000.0 : (joinedAt - kJoinAt) * kFloodFrame * 1000.0;
        refused = host.Server().ConnectionsRefused();
        for (const Mute& m : storm)
        {
            net::CloseSocket(m.socket);
        }
        return true;
    });
    state.counters["join_ms"] = joinMs;
    state.counters["refused"] = refused;
    state.counters["storm_reopens"] = reopens;
}

void BM_LogFloodReconnect(benchmark::State& state)
{
    StepClock clock;
    platform::SetClockSource(&clock);
    double linesPerSecond = 0.0;
    double reconnects = 0.0;
    for (auto _ : state)
    {
        SealedHost host(state);
        if (!host.started)
        {
            break;
        }
        kxNetServer& server = host.server;
        const Sealed& sealed = host.sealed;
        std::vector<std::uint8_t> frames;
        std::uint32_t id = 1;
        for (int i = 0; i < 100; ++i)
        {
            id = id * 1664525u + 1013904223u;
            AppendFrame(frames, sealed.id, static_cast<std::int32_t>(id >> 1), &id, 4);
        }
        net::Socket peer = net::kInvalidSocket;
        constexpr int kFrames = 3600;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Each frame: the connection of the last one goes, a new one comes with its hundred frames.
            if (peer != net::kInvalidSocket)
            {
                net::CloseSocket(peer);
            }
            peer = net::OpenSocket(net::SocketKind::Stream);
            if (net::Connect(peer, htonl(0x7F000001), server.Port()) == 0)
            {
                net::Send(peer, frames.data(), static_cast<int>(frames.size()));
                reconnects += 1.0;
            }
            server.Update(kFloodFrame);
            clock.Advance(kFloodFrame);
            gLog->FlushSuppressed();
        }
        net::CloseSocket(peer);
        linesPerSecond = static_cast<double>(host.log.Lines().size()) / (kFrames * kFloodFrame);
    }
    platform::SetClockSource(nullptr);
    state.counters["lines_per_s"] = linesPerSecond;
    state.counters["reconnects"] = reconnects;
}

// Processor time of the calling thread, in milliseconds: what a frame costs the host's main thread (where
// glyphs are rendered and uploaded), whatever else the machine runs meanwhile and however long the thread
// waits for a processor.
double ThreadCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double ResidentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// The next character never drawn before: CJK ideographs, then Hangul syllables; with `ascii`, letters
// drawn all the time instead, for the same flood of text without new characters.
char16_t NextNewCharacter(int& counter, bool ascii)
{
    const int n = counter++;
    if (ascii)
    {
        return static_cast<char16_t>(u'a' + n % 26);
    }
    return n < 20992 ? static_cast<char16_t>(0x4E00 + n) : static_cast<char16_t>(0xAC00 + (n - 20992) % 11172);
}

void BM_GlyphFlood(benchmark::State& state)
{
    const bool ascii = state.range(0) == 0;
    std::vector<double> slowest;
    double cpuMax = 0.0;
    double cpuSum = 0.0;
    StepClock clock;
    platform::SetClockSource(&clock);
    double frameSum = 0.0;
    double frameMax = 0.0;
    double frames = 0.0;
    double growth = 0.0;
    int counter = 0;
    ForEachHostedLobby(state, [&](HostedLobby& host, kxNewCarMPSection& lobby) {
        Machine joined(host.Port());
        for (int i = 0; i < 20000 && (lobby.players.size() < 2 || joined.keeper.ownId == 0); ++i)
        {
            lobby.Update(0.0f);
            joined.client.Update(0.0f, true);
        }
        if (lobby.players.size() != 2)
        {
            state.SkipWithError("the machine did not log in");
            return false;
        }
        SelectMenuSetup& setup = HostLobbySetup();
        setup.Install();
        if (!gEngine->video->frameNumber)
        {
            gEngine->video->frameNumber = [] { return gEngine->frameNumber; };
        }
        // A few frames to settle (programs compiled, ordinary text drawn) before the flood begins.
        for (int frame = 0; frame < 30; ++frame)
        {
            clock.Advance(kFloodFrame);
            gEngine->RunFrame();
            joined.client.Update(kFloodFrame, true);
        }
        const double before = ResidentMegabytes();
        constexpr int kFrames = 3600;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            if (frame % 6 == 0)
            {
                std::u16string name;
                for (int i = 0; i < 12; ++i)
                {
                    name += NextNewCharacter(counter, ascii);
                }
                std::uint8_t choices[kPlayerMessageSize];
                WritePlayerMessage(kxPlayerRecord{joined.keeper.ownId, name, 0, 0, 0}, choices);
                joined.Send(kxPlayerMessage, choices, kPlayerMessageSize);
            }
            if (frame % 30 == 0)
            {
                std::vector<std::uint8_t> line;
                for (int i = 0; i < 40; ++i)
                {
                    const char16_t c = NextNewCharacter(counter, ascii);
                    line.push_back(static_cast<std::uint8_t>(c & 0xFF));
                    line.push_back(static_cast<std::uint8_t>(c >> 8));
                }
                joined.Send(kxChatMessage, line.data(), static_cast<std::int32_t>(line.size()));
            }
            clock.Advance(kFloodFrame);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadCpuMilliseconds();
            gEngine->RunFrame();
            const double took = FloodMilliseconds(std::chrono::steady_clock::now() - start);
            const double cpu = ThreadCpuMilliseconds() - cpuStart;
            frameSum += took;
            frameMax = std::max(frameMax, took);
            cpuMax = std::max(cpuMax, cpu);
            cpuSum += cpu;
            frames += 1.0;
            slowest.push_back(took);
            joined.client.Update(kFloodFrame, true);
        }
        growth = ResidentMegabytes() - before;
        setup.Uninstall();
        return true;
    });
    platform::SetClockSource(nullptr);
    state.counters["host_frame_ms"] = frames > 0.0 ? frameSum / frames : 0.0;
    state.counters["host_frame_max_ms"] = frameMax;
    state.counters["host_frame_cpu_ms"] = frames > 0.0 ? cpuSum / frames : 0.0;
    state.counters["host_frame_cpu_max_ms"] = cpuMax;
    state.counters["memory_growth_mb"] = growth;
    state.counters["new_characters"] = ascii ? 0 : counter;
    std::sort(slowest.rbegin(), slowest.rend());
    state.counters["frames_over_33ms"] = static_cast<double>(
        std::count_if(slowest.begin(), slowest.end(), [](double ms) { return ms > 33.0; }));
    if (slowest.size() > 10)
    {
        state.counters["host_frame_p999_ms"] = slowest[slowest.size() / 1000];
    }
}

} // namespace

BENCHMARK(BM_ConnectStormManyAddresses)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogFloodReconnect)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphFlood)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LobbyChatFlood)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectStormFromOneAddress)->Arg(3000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogFloodRandomIds)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
