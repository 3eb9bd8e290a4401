// The world loader on a generated city of about 2,000 objects and 300,000 triangles: the nine steps on the
// headless OpenGL device in a game state, each step's share and the longest single call reported, beside
// reading the same file's bytes through the file system.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>

#include "BenchWindow.h"
#include "FileBytes.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/net/NetNode.h"
#include "engine/render/D3D9Video.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/world/WorldLoader.h"
#include "platform/core/CodePage.h"
#include "support/EngineDoubles.h"
#include "tools/city-gen/CityGenerator.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

// The generated city's game folder, found after the files already served.
struct CityFolder
{
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velvet-bench-city-" + std::to_string(::getpid()));
    CityManifest manifest;

    CityFolder()
    {
        CityOptions options;
        options.streetsEachSide = 7;
        options.crossStreetsEachSide = 7;
        options.furnitureSpacing = 190.0f;
        options.groundDetail = 14;
        options.facadeDetail = 20;
        WorldData world;
        GenerateCity(options, world, manifest);
        std::filesystem::create_directories(folder / "Maps");
        std::filesystem::create_directories(folder / "Textures");
        kxOutputStream out(platform::Utf16FromUtf8((folder / "Maps" / "World.KXW").string()));
        WriteWorld(out, world);
        out.Flush();
        for (const CityTexture& texture : CityTextures())
        {
            SaveKxt(MakeKxt(texture.width, texture.height, texture.bgra, false, true),
                    platform::Utf16FromUtf8((folder / "Textures").string() + "/" +
                                            platform::Utf8FromUtf16(texture.name)));
        }
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.string())));
    }
    ~CityFolder()
    {
        kxFileSystem::RemoveAllSources();
        std::filesystem::remove_all(folder);
    }
};

void BM_LoadCity(benchmark::State& state)
{
    BenchWindow window;
    CityFolder files;
    auto video = std::make_unique<D3D9Video>();
    std::vector<kxTexture*> none;
    if (!window.Exists() || !video->Open(window.Engine(), kxVideoMode{800, 600}, none))
    {
        state.SkipWithError("no GL device");
        return;
    }
    gEngine->video = std::move(video);
    StepClock clock;
    platform::SetClockSource(&clock);
    gEngine->input = new ScriptedInput();
    using Clock = std::chrono::steady_clock;
    double stepSeconds[9] = {};
    double longestCall = 0.0;
    {
        kxGameState game;
        game.world.fileName = u"Maps\\World.KXW";
        for (auto _ : state)
        {
            for (std::size_t s = 0; s < game.steps.size(); ++s)
            {
                std::int32_t cursor = 0;
                float progress = 0.0f;
                do
                {
                    const auto start = Clock::now();
                    progress = game.steps[s](game.world, cursor);
                    const double call = std::chrono::duration<double>(Clock::now() - start).count();
                    stepSeconds[s] += call;
                    longestCall = std::max(longestCall, call);
                } while (progress != 1.0f);
            }
            state.PauseTiming();
            if (game.world.geometry == nullptr)
            {
                state.SkipWithError("the city did not load");
                break;
            }
            game.world.DiscardCity();
            game.entities->FlushDeletes();
            VisibilityFileChecked = false;
            state.ResumeTiming();
        }
    }
    const double loads = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    for (int s = 0; s < 9; ++s)
    {
        state.counters["step" + std::to_string(s + 1) + "_ms"] = 1000.0 * stepSeconds[s] / loads;
    }
    state.counters["longest_call_ms"] = 1000.0 * longestCall;
    state.counters["objects"] = files.manifest.Get("static_objects") + files.manifest.Get("dynamic_objects");
    state.counters["triangles"] = files.manifest.Get("triangles");
    gEngine->video.reset();
    delete gEngine->input;
    gEngine->input = nullptr;
    platform::SetClockSource(nullptr);
}
BENCHMARK(BM_LoadCity)->Unit(benchmark::kMillisecond);

void BM_ReadCityBytes(benchmark::State& state)
{
    CityFolder files;
    ReadFileBytes(state, u"Maps\\World.KXW");
}
BENCHMARK(BM_ReadCityBytes)->Unit(benchmark::kMillisecond);

} // namespace
