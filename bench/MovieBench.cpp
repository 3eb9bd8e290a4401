// One picture of the sample intro movie (800x600 MPEG-4) on the OpenGL device, headless: decoded, converted
// to BGRA into the movie texture and drawn over the 800x600 window, from the decode to the present. Compare
// with `ffmpeg -i Intro1.AVI -f null -` (decoding only) divided by its 100 pictures.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchWindow.h"
#include "engine/render/D3D9Video.h"
#include "game/session/IntroMoviePlayer.h"

namespace
{

void BM_IntroMovieFrame(benchmark::State& state)
{
    BenchWindow window;
    // The movie from the sample game folder, after the effect files.
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(VR_GAME_DIR)));
    std::unique_ptr<D3D9Video> video = window.OpenVideo();
    if (video == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    kxIntroMoviePlayer player;
    player.video = video.get();
    if (!player.Open(u"Intro1.AVI"))
    {
        state.SkipWithError("no Intro1.AVI in the sample game folder");
        return;
    }
    // Programs compiled before timing.
    player.ShowNextFrame();
    for (auto _ : state)
    {
        if (!player.ShowNextFrame())
        {
            state.PauseTiming();
            player.Open(u"Intro1.AVI");
            state.ResumeTiming();
            player.ShowNextFrame();
        }
    }
}

} // namespace

BENCHMARK(BM_IntroMovieFrame)->Unit(benchmark::kMillisecond);
