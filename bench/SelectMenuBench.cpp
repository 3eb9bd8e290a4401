// One engine frame of the single-player select menu at 800x600 on the GL device (llvmpipe headless): the
// preview renders the sample coupe into its picture, then the screen draws its background, mission
// picture, setup screen, texts, the preview's picture and the cursor, and the frame is presented. Compare
// with BM_ClearPresent800x600 of the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "SelectMenuSetup.h"
#include "engine/runtime/Engine.h"
#include "game/frontend/SelectMenu.h"

namespace
{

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
