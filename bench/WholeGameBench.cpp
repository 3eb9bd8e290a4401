// The whole game at 800x600 on the headless GL device: the program started as "-TEST -M" in a copy of the
// sample game folder with "Scripts\City.kxScript" as the test session (the player's coupe with its HUD,
// traffic, the pedestrian spawner's crowd), played for 10 seconds of game time, then 120 frames measured
// one by one from the start of one frame to the start of the next. The game runs once per process, so each
// repetition runs it in a child process of its own: this program started again for this benchmark alone,
// with VR_WHOLE_GAME_OUT naming the file the child writes its frames to. Pinning the benchmark to cores
// (taskset) pins its children too.
//
// Counters, medians over the frames in milliseconds unless said otherwise: wall time (the benchmark's time),
// the main thread's processor time (cpu_ms) and what the other threads of the process, the rasteriser's,
// used meanwhile (raster_cpu_ms); the main thread's update with the simulation (sim_ms), the visibility
// passes of every view (cull_ms), the rest of rendering, with the driver's vertex work (submit_ms), and the
// present, which waits for the rasteriser (present_ms); the draw calls and the fragments shaded in a frame
// (means), and those fragments per pixel of the screen (overdraw).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/FrameScript.h"
#include "e2e/GameTime.h"
#include "engine/render/Video.h"
#include "game/mission/actions/SpawnPedestrians.h"
#include "game/mission/actions/SpawnTraffic.h"

extern char** environ;

namespace
{

constexpr float kPlay = 10.0f;
constexpr int kFrames = 120;
constexpr double kPixels = 800.0 * 600.0;
constexpr const char* kOutVariable = "VR_WHOLE_GAME_OUT";

double ClockSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One series per measure, one value per frame, in this order in the child's file.
enum Series
{
    kWall,
    kCpu,
    kRasterCpu,
    kSim,
    kCull,
    kSubmit,
    kPresent,
    kDraws,
    kFragments,
    kSeriesCount
};

struct Frames
{
    std::vector<double> series[kSeriesCount];
    double cars = 0.0;
    double people = 0.0;
};

class Script final : public FrameScript
{
public:
    explicit Script(Frames& out) : frames(out)
    {
        // The tests' run of every benchmark draws small (BenchWindow.h); its figures mean nothing.
        if (std::getenv("VR_BENCH_DRAW_SMALL") != nullptr)
        {
            DrawSmall();
        }
    }

    bool timedOut = false;
    bool found = false;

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
            found = traffic != nullptr && people != nullptr;
            GameState->entities->Add(&clock);
            gEngine->video->countFragments = true;
            return;
        }
        if (clock.seconds < kPlay)
        {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        const double cpu = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double process = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        // The frame that just ended, from the start of the one before.
        if (measuring)
        {
            const kxFrameCosts& costs = gEngine->lastFrameCosts;
            const kxVideo& video = *gEngine->video;
            const double values[kSeriesCount] = {
                std::chrono::duration<double>(now - lastWall).count(),
                cpu - lastCpu,
                (process - lastProcess) - (cpu - lastCpu),
                costs.update,
                costs.cull,
                costs.render,
                costs.present,
                static_cast<double>(video.statistics[kxStatDrawCalls]),
                static_cast<double>(video.frameFragments),
            };
            for (int s = 0; s < kSeriesCount; ++s)
            {
                frames.series[s].push_back(values[s]);
            }
        }
        measuring = true;
        lastWall = now;
        lastCpu = cpu;
        lastProcess = process;
        if (static_cast<int>(frames.series[kWall].size()) == kFrames)
        {
            frames.cars = traffic != nullptr ? static_cast<double>(traffic->inScene.size()) : 0.0;
            frames.people = people != nullptr ? static_cast<double>(people->inScene.size()) : 0.0;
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
    double lastProcess = 0.0;
};

// The child's side: the game played, its frames written to `path`; the process ends here.
[[noreturn]] void RunChild(const char* path)
{
    // A benchmark stopped (a time limit, an interrupt) takes its game with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Frames frames;
    bool ran = false;
    {
        GameFolder game("City");
        Script script(frames);
        RunGame(script, u"-TEST -M");
        ran = !script.timedOut && script.found && static_cast<int>(frames.series[kWall].size()) == kFrames;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (ran)
    {
        for (const std::vector<double>& values : frames.series)
        {
            out.write(reinterpret_cast<const char*>(values.data()),
                      static_cast<std::streamsize>(values.size() * sizeof(double)));
        }
        out.write(reinterpret_cast<const char*>(&frames.cars), sizeof frames.cars);
        out.write(reinterpret_cast<const char*>(&frames.people), sizeof frames.people);
    }
    out.close();
    // What the game left behind is the process's to drop.
    std::_Exit(ran && out ? 0 : 1);
}

// The parent's side: one child run; false with `error` set when it did not give its frames.
bool RunInChild(Frames& frames, std::string& error)
{
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("velvet-whole-game-" + std::to_string(::getpid()) + ".bin");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--benchmark_filter=^BM_WholeGameFrame";
    char* arguments[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        if (std::string(*variable).rfind(std::string(kOutVariable) + "=", 0) != 0)
        {
            variables.emplace_back(*variable);
        }
    }
    variables.push_back(std::string(kOutVariable) + "=" + out.string());
    std::vector<char*> environment;
    for (std::string& variable : variables)
    {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    // The child's own benchmark header would mix with this run's report.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        error = "the child could not start";
        return false;
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(out);
    const std::size_t expected = (kSeriesCount * kFrames + 2) * sizeof(double);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() != expected)
    {
        error = "the City session did not run its frames";
        return false;
    }
    const char* at = bytes.data();
    for (std::vector<double>& values : frames.series)
    {
        values.resize(kFrames);
        std::copy_n(at, kFrames * sizeof(double), reinterpret_cast<char*>(values.data()));
        at += kFrames * sizeof(double);
    }
    std::copy_n(at, sizeof(double), reinterpret_cast<char*>(&frames.cars));
    std::copy_n(at + sizeof(double), sizeof(double), reinterpret_cast<char*>(&frames.people));
    return true;
}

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
    if (const char* path = std::getenv(kOutVariable))
    {
        RunChild(path);
    }
    Frames frames;
    std::string error;
    if (!RunInChild(frames, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::size_t i = 0;
    for (auto _ : state)
    {
        state.SetIterationTime(frames.series[kWall][i++ % kFrames]);
    }
    const auto ms = [&](Series s) { return Median(frames.series[s]) * 1e3; };
    state.counters["wall_median_ms"] = ms(kWall);
    state.counters["cpu_ms"] = ms(kCpu);
    state.counters["raster_cpu_ms"] = ms(kRasterCpu);
    state.counters["sim_ms"] = ms(kSim);
    state.counters["cull_ms"] = ms(kCull);
    state.counters["submit_ms"] = ms(kSubmit);
    state.counters["present_ms"] = ms(kPresent);
    state.counters["draw_calls"] = Mean(frames.series[kDraws]);
    const double fragments = Mean(frames.series[kFragments]);
    // Without a count from the device (-1 in every frame) there is no figure to give.
    if (fragments >= 0.0)
    {
        state.counters["fragments"] = fragments;
        state.counters["overdraw"] = fragments / kPixels;
    }
    state.counters["traffic_cars"] = frames.cars;
    state.counters["pedestrians"] = frames.people;
}
BENCHMARK(BM_WholeGameFrame)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMillisecond);

} // namespace
