// One engine frame of the single-player select menu at 800x600 on the GL device (llvmpipe headless): the
// preview renders the sample coupe into its picture, then the screen draws its background, mission
// picture, setup screen, texts, the preview's picture and the cursor, and the frame is presented. Compare
// with BM_ClearPresent800x600 of the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchWindow.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"
#include "game/frontend/SelectMenu.h"
#include "game/session/GameState.h"
#include "support/EngineDoubles.h"

namespace
{

// Made once for the program's run and kept: what a game state loads stays cached with the device that read
// it, so every run of the benchmark draws on this one.
struct SelectMenuSetup
{
    SelectMenuSetup()
    {
        // The sample game folder after the data sources: its cars, pictures and missions.
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(VR_GAME_DIR)));
        gTextureFactory->folders = {u"Textures", u"Menu"};
        gModelFactory->folders = {u"Models"};
        video = window.OpenVideo();
        if (video == nullptr)
        {
            return;
        }
        overlay = std::make_unique<kxSpriteRenderer>(video.get());
        Install();
        game = std::make_unique<kxGameState>();
        menu = new kxSelectMenuState(0);
        gEngine->SetMLP(menu, true);
        Uninstall();
    }
    void Install()
    {
        gEngine->video = std::move(video);
        gEngine->overlay = std::move(overlay);
        gEngine->window = std::make_unique<FocusedWindow>();
        gEngine->engineFlags = kEngineRunning | kEngineManageStack;
        gEngine->current = menu;
    }
    void Uninstall()
    {
        gEngine->current = nullptr;
        gEngine->engineFlags = 0;
        gEngine->window.reset();
        overlay = std::move(gEngine->overlay);
        video = std::move(gEngine->video);
    }

    BenchWindow window;
    std::unique_ptr<kxVideo> video;
    std::unique_ptr<kxSpriteRenderer> overlay;
    std::unique_ptr<kxGameState> game;
    kxSelectMenuState* menu = nullptr;
};

void BM_SelectMenuFrame(benchmark::State& state)
{
    static auto* setup = new SelectMenuSetup();
    if (setup->video == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    const kxGameSetupScreen* screen = setup->menu->menu->currentSetup;
    if (screen == nullptr || screen->preview->mesh == nullptr)
    {
        state.SkipWithError("the preview has no car");
        return;
    }
    setup->Install();
    // The first frames compile the effects' programs.
    for (int frame = 0; frame < 10; ++frame)
    {
        gEngine->RunFrame();
    }
    for (auto _ : state)
    {
        gEngine->RunFrame();
    }
    setup->Uninstall();
}
BENCHMARK(BM_SelectMenuFrame)->Unit(benchmark::kMillisecond);

} // namespace
