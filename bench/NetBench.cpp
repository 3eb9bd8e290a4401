#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/net/NetFrame.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "platform/net/Socket.h"

namespace
{

const kxTypeName kBenchInput("kxNetBenchInput");

class InputCounter : public kxEntity
{
    KX_DECLARE_TYPE(InputCounter)
    KX_DECLARE_HANDLERS(InputCounter, kxEntity, kxOn<kBenchInput, &InputCounter::OnInput>)

public:
    // A player's input, from any peer.
    static bool AcceptsPeerMessage(kxMessageHandler*, std::int32_t messageId, std::int32_t size, std::int32_t sender)
    {
        static constexpr kxPeerMessage kDeclared[] = {{&kBenchInput, kxPeerFrom::AnyPeer, 0, 16}};
        return AdmitsPeerMessage(kDeclared, messageId, size, sender);
    }

    void OnInput(void* payload, std::int32_t size, std::int32_t sender)
    {
        benchmark::DoNotOptimize(payload);
        bytes += size;
        senders += sender;
        ++count;
    }
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::int64_t senders = 0;
};

// A host's node and transport listening on a free loopback port, with an input counter among its entities;
// the benchmark is skipped when it cannot listen.
struct BenchHost
{
    explicit BenchHost(benchmark::State& state)
    {
        node.AttachServer(&server);
        started = server.Start(u"127.0.0.1", 0, false);
        if (!started)
        {
            state.SkipWithError("no listening socket");
        }
        node.Add(&counter);
    }
    ~BenchHost()
    {
        server.Stop();
        node.Remove(&counter);
    }
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    InputCounter counter;
    kxServerNode node;
    kxNetServer server;
    bool started = false;
};

// The host's receive path: one peer's loopback socket is filled with a batch of small frames (16-byte
// payloads, as a player's input), then the host's Update reads, unframes and dispatches them to an entity.
void BM_HostReceive(benchmark::State& state)
{
    namespace net = platform::net;
    const int batch = static_cast<int>(state.range(0));
    BenchHost host(state);
    if (!host.started)
    {
        return;
    }
    kxNetServer& server = host.server;
    InputCounter& counter = host.counter;

    const net::Socket peer = net::OpenSocket(net::SocketKind::Stream);
    net::SetNoDelay(peer, true);
    if (net::Connect(peer, htonl(INADDR_LOOPBACK), server.Port()) != 0)
    {
        state.SkipWithError("no connection");
        return;
    }
    while (server.Peers().empty())
    {
        server.Update(0.0f);
    }

    std::vector<std::uint8_t> frames;
    const std::uint8_t input[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int i = 0; i < batch; ++i)
    {
        AppendFrame(frames, counter.id, static_cast<std::int32_t>(kBenchInput.id), input, sizeof(input));
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::int64_t target = counter.count + batch;
        for (std::size_t at = 0; at < frames.size();)
        {
            const int sent = net::Send(peer, frames.data() + at, static_cast<int>(frames.size() - at));
            if (sent <= 0)
            {
                state.SkipWithError("send failed");
                return;
            }
            at += static_cast<std::size_t>(sent);
        }
        state.ResumeTiming();
        while (counter.count < target)
        {
            server.Update(0.0f);
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
    net::CloseSocket(peer);
}
BENCHMARK(BM_HostReceive)->Arg(256)->Arg(2048);

namespace net = platform::net;

// A loopback connection to the host's port; kInvalidSocket when it cannot be made.
net::Socket ConnectToHost(int port)
{
    const net::Socket s = net::OpenSocket(net::SocketKind::Stream);
    if (s != net::kInvalidSocket && net::Connect(s, htonl(INADDR_LOOPBACK), port) != 0)
    {
        net::CloseSocket(s);
        return net::kInvalidSocket;
    }
    if (s != net::kInvalidSocket)
    {
        net::SetNonBlocking(s, true);
    }
    return s;
}

constexpr float kFrameTime = 1.0f / 60.0f;

// The host's frame while one peer floods header-only frames, each to the counter with a message it does
// not take, as fast as its socket takes them. The host serves the peer its share of each Update and drops
// it once too many frames wait; the flooder then connects again at once. Timed: the host's Update.
void BM_HostFlood(benchmark::State& state)
{
    BenchHost host(state);
    if (!host.started)
    {
        return;
    }
    kxNetServer& server = host.server;
    InputCounter& counter = host.counter;
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < 4096; ++i)
    {
        AppendFrame(burst, counter.id, static_cast<std::int32_t>(HashTypeName("kxNetBenchFlood")), nullptr, 0);
    }
    net::Socket flooder = ConnectToHost(server.Port());
    const std::int64_t refusedBefore = RefusedPeerMessages();
    std::int64_t reconnects = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        int sent = 0;
        while (flooder != net::kInvalidSocket &&
               (sent = net::Send(flooder, burst.data(), static_cast<int>(burst.size()))) > 0)
        {
        }
        if (flooder == net::kInvalidSocket ||
            (sent < 0 && net::LastError() != net::SocketError::WouldBlock))
        {
            net::CloseSocket(flooder);
            flooder = ConnectToHost(server.Port());
            ++reconnects;
        }
        state.ResumeTiming();
        server.Update(kFrameTime);
    }
    state.counters["refused/frame"] = benchmark::Counter(static_cast<double>(RefusedPeerMessages() - refusedBefore) /
                                                         static_cast<double>(state.iterations()));
    state.counters["reconnects"] = static_cast<double>(reconnects);
    net::CloseSocket(flooder);
}
BENCHMARK(BM_HostFlood)->Unit(benchmark::kMillisecond);

// Begins a connection from `from` to the host's port without waiting for it; kInvalidSocket when there is
// no socket to be had.
net::Socket BeginConnect(std::uint32_t from, int port)
{
    const net::Socket s = net::OpenSocket(net::SocketKind::Stream);
    if (s != net::kInvalidSocket)
    {
        net::SetNonBlocking(s, true);
        net::Bind(s, from, 0);
        net::Connect(s, htonl(INADDR_LOOPBACK), port);
    }
    return s;
}

// Whether the host has let the connection go (closed or failed); one still in the listen queue is open.
bool LetGo(net::Socket s)
{
    const net::ConnectProgress progress = net::PollConnect(s);
    if (progress != net::ConnectProgress::Connected)
    {
        return progress == net::ConnectProgress::Failed;
    }
    char byte = 0;
    const int got = net::Recv(s, &byte, 1);
    return got == 0 || (got < 0 && net::LastError() != net::SocketError::WouldBlock);
}

// The host's frame while this many connections that never send a thing, from 16 addresses, keep coming:
// each is begun again as soon as the host lets it go (closed to make room, or after the handshake time), so
// the host's room for waiting connections stays full and its listen queue busy. Timed: the host's Update of
// 1/60 s, ten seconds of them; the connections are begun again between the timed frames.
void BM_HostIdlePeers(benchmark::State& state)
{
    BenchHost host(state);
    if (!host.started)
    {
        return;
    }
    kxNetServer& server = host.server;
    // A descriptor for every connection at both ends, where the system allows.
    rlimit limit{};
    const auto wanted = static_cast<rlim_t>(2 * state.range(0) + 256);
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted)
    {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    struct Idle
    {
        std::uint32_t from;
        net::Socket socket;
    };
    std::vector<Idle> idle;
    for (std::int64_t i = 0; i < state.range(0); ++i)
    {
        const std::uint32_t from = htonl(0x7F000002u + static_cast<std::uint32_t>(i % 16));
        idle.push_back({from, BeginConnect(from, server.Port())});
    }
    double begun = 0.0;
    for (auto _ : state)
    {
        server.Update(kFrameTime);
        state.PauseTiming();
        for (Idle& connection : idle)
        {
            if (connection.socket == net::kInvalidSocket || LetGo(connection.socket))
            {
                net::CloseSocket(connection.socket);
                connection.socket = BeginConnect(connection.from, server.Port());
                begun += 1.0;
            }
        }
        state.ResumeTiming();
    }
    state.counters["peers"] = static_cast<double>(server.Peers().size());
    state.counters["refused"] = static_cast<double>(server.ConnectionsRefused());
    state.counters["accepted"] = static_cast<double>(server.ConnectionsAccepted());
    state.counters["begun_again"] = begun;
    state.counters["heldKB"] = static_cast<double>(server.HeldBytes()) / 1024.0;
    for (const Idle& connection : idle)
    {
        net::CloseSocket(connection.socket);
    }
}
BENCHMARK(BM_HostIdlePeers)->Arg(1000)->Iterations(600)->Unit(benchmark::kMicrosecond);

} // namespace
