// The whole game at 800x600 on the headless GL device: the program started as "-TEST -M" in a copy of the
// sample game folder with "Scripts\City.kxScript" as the test session (the player's coupe with its HUD,
// traffic, the pedestrian spawner's crowd), played for 10 seconds of game time, then 120 frames measured
// one by one from the start of one frame to the start of the next: wall time (the benchmark's time), the
// main thread's CPU time and the draw calls. The game runs once per process, so the benchmark runs once.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "e2e/FrameScript.h"
#include "e2e/GameTime.h"
#include "engine/render/Video.h"
#include "game/mission/actions/SpawnPedestrians.h"
#include "game/mission/actions/SpawnTraffic.h"

namespace
{

constexpr float kPlay = 10.0f;
constexpr int kFrames = 120;

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Frames
{
    bool found = false;
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> draws;
    int cars = 0;
    int people = 0;
};

class Script final : public FrameScript
{
public:
    explicit Script(Frames& out) : frames(out) {}

    bool timedOut = false;

private:
    void Step() override
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            timedOut = true;
            gEngine->StopRunning();
            return;
        }
        if (!started)
        {
            // In the city, the start screen passed.
            if (gEngine->current != GameState || GameState == nullptr || !GameState->IsLoaded() ||
                !StartScreenDismissed())
            {
                return;
            }
            started = true;
            traffic = First<kxSpawnTraffic>();
            people = First<kxSpawnPedestrians>();
            frames.found = traffic != nullptr && people != nullptr;
            GameState->entities->Add(&clock);
            return;
        }
        if (clock.seconds < kPlay)
        {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        const double cpu = ThreadSeconds();
        // The frame that just ended, from the start of the one before.
        if (measuring)
        {
            frames.wall.push_back(std::chrono::duration<double>(now - lastWall).count());
            frames.cpu.push_back(cpu - lastCpu);
            frames.draws.push_back(static_cast<double>(gEngine->video->statistics[kxStatDrawCalls]));
        }
        measuring = true;
        lastWall = now;
        lastCpu = cpu;
        if (static_cast<int>(frames.wall.size()) == kFrames)
        {
            frames.cars = traffic != nullptr ? static_cast<int>(traffic->inScene.size()) : 0;
            frames.people = people != nullptr ? static_cast<int>(people->inScene.size()) : 0;
            gEngine->StopRunning();
        }
    }

    Frames& frames;
    GameTime clock;
    bool started = false;
    std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(240);
    kxSpawnTraffic* traffic = nullptr;
    kxSpawnPedestrians* people = nullptr;
    bool measuring = false;
    std::chrono::steady_clock::time_point lastWall;
    double lastCpu = 0.0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double Mean(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
    {
        sum += v;
    }
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

void BM_WholeGameFrame(benchmark::State& state)
{
    static bool ran = false;
    if (ran)
    {
        state.SkipWithError("the game runs once per process");
        return;
    }
    ran = true;
    Frames frames;
    {
        GameFolder game("City");
        Script script(frames);
        RunGame(script, u"-TEST -M");
        if (script.timedOut || !frames.found || static_cast<int>(frames.wall.size()) < kFrames)
        {
            state.SkipWithError("the City session did not run its frames");
            return;
        }
    }
    std::size_t i = 0;
    for (auto _ : state)
    {
        state.SetIterationTime(frames.wall[i++ % frames.wall.size()]);
    }
    state.counters["wall_median_ms"] = Median(frames.wall) * 1e3;
    state.counters["cpu_ms"] = Mean(frames.cpu) * 1e3;
    state.counters["cpu_median_ms"] = Median(frames.cpu) * 1e3;
    state.counters["draw_calls"] = Mean(frames.draws);
    state.counters["traffic_cars"] = frames.cars;
    state.counters["pedestrians"] = frames.people;
}
BENCHMARK(BM_WholeGameFrame)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMillisecond);

} // namespace
