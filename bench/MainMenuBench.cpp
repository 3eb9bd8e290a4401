// One frame of the main menu at rest on the OpenGL device at 800x600, headless, with the sample game
// folder's pictures and texts: the menu's update (which draws it into its render target) and its render
// over the screen, from clear to present. Compare with BM_ClearPresent800x600 of the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchWindow.h"
#include "engine/files/Language.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextureDecoder.h"
#include "engine/runtime/Engine.h"
#include "game/frontend/MainMenu.h"

namespace
{

void BM_MainMenuFrame(benchmark::State& state)
{
    BenchWindow window;
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(VR_GAME_DIR)));
    gTextureFactory->folders = {u"Textures", u"Menu"};
    if (gTextureFactory->decoders.empty())
    {
        gTextureFactory->AddDecoder(std::make_unique<kxTextureFileDecoder>());
    }
    std::unique_ptr<D3D9Video> video = window.OpenVideo();
    if (video == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    gEngine->language = kxLanguage::Load(u"Misc\\English.KXL", &gEngine->languageTexts);
    gEngine->video = std::move(video);
    gEngine->CreateSpriteRenderer();
    {
        kxMainMenu menu;
        menu.Activate();
        gEngine->current = &menu;
        // Three seconds of frames: every item in place, the highlight grown.
        gEngine->frameTime = 1.0f / 60.0f;
        for (int i = 0; i < 180; ++i)
        {
            menu.Update();
        }
        kxVideo* device = gEngine->video.get();
        auto frame = [&] {
            menu.Update();
            device->BeginScene();
            device->Clear(7, Colour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
            menu.Render();
            device->EndScene();
            device->Present();
        };
        frame();
        for (auto _ : state)
        {
            frame();
        }
        state.counters["draws"] = device->statistics[kxStatDrawCalls];
        gEngine->current = nullptr;
        menu.Deactivate();
        menu.Release();
    }
    gEngine->overlay.reset();
    gEngine->menuTargets.Clear();
    gEngine->video.reset();
    gTextureFactory->folders.clear();
}

} // namespace

BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
