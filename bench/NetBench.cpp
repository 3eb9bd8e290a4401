#include <benchmark/benchmark.h>

#include <arpa/inet.h>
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

// The host's receive path: one peer's loopback socket is filled with a batch of small frames (16-byte
// payloads, as a player's input), then the host's Update reads, unframes and dispatches them to an entity.
void BM_HostReceive(benchmark::State& state)
{
    namespace net = platform::net;
    const int batch = static_cast<int>(state.range(0));
    kxServerNode node;
    kxNetServer server;
    node.AttachServer(&server);
    if (!server.Start(u"127.0.0.1", 0, false))
    {
        state.SkipWithError("no listening socket");
        return;
    }
    InputCounter counter;
    node.Add(&counter);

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
    node.Remove(&counter);
}
BENCHMARK(BM_HostReceive)->Arg(256)->Arg(2048);

} // namespace
