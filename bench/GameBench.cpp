// One frame of the game state over an empty city: one world step (input, physics, kxUpdate,
// kxFinalUpdate) and the 32 render layers, with thousands of entities that handle kxUpdate and kxRender,
// through the engine's frame on the recording null video device.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/net/NetNode.h"
#include "engine/render/D3D9Video.h"
#include "engine/runtime/Engine.h"
#include "game/session/Game.h"
#include "game/session/GameState.h"
#include "platform/gfx/NullDevice.h"
#include "support/EngineDoubles.h"

namespace
{

class kxBenchDrawn : public kxEntity
{
    KX_DECLARE_TYPE(kxBenchDrawn)
    KX_DECLARE_HANDLERS(kxBenchDrawn, kxEntity, kxOn<kxUpdate, &kxBenchDrawn::OnUpdate>,
                        kxOn<kxRender, &kxBenchDrawn::OnRender>)
public:
    void OnUpdate() { ++updates; }
    void OnRender() { ++renders; }

    static inline std::int64_t updates = 0;
    static inline std::int64_t renders = 0;
};

void BM_GameFrame(benchmark::State& state)
{
    StepClock clock;
    platform::SetClockSource(&clock);
    auto focused = std::make_unique<FocusedWindow>();
    FocusedWindow* window = focused.get();
    gEngine->engineFlags = kEngineRunning | kEngineManageStack;
    gEngine->window = std::move(focused);
    ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
    auto system = gfx::CreateNullSystem();
    gfx::NullSystem* null = system.get();
    auto video = std::make_unique<D3D9Video>(std::move(system));
    std::vector<kxTexture*> none;
    video->Open(window, kxVideoMode{800, 600}, none);
    gEngine->video = std::move(video);
    {
        kxGameState game;
        game.entities->Add(new kxGame());
        for (int i = 0; i < state.range(0); ++i)
        {
            game.entities->Add(new kxBenchDrawn());
        }
        gEngine->SetMLP(&game, true);
        gEngine->timer.Reset();
        kxBenchDrawn::updates = 0;
        kxBenchDrawn::renders = 0;
        for (auto _ : state)
        {
            // Exactly one step of 1/75 s per frame.
            WorldStepAccumulator = 0.0f;
            clock.Advance(1.0 / 75.0);
            gEngine->RunFrame();
            null->ClearCalls();
        }
        gEngine->current = nullptr;
        // Per frame and entity: 1 update and 32 renders.
        const double perEntity =
            static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
        state.counters["updates"] = static_cast<double>(kxBenchDrawn::updates) / perEntity;
        state.counters["renders"] = static_cast<double>(kxBenchDrawn::renders) / perEntity;
    }
    gEngine->video.reset();
    gEngine->window.reset();
    gEngine->engineFlags = 0;
    platform::SetClockSource(nullptr);
}
BENCHMARK(BM_GameFrame)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
