// Car types: LoadCarTypes over 8 generated types (a 10,000-triangle chassis, 2 skins, 5 sounds and 8 camera
// modes each) with the GL device on a hidden window (llvmpipe headless) and the sound device, after a first
// load has compiled the effect programs, which stay cached; and the mission editor's load of the same 8
// types, handling values only.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "BenchWindow.h"
#include "engine/audio/DS8Audio.h"
#include "engine/audio/OggSound.h"
#include "engine/audio/WavSound.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Shader.h"
#include "engine/render/TextureDecoder.h"
#include "engine/runtime/Engine.h"
#include "game/vehicles/cartypes/CarType.h"
#include "tools/cartype/SampleCars.h"

namespace
{

constexpr int kTypes = 8;

// The types in a folder of their own, read after the sample effects.
struct CarTypeFolder
{
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velvet-bench-cars-" + std::to_string(::getpid()));
    bool written = true;

    CarTypeFolder()
    {
        const std::u16string root = platform::Utf16FromUtf8(folder.string()) + u"/";
        for (int i = 0; i < kTypes; ++i)
        {
            const SampleCarType car{u"Bench" + platform::Utf16FromUtf8(std::to_string(i + 1)),
                                    i % 2 == 1,
                                    10000,
                                    {0xC02020u + static_cast<std::uint32_t>(i), 0x2020C0u},
                                    static_cast<std::uint32_t>(i + 1)};
            written = written && WriteSampleCar(root, car);
        }
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(root));
        if (gTextureFactory->decoders.empty())
        {
            gTextureFactory->AddDecoder(std::make_unique<kxTextureFileDecoder>());
        }
        if (gSoundFactory->decoders.empty())
        {
            gSoundFactory->AddDecoder(std::make_unique<kxWavDecoder>());
            gSoundFactory->AddDecoder(std::make_unique<kxOggDecoder>());
        }
    }
    ~CarTypeFolder()
    {
        FreeCarTypes();
        std::filesystem::remove_all(folder);
    }
};

// Loads the table in every iteration and empties it between them, untimed.
void LoadRepeatedly(benchmark::State& state, bool settingsOnly)
{
    for (auto _ : state)
    {
        LoadCarTypes(settingsOnly);
        state.PauseTiming();
        if (CarTypes.size() != kTypes)
        {
            state.SkipWithError("the car types did not load");
            break;
        }
        FreeCarTypes();
        state.ResumeTiming();
    }
}

void BM_LoadCarTypes(benchmark::State& state)
{
    BenchWindow window;
    CarTypeFolder files;
    std::unique_ptr<D3D9Video> video = window.OpenVideo();
    if (!files.written || video == nullptr)
    {
        state.SkipWithError("no car types or no GL device");
        return;
    }
    // A running game keeps models with these effects, so their programs stay compiled between loads.
    std::unique_ptr<kxShader> paint(video->CreateShader(u"kxCarPaint.KXS"));
    std::unique_ptr<kxShader> model(video->CreateShader(u"kxModel.KXS"));
    gEngine->video = std::move(video);
    gEngine->audio = std::make_unique<DS8Audio>();
    LoadCarTypes(false);
    const bool measured = !CarTypes.empty() && CarTypes.front()->chassisBox.halfExtents.x > 0.0f;
    FreeCarTypes();
    if (!measured)
    {
        state.SkipWithError("the chassis was not measured");
    }
    else
    {
        LoadRepeatedly(state, false);
    }
    FreeCarTypes();
    paint.reset();
    model.reset();
    gEngine->audio.reset();
    gEngine->video.reset();
}
BENCHMARK(BM_LoadCarTypes)->Unit(benchmark::kMillisecond);

void BM_LoadCarTypesSettingsOnly(benchmark::State& state)
{
    kxFileSystem::RemoveAllSources();
    CarTypeFolder files;
    if (!files.written)
    {
        state.SkipWithError("no car types");
        return;
    }
    LoadRepeatedly(state, true);
    kxFileSystem::RemoveAllSources();
}
BENCHMARK(BM_LoadCarTypesSettingsOnly)->Unit(benchmark::kMicrosecond);

} // namespace
