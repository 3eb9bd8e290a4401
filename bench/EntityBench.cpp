/*
 * Times how a kxUpdate message reaches entity handlers by three routes: through a message group,
 * through the manager's broadcast, and by entity id. Scene fills a manager with a mix of four
 * small classes and empties it again on destruction. The benchmarks build their Scene before the
 * timed loop, so creation stays out of the measured time. The handlers do next to no work, which
 * leaves dispatch as the main cost.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "support/TestEntityManager.h"

namespace
{

// Four classes as a scene has them: two handle kxUpdate themselves, two inherit the handler from their base
// and add tables of their own, so some lookups fall through to the base table.
class kxBenchBody : public kxEntity
{
    KX_DECLARE_TYPE(kxBenchBody)
    KX_DECLARE_HANDLERS(kxBenchBody, kxEntity, kxOn<kxSceneAdd, &kxBenchBody::OnSceneAdd>,
                        kxOn<kxUpdate, &kxBenchBody::OnUpdate>, kxOn<kxRender, &kxBenchBody::OnRender>)
public:
    void OnSceneAdd() {}
    void OnUpdate(const float* dt) { age += *dt; }
    void OnRender(const kxRenderPayload* payload) { drawn += payload->passIndex; }
    float age = 0.0f;
    int drawn = 0;
};

class kxBenchCar : public kxBenchBody
{
    KX_DECLARE_TYPE(kxBenchCar)
    KX_DECLARE_HANDLERS(kxBenchCar, kxBenchBody, kxOn<kxUserInput, &kxBenchCar::OnInput>,
                        kxOn<kxFinalUpdate, &kxBenchCar::OnFinalUpdate>)
public:
    void OnInput(const float* dt) { steer += *dt; }
    void OnFinalUpdate(const float* dt) { steer -= *dt; }
    float steer = 0.0f;
};

class kxBenchPed : public kxEntity
{
    KX_DECLARE_TYPE(kxBenchPed)
    KX_DECLARE_HANDLERS(kxBenchPed, kxEntity, kxOn<kxUpdate, &kxBenchPed::OnUpdate>,
                        kxOn<kxSceneDel, &kxBenchPed::OnSceneDel>)
public:
    void OnUpdate(void* payload, std::int32_t size, std::int32_t /*sender*/)
    {
        // The raw payload form carries its own size, so the float is read only when 4 bytes were
        // sent; another size adds nothing.
        walked += size == 4 ? *static_cast<const float*>(payload) : 0.0f;
    }
    void OnSceneDel() {}
    float walked = 0.0f;
};

class kxBenchEffect : public kxBenchPed
{
    KX_DECLARE_TYPE(kxBenchEffect)
    KX_DECLARE_HANDLERS(kxBenchEffect, kxBenchPed, kxOn<kxRender, &kxBenchEffect::OnRender>)
public:
    void OnRender() { ++frames; }
    int frames = 0;
};

struct Scene
{
    explicit Scene(int count)
    {
        updateGroup.AddMessageType(kxUpdate.id);
        manager.AddListener(&updateGroup);
        for (int i = 0; i < count; ++i)
        {
            kxEntity* entity = nullptr;
            // Cycling by index gives equal shares, 2500 of each class for a count of 10000.
            switch (i % 4)
            {
            case 0:
                entity = new kxBenchBody;
                break;
            case 1:
                entity = new kxBenchCar;
                break;
            case 2:
                entity = new kxBenchPed;
                break;
            default:
                entity = new kxBenchEffect;
                break;
            }
            manager.Add(entity);
        }
    }
    ~Scene()
    {
        // Delete has to take the entry out of the map, or this loop would not end. Fetching
        // begin() afresh avoids holding an iterator to an erased entry.
        while (!manager.entities.empty())
        {
            manager.Delete(manager.entities.begin()->second);
        }
    }

    // BM_HandleById counts its target ids from this same 1000, so change both together.
    TestEntityManager manager{1000};
    kxMessageGroup updateGroup;
};

void PerEntity(benchmark::State& state, int count)
{
    state.SetItemsProcessed(state.iterations() * count);
    // Inverting the rate yields seconds per entity: 10000 entities in 50 microseconds per
    // iteration show as 5 ns.
    state.counters["per_entity"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GroupUpdate(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Scene scene(count);
    float dt = 1.0f / 75.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.updateGroup.Broadcast(kxUpdate.id, &dt, sizeof dt, 0));
    }
    PerEntity(state, count);
}
BENCHMARK(BM_GroupUpdate)->Arg(10000);

void BM_BroadcastUpdate(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Scene scene(count);
    float dt = 1.0f / 75.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.manager.Broadcast(kxUpdate.id, &dt, sizeof dt, 0));
    }
    PerEntity(state, count);
}
BENCHMARK(BM_BroadcastUpdate)->Arg(10000);

void BM_HandleById(benchmark::State& state)
{
    constexpr int kCount = 10000;
    Scene scene(kCount);
    // Targets spread over the registry, as network frames address entities.
    std::vector<std::int32_t> targets;
    for (int i = 0; i < 1024; ++i)
    {
        // 7919 shares no factor with 10000, so the 1024 ids are distinct and jump about within
        // 1000 to 10999: 1000, 8919, 6838 and so on.
        targets.push_back(1000 + (i * 7919) % kCount);
    }
    float dt = 1.0f / 75.0f;
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.manager.HandleById(targets[next], kxUpdate.id, &dt, sizeof dt, 0));
        // The mask wraps 1023 back to 0 and works only while the target count is a power of two.
        next = (next + 1) & 1023;
    }
}
BENCHMARK(BM_HandleById);

} // namespace
