// BM_ConnectStorm/N: a storm of connections from N loopback addresses (127.1.x.y), four under way from each at
// once, each held until the host lets it go (or has failed) and opened again at once, as fast as loopback
// allows, against the sample game's hosting lobby drawn on the GL device. A connection that says nothing is
// never queued for the host by its system; in the variants whose last argument is 1 each says one byte once
// it is through (never a whole frame), so that the host takes and turns over every one. The storm stands for machines
// elsewhere: on a machine of four processors or more its threads have two of them to themselves, at the normal
// priority, and the rest of this process (the host's frames and the software rasteriser) the others, so that
// the host's frames show what the connections cost it rather than a neighbour's share of its processors, and a
// loaded machine still gives the storm its rate. Batches of the lobby's engine frames with the storm and without
// it alternate in one run, as Alternate.h does; in every batch with the storm an honest machine joins, then
// leaves again. Counters:
// - frame_ratio: the median frame's wall time with the storm over that without (storm_frame_ms and
//   quiet_frame_ms; storm_frame_max_ms the longest frame with the storm, storm_frame_mean_ms and
//   storm_frame_p99_ms the mean and 99th percentile of its frames);
// - frame_cpu_ratio and storm_cpu_ms: the same in the main thread's processor time, the kernel's work for the
//   connections included, and what the storm added to a frame's; frame_cost_ratio: the quiet frame's wall time
//   with that added, over the quiet frame's;
// - join_ms: the longest join, from the honest machine's connect to the lobby's login (wall time), and
//   join_median_ms;
// - storm_per_s: the storm's connections through a second while it ran; taken_per_s: those the host took.
// BM_ConnectStormAtRate/N/R/S: the same with the storm held to R connections a second; S 1 when it speaks.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <sys/epoll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "Alternate.h"
#include "HostedLobby.h"
#include "engine/net/NetTestSupport.h"
#include "engine/runtime/Engine.h"
#include "platform/core/Clock.h"

namespace
{

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

constexpr int kStormFramesABatch = 20;
constexpr int kStormThreads = 2;

double StormMilliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// While it lives, the storm's processors (the last two) are kept for the storm's threads, which take them with
// TakeStormProcessors, and every thread of this process now is kept to the others; on a machine of fewer than
// four nothing is split. Then every thread may run anywhere again.
class ProcessorSplit
{
public:
    ProcessorSplit()
    {
        if (sched_getaffinity(0, sizeof everywhere, &everywhere) != 0 || CPU_COUNT(&everywhere) < 4)
        {
            return;
        }
        CPU_ZERO(&host);
        CPU_ZERO(&storm);
        int seen = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        {
            if (CPU_ISSET(cpu, &everywhere))
            {
                CPU_SET(cpu, ++seen <= CPU_COUNT(&everywhere) - 2 ? &host : &storm);
            }
        }
        split = true;
        KeepEveryThreadTo(host);
    }
    ~ProcessorSplit()
    {
        if (split)
        {
            KeepEveryThreadTo(everywhere);
        }
    }
    ProcessorSplit(const ProcessorSplit&) = delete;
    ProcessorSplit& operator=(const ProcessorSplit&) = delete;

    // The calling thread goes to the storm's processors.
    void TakeStormProcessors() const
    {
        if (split)
        {
            sched_setaffinity(0, sizeof storm, &storm);
        }
    }

private:
    static void KeepEveryThreadTo(const cpu_set_t& set)
    {
        DIR* tasks = opendir("/proc/self/task");
        if (tasks == nullptr)
        {
            return;
        }
        while (const dirent* task = readdir(tasks))
        {
            const int tid = std::atoi(task->d_name);
            if (tid > 0)
            {
                sched_setaffinity(tid, sizeof set, &set);
            }
        }
        closedir(tasks);
    }

    cpu_set_t everywhere{};
    cpu_set_t host{};
    cpu_set_t storm{};
    bool split = false;
};

// Connections from `addresses` loopback addresses to the port, four under way from each address at once,
// each held until the host lets it go (or failed) and then opened again, on threads of their own on the
// storm's processors, while switched on.
class Storm
{
public:
    Storm(int port, std::uint32_t addresses, double perSecond, bool speaks, const ProcessorSplit& processors)
        : port(port), addresses(addresses), perSecond(perSecond), speaks(speaks), processors(processors)
    {
        for (int t = 0; t < kStormThreads; ++t)
        {
            threads.emplace_back([this, t] { Run(t); });
        }
    }
    ~Storm()
    {
        stop = true;
        for (std::thread& t : threads)
        {
            t.join();
        }
    }
    Storm(const Storm&) = delete;
    Storm& operator=(const Storm&) = delete;

