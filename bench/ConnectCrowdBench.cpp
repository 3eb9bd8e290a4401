// BM_ConnectCrowd/N: N connections that never greet (they say one byte), from 64 addresses (127.0.0.2 on, N / 64 each), each
// opened again as soon as the host closes it, against the sample game's hosting lobby, whose frames are 1/60 s
// of game time; after a second of that an honest machine connects. Counters: join_ms, from its connect to
// the lobby's login in game time (whole frames); join_wall_ms, the same in wall time; host_frame_ms and
// host_frame_max_ms, the host lobby's update while the crowd comes (wall time); reopens_per_frame, the
// crowd's connections the host turned over in a frame.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "HostedLobby.h"
#include "engine/net/NetTestSupport.h"
#include "platform/core/Clock.h"

namespace
{

constexpr float kFrame = 1.0f / 60.0f;
constexpr std::uint32_t kAddresses = 64;

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_ConnectCrowd(benchmark::State& state)
{
    const auto crowdSize = static_cast<std::uint32_t>(state.range(0));
    // The crowd's ends and the host's: the room and the players, the listen queue holds no descriptor.
    if (!nettest::RaiseDescriptorLimit(static_cast<rlim_t>(crowdSize) + 1024))
    {
        state.SkipWithError("the hard limit of open descriptors is too low for the crowd");
        return;
    }
    double joinMs = 0.0;
    double joinWallMs = 0.0;
    double frameSum = 0.0;
    double frameMax = 0.0;
    double frames = 0.0;
    double reopens = 0.0;
    for (auto _ : state)
    {
        HostedLobby host;
        if (host.lobby == nullptr)
        {
            state.SkipWithError("no GL device or no listening socket");
            return;
        }
        kxNewCarMPSection& lobby = *host.lobby;
        host.WaitForHostLogin();
        std::vector<nettest::StrangerFrom> crowd;
        for (std::uint32_t i = 0; i < crowdSize; ++i)
        {
            const std::uint32_t from = htonl(0x7F000002u + i % kAddresses);
            crowd.push_back({from, nettest::StrangerConnection(host.Port(), from)});
        }
        kxNetClient joiner;
        kxClientNode joinerNode;
        LoginKeeper watch;
        joinerNode.AttachClient(&joiner);
        joinerNode.defaultHandler = &watch;
        constexpr int kJoinAt = 60;
        int joinedAt = -1;
        auto connectedAt = std::chrono::steady_clock::now();
        // 60 s of game time at most.
        for (int frame = 0; frame < 3600 && joinedAt < 0; ++frame)
        {
            reopens += nettest::ReopenClosed(crowd, host.Port());
            if (frame == kJoinAt)
            {
                connectedAt = std::chrono::steady_clock::now();
                joiner.Connect(u"127.0.0.1", host.Port());
            }
            const auto start = std::chrono::steady_clock::now();
            lobby.Update(kFrame);
            const double took = Milliseconds(std::chrono::steady_clock::now() - start);
            frameSum += took;
            frameMax = std::max(frameMax, took);
            frames += 1.0;
            if (frame >= kJoinAt)
            {
                joiner.Update(kFrame, true);
                if (watch.ownId != 0)
                {
                    joinedAt = frame;
                    joinWallMs = Milliseconds(std::chrono::steady_clock::now() - connectedAt);
                }
            }
            platform::SleepMilliseconds(1);
        }
        joinMs = joinedAt < 0 ? 60000.0 : (joinedAt - kJoinAt + 1) * kFrame * 1000.0;
        joiner.Disconnect();
        for (const nettest::StrangerFrom& m : crowd)
        {
            platform::net::CloseSocket(m.socket);
        }
    }
    state.counters["join_ms"] = joinMs;
    state.counters["join_wall_ms"] = joinWallMs;
    state.counters["host_frame_ms"] = frames > 0.0 ? frameSum / frames : 0.0;
    state.counters["host_frame_max_ms"] = frameMax;
    state.counters["reopens_per_frame"] = frames > 0.0 ? reopens / frames : 0.0;
}

} // namespace

BENCHMARK(BM_ConnectCrowd)->Arg(4096)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
