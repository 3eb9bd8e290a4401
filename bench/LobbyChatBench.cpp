// BM_LobbyFullChat: the hosting lobby's engine frame (update, drawing on the GL device, present) with a full
// chat, 200 lines of 256 characters typed by the host's player and come back through its own server, against
// the same lobby with an empty chat, batches of the two alternated in one run as Alternate.h does. Counters:
// ratio, full over empty, of the median frame's wall time (its pace: the rasteriser's threads included);
// full_ms and empty_ms; cpu_ratio, full_cpu_ms and empty_cpu_ms, the same in the main thread's processor
// time, where the chat's visible text weighs most.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Alternate.h"
#include "HostedLobby.h"
#include "engine/runtime/Engine.h"

namespace
{

constexpr int kLines = 200;
constexpr int kLineLength = 256;
constexpr int kFramesABatch = 10;

void BM_LobbyFullChat(benchmark::State& state)
{
    HostedLobby host;
    if (host.lobby == nullptr)
    {
        state.SkipWithError("no GL device or no listening socket");
        return;
    }
    kxNewCarMPSection& lobby = *host.lobby;
    host.WaitForHostLogin();
    kxTextList& chat = lobby.chatList;
    chat.items.clear();
    for (int line = 0; line < kLines; ++line)
    {
        std::u16string text;
        while (text.size() < static_cast<std::size_t>(kLineLength))
        {
            text += static_cast<char16_t>(u' ' + (line * 7 + static_cast<int>(text.size())) % 95);
        }
        lobby.chatEntry.SetText(text);
        lobby.SendChat();
        const std::size_t before = chat.items.size();
        for (int i = 0; i < 20000 && chat.items.size() == before; ++i)
        {
            lobby.Update(0.0f);
        }
    }
    if (chat.items.size() < static_cast<std::size_t>(kLines))
    {
        state.SkipWithError("the chat lines did not come back");
        return;
    }
    // The chat not shown waits here; either is scrolled to its last line, as a new line leaves it.
    std::vector<kxTextListItem> other;
    bool fullShown = true;
    const auto show = [&](bool full) {
        if (full != fullShown)
        {
            chat.items.swap(other);
            fullShown = full;
        }
        chat.SetContentHeight(static_cast<float>(chat.items.size()) * chat.rowHeight);
        chat.EnsureVisible(static_cast<std::int32_t>(chat.items.size()) - 1);
    };
    const auto frames = [&](bool full) {
        show(full);
        for (int frame = 0; frame < kFramesABatch; ++frame)
        {
            gEngine->RunFrame();
        }
    };
    SelectMenuSetup& setup = HostLobbySetup();
    setup.Install();
    // The first frames compile the effects' programs.
    for (int frame = 0; frame < 10; ++frame)
    {
        gEngine->RunFrame();
    }
    // Alternate.h's comparison, timed on the wall clock as well: a frame's pace includes the rasteriser's
    // threads, which the main thread's processor time leaves out.
    std::vector<double> fullWall;
    std::vector<double> emptyWall;
    std::vector<double> fullCpu;
    std::vector<double> emptyCpu;
    const auto timed = [&](bool full) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = alternate::ThreadSeconds();
        frames(full);
        (full ? fullCpu : emptyCpu).push_back(alternate::ThreadSeconds() - cpuStart);
        (full ? fullWall : emptyWall)
            .push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    for (int i = 0; i < 3; ++i)
    {
        frames(true);
        frames(false);
    }
    bool fullFirst = true;
    for (auto _ : state)
    {
        timed(fullFirst);
        timed(!fullFirst);
        fullFirst = !fullFirst;
        state.SetIterationTime(fullWall.back());
    }
    show(true);
    const double perFrame = 1e3 / kFramesABatch;
    const double full = alternate::Median(fullWall);
    const double empty = alternate::Median(emptyWall);
    state.counters["full_ms"] = full * perFrame;
    state.counters["empty_ms"] = empty * perFrame;
    state.counters["ratio"] = empty > 0.0 ? full / empty : 0.0;
    state.counters["full_cpu_ms"] = alternate::Median(fullCpu) * perFrame;
    state.counters["empty_cpu_ms"] = alternate::Median(emptyCpu) * perFrame;
    const double emptyCpuMedian = alternate::Median(emptyCpu);
    state.counters["cpu_ratio"] = emptyCpuMedian > 0.0 ? alternate::Median(fullCpu) / emptyCpuMedian : 0.0;
    setup.Uninstall();
}

} // namespace

BENCHMARK(BM_LobbyFullChat)->UseManualTime()->Unit(benchmark::kMillisecond);