    void Switch(bool to) { on = to; }
    std::int64_t Through() const { return through.load(); }

private:
    // One connection of the storm: under way, held, or closed and waiting to be opened again.
    struct Slot
    {
        int fd = -1;
        bool held = false;
    };

    // Each thread's connections are watched through one epoll set, so that what the storm costs is its
    // connections' own work: a poll over thousands of sockets each millisecond cost it more than the
    // connections did, and on a machine too small to give the storm processors of its own it took that
    // from the host.
    void Run(int index)
    {
        processors.TakeStormProcessors();
        // This thread's share of the addresses, four connections each.
        std::vector<std::uint32_t> from;
        for (std::uint32_t a = static_cast<std::uint32_t>(index); a < addresses; a += kStormThreads)
        {
            for (int k = 0; k < 4; ++k)
            {
                from.push_back(htonl(0x7F010001u + a));
            }
        }
        const int watch = epoll_create1(EPOLL_CLOEXEC);
        std::vector<Slot> slots(from.size());
        // Closed slots, opened again as the rate allows.
        std::vector<std::uint32_t> closed;
        for (std::uint32_t i = 0; i < slots.size(); ++i)
        {
            closed.push_back(i);
        }
        std::vector<epoll_event> events(slots.size());
        // Connects this thread may still begin, when held to a rate: refilled with time, a few ms' worth at most.
        const double rate = perSecond / kStormThreads;
        double allowance = 0.0;
        auto refilled = Clock::now();
        const auto closeSlot = [&](std::uint32_t i) {
            Close(slots[i].fd);
            slots[i].held = false;
            closed.push_back(i);
        };
        while (!stop)
        {
            if (!on)
            {
                for (std::uint32_t i = 0; i < slots.size(); ++i)
                {
                    if (slots[i].fd >= 0)
                    {
                        closeSlot(i);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const auto now = Clock::now();
            allowance = std::min(allowance + rate * std::chrono::duration<double>(now - refilled).count(),
                                 rate * 0.005);
            refilled = now;
            const int ready = epoll_wait(watch, events.data(), static_cast<int>(events.size()), 1);
            for (int e = 0; e < ready; ++e)
            {
                const std::uint32_t i = events[static_cast<std::size_t>(e)].data.u32;
                Slot& slot = slots[i];
                if (slot.fd < 0)
                {
                    continue;
                }
                if (!slot.held && net::PollConnect(slot.fd) == net::ConnectProgress::Connected)
                {
                    // Through: held until the host lets it go.
                    ++through;
                    slot.held = true;
                    if (speaks)
                    {
                        const char byte = 0;
                        net::Send(slot.fd, &byte, 1);
                    }
                    epoll_event change{EPOLLIN | EPOLLRDHUP, {}};
                    change.data.u32 = i;
                    epoll_ctl(watch, EPOLL_CTL_MOD, slot.fd, &change);
                    continue;
                }
                if (slot.held && !LetGo(slot.fd))
                {
                    continue;
                }
                closeSlot(i);
            }
            while (!closed.empty() && (perSecond <= 0.0 || allowance >= 1.0))
            {
                allowance -= perSecond > 0.0 ? 1.0 : 0.0;
                const std::uint32_t i = closed.back();
                closed.pop_back();
                Slot& slot = slots[i];
                slot.fd = net::OpenSocket(net::SocketKind::Stream);
                net::SetNonBlocking(slot.fd, true);
                // Reset when closed: a closing connection would hold the address's port for a minute.
                net::SetLinger(slot.fd, true, 0);
                epoll_event watched{EPOLLOUT, {}};
                watched.data.u32 = i;
                if (net::Bind(slot.fd, from[i], 0) != 0 ||
                    (net::Connect(slot.fd, nettest::kLoopback, port) != 0 &&
                     net::LastError() != net::SocketError::WouldBlock) ||
                    epoll_ctl(watch, EPOLL_CTL_ADD, slot.fd, &watched) != 0)
                {
                    closeSlot(i);
                    break;
                }
            }
        }
        for (Slot& slot : slots)
        {
            Close(slot.fd);
        }
        close(watch);
    }
    // Whether the host has closed the held connection (its end, or a reset, is there to read).
    static bool LetGo(int fd)
    {
        char bytes[64];
        const int got = net::Recv(fd, bytes, sizeof bytes);
        return got == 0 || (got < 0 && net::LastError() != net::SocketError::WouldBlock);
    }
    static void Close(int& fd)
    {
        if (fd >= 0)
        {
            net::CloseSocket(fd);
            fd = -1;
        }
    }

    const int port;
    const std::uint32_t addresses;
    const double perSecond;
    const bool speaks;
    const ProcessorSplit& processors;
    std::atomic<bool> on{false};
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> through{0};
    std::vector<std::thread> threads;
};

// An honest machine without a lobby of its own: connects, and keeps the id its login gives it.
struct Joiner
{
    Joiner()
    {
        node.AttachClient(&client);
        node.defaultHandler = &watch;
    }
    kxNetClient client;
    kxClientNode node;
    LoginKeeper watch;
};

void RunStorm(benchmark::State& state, double perSecond, bool speaks)
{
    const auto addresses = static_cast<std::uint32_t>(state.range(0));
    if (!nettest::RaiseDescriptorLimit(4 * addresses + 1024))
    {
        state.SkipWithError("the hard limit of open descriptors is too low");
        return;
    }
    HostedLobby host;
    if (host.lobby == nullptr)
    {
        state.SkipWithError("no GL device or no listening socket");
        return;
    }
    SelectMenuSetup& setup = HostLobbySetup();
    setup.Install();
    host.WaitForHostLogin();
    kxNetServer& server = host.Server();
    const auto taken = [&] {
        return static_cast<std::int64_t>(server.ConnectionsAccepted()) + server.ConnectionsRefused();
    };
    // The first frames compile the effects' programs.
    for (int frame = 0; frame < 10; ++frame)
    {
        gEngine->RunFrame();
    }
    const ProcessorSplit processors;
    Storm storm(host.Port(), addresses, perSecond, speaks, processors);
    std::vector<double> stormWall, quietWall, stormCpu, quietCpu, joins;
    double stormFrameMax = 0.0;
    // Every timed frame with the storm, for its mean and 99th percentile.
    std::vector<double> stormFrames;
    double stormSeconds = 0.0;
    std::int64_t stormThrough = 0;
    std::int64_t stormTaken = 0;

    // One batch of frames, with the storm or without; before it the host settles into that state untimed:
    // with the storm, its listen queue fills; without, what the storm left there is taken.
    const auto batch = [&](bool withStorm) {
        storm.Switch(withStorm);
        if (withStorm)
        {
            for (int frame = 0; frame < 10; ++frame)
            {
                gEngine->RunFrame();
            }
        }
        else
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (int still = 0, frame = 0; still < 3 && frame < 2000; ++frame)
            {
                const std::int64_t before = taken();
                gEngine->RunFrame();
                still = taken() == before ? still + 1 : 0;
            }
        }
        Joiner joiner;
        Clock::time_point joinStart{};
        double joinedMs = -1.0;
        if (withStorm)
        {
            joinStart = Clock::now();
            joiner.client.Connect(u"127.0.0.1", host.Port());
        }
        const std::int64_t throughBefore = storm.Through();
        const std::int64_t takenBefore = taken();
        const auto wallStart = Clock::now();
        double wall = 0.0;
        double cpu = 0.0;
        for (int frame = 0; frame < kStormFramesABatch; ++frame)
        {
            const auto start = Clock::now();
            const double cpuStart = alternate::ThreadSeconds();
            gEngine->RunFrame();
            cpu += alternate::ThreadSeconds() - cpuStart;
            const double took = StormMilliseconds(Clock::now() - start);
            wall += took;
            if (withStorm)
            {
                stormFrameMax = std::max(stormFrameMax, took);
                stormFrames.push_back(took);
                if (joiner.watch.ownId == 0)
                {
                    // The joiner's frames as long as the host's.
                    joiner.client.Update(static_cast<float>(took / 1000.0), true);
                    if (joiner.watch.ownId != 0)
                    {
                        joinedMs = StormMilliseconds(Clock::now() - joinStart);
                    }
                }
            }
        }
        (withStorm ? stormWall : quietWall).push_back(wall / kStormFramesABatch);
        (withStorm ? stormCpu : quietCpu).push_back(cpu * 1000.0 / kStormFramesABatch);
        if (!withStorm)
        {
            return wall;
        }
        stormSeconds += std::chrono::duration<double>(Clock::now() - wallStart).count();
        stormThrough += storm.Through() - throughBefore;
        stormTaken += taken() - takenBefore;
        // A joiner not in yet goes on, with the storm, for up to 10 s, frames untimed.
        while (joiner.watch.ownId == 0 && Clock::now() - joinStart < std::chrono::seconds(10))
        {
            const auto start = Clock::now();
            gEngine->RunFrame();
            joiner.client.Update(static_cast<float>(StormMilliseconds(Clock::now() - start) / 1000.0), true);
            if (joiner.watch.ownId != 0)
            {
                joinedMs = StormMilliseconds(Clock::now() - joinStart);
            }
        }
        joins.push_back(joinedMs >= 0.0 ? joinedMs : 10000.0);
        joiner.client.Disconnect();
        return wall;
    };
    batch(true);
    batch(false);
    stormWall.clear();
    quietWall.clear();
    stormCpu.clear();
    quietCpu.clear();
    joins.clear();
    stormFrameMax = 0.0;
    stormFrames.clear();
    bool stormFirst = true;
    for (auto _ : state)
    {
        const double first = batch(stormFirst);
        const double second = batch(!stormFirst);
        state.SetIterationTime((stormFirst ? first : second) / 1000.0);
        stormFirst = !stormFirst;
    }
    storm.Switch(false);
    const double stormMedian = alternate::Median(stormWall);
    const double quietMedian = alternate::Median(quietWall);
    const double quietCpuMedian = alternate::Median(quietCpu);
    state.counters["frame_ratio"] = quietMedian > 0.0 ? stormMedian / quietMedian : 0.0;
    state.counters["frame_cpu_ratio"] = quietCpuMedian > 0.0 ? alternate::Median(stormCpu) / quietCpuMedian : 0.0;
    state.counters["storm_cpu_ms"] = alternate::Median(stormCpu) - quietCpuMedian;
    state.counters["frame_cost_ratio"] =
        quietMedian > 0.0 ? (quietMedian + alternate::Median(stormCpu) - quietCpuMedian) / quietMedian : 0.0;
    state.counters["storm_frame_ms"] = stormMedian;
    state.counters["quiet_frame_ms"] = quietMedian;
    state.counters["storm_frame_max_ms"] = stormFrameMax;
    if (!stormFrames.empty())
    {
        double sum = 0.0;
        for (const double frame : stormFrames)
        {
            sum += frame;
        }
        state.counters["storm_frame_mean_ms"] = sum / static_cast<double>(stormFrames.size());
        const std::size_t at = std::min(stormFrames.size() - 1, stormFrames.size() * 99 / 100);
        std::nth_element(stormFrames.begin(), stormFrames.begin() + static_cast<std::ptrdiff_t>(at), stormFrames.end());
        state.counters["storm_frame_p99_ms"] = stormFrames[at];
    }
    state.counters["join_ms"] = joins.empty() ? 0.0 : *std::max_element(joins.begin(), joins.end());
    state.counters["join_median_ms"] = alternate::Median(joins);
    state.counters["storm_per_s"] = stormSeconds > 0.0 ? static_cast<double>(stormThrough) / stormSeconds : 0.0;
    state.counters["taken_per_s"] = stormSeconds > 0.0 ? static_cast<double>(stormTaken) / stormSeconds : 0.0;
    // What the storm left in the listen queue goes before the lobby is handed back.
    for (int frame = 0; frame < 50; ++frame)
    {
        gEngine->RunFrame();
    }
    setup.Uninstall();
}

void BM_ConnectStorm(benchmark::State& state)
{
    RunStorm(state, 0.0, false);
}

void BM_ConnectStormAtRate(benchmark::State& state)
{
    RunStorm(state, static_cast<double>(state.range(1)), state.range(2) != 0);
}

} // namespace

BENCHMARK(BM_ConnectStorm)->Arg(64)->Arg(1024)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectStormAtRate)
    ->Args({1024, 10000, 0})
    ->Args({1024, 10000, 1})
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
