// Creating the video device and switching to the game display, as the game does between its menus and a
// session, headless on llvmpipe (SDL_VIDEODRIVER=offscreen): the device is made at 800x600 and presents
// its first frame; then, untimed, the menu presents frames as fast as the device takes them, so the driver
// holds every frame it lets queue; then the device is reset for the game display, which presents its first
// frame. The process's first device, made before the timing starts, also pays for the driver's start-up
// (loading LLVM, first touches of its memory): "first_ms" is that one alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "BenchWindow.h"
#include "engine/render/D3D9Video.h"

namespace
{

void PresentFrame(D3D9Video& video)
{
    video.BeginScene();
    video.Clear(7, Colour{0.1f, 0.2f, 0.3f, 1.0f}, 1.0f, 0);
    video.EndScene();
    video.Present();
}

struct SwitchTimes
{
    double total = -1.0;     // creation to the first game frame, less the menu frames; negative: no device
    double switchOnly = 0.0; // the reset and the first game frame: what a running game waits for
};

SwitchTimes SwitchOnce(kxWindow* window)
{
    const auto start = std::chrono::steady_clock::now();
    auto video = std::make_unique<D3D9Video>();
    std::vector<kxTexture*> none;
    if (!video->Open(window, kxVideoMode{800, 600}, none))
    {
        return {};
    }
    PresentFrame(*video);
    const auto menuStart = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 100; ++frame)
    {
        PresentFrame(*video);
    }
    const auto switchStart = std::chrono::steady_clock::now();
    const auto menu = switchStart - menuStart;
    video->Open(window, kxVideoMode{800, 600}, none);
    PresentFrame(*video);
    const auto end = std::chrono::steady_clock::now();
    video.reset();
    using Ms = std::chrono::duration<double, std::milli>;
    return {Ms(end - start - menu).count(), Ms(end - switchStart).count()};
}

void BM_DisplaySwitch(benchmark::State& state)
{
    BenchWindow window;
    kxWindow* hooked = window.Engine();
    static const double firstMs = window.Exists() ? SwitchOnce(hooked).total : -1.0;
    if (firstMs < 0.0)
    {
        state.SkipWithError("no GL device");
    }
    double switchMs = 0.0;
    for (auto _ : state)
    {
        const SwitchTimes times = SwitchOnce(hooked);
        if (times.total < 0.0)
        {
            state.SkipWithError("no GL device");
            break;
        }
        state.SetIterationTime(times.total / 1000.0);
        switchMs += times.switchOnly;
    }
    state.counters["first_ms"] = firstMs;
    state.counters["switch_ms"] =
        state.iterations() > 0 ? switchMs / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(BM_DisplaySwitch)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
