// Overlay text at 800x600 on the OpenGL device, headless: one frame of 2,000 glyphs (40 lines of 50
// characters) in the engine font through the alpha sprite effect, from clear to present. Each glyph is a
// batch of its own, as the overlay draws text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"

namespace
{

void OverlayText(benchmark::State& state, bool shadow)
{
    BenchWindow window;
    std::unique_ptr<D3D9Video> video = window.OpenVideo();
    if (video == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    {
        auto overlay = std::make_unique<kxSpriteRenderer>(video.get());
        auto font = kxTrueTypeFont::CreateWithRanges(video.get(), 31, u"DejaVu Sans", 12, true, 0.25f, 2.0f,
                                                     Colour{1, 1, 1, 1}, Colour{0, 0, 0, 1});
        std::vector<std::u16string> lines;
        for (int i = 0; i < 40; ++i)
        {
            std::u16string line;
            for (int c = 0; c < 50; ++c)
            {
                // Printable characters without the caret, which would start a colour code.
                const auto ch = static_cast<char16_t>(u'!' + (i * 7 + c) % 94);
                line.push_back(ch == u'^' ? u'#' : ch);
            }
            lines.push_back(line);
        }
        const Colour white{1, 1, 1, 1};
        auto frame = [&]
        {
            video->BeginScene();
            video->Clear(7, Colour{0.1f, 0.2f, 0.3f, 1.0f}, 1.0f, 0);
            for (std::size_t i = 0; i < lines.size(); ++i)
            {
                overlay->DrawString(lines[i], font.get(), Vec2{10.0f, 10.0f + 14.5f * static_cast<float>(i)},
                                    white, kxSpriteRenderer::AlphaShader(), shadow);
            }
            video->EndScene();
            video->Present();
        };
        frame(); // programs compiled and textures uploaded before timing
        for (auto _ : state)
        {
            frame();
        }
        state.counters["glyphs"] = 2000;
        state.counters["draws"] = video->statistics[kxStatDrawCalls];
    }
    video.reset();
}

void BM_OverlayText2000(benchmark::State& state)
{
    OverlayText(state, false);
}

void BM_OverlayText2000Shadowed(benchmark::State& state)
{
    OverlayText(state, true);
}

} // namespace

BENCHMARK(BM_OverlayText2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverlayText2000Shadowed)->Unit(benchmark::kMillisecond)->UseRealTime();
