// Particles at 800x600 on the OpenGL device, headless: 10,000 camera-facing particles about 8 pixels wide in
// four groups (two textures, two blends) are moved, filled into the particle renderer's streaming buffer and
// drawn through the sample particle effects, one frame per iteration; the frame waits until the device has
// drawn it (an occlusion query after the last draw), without presenting. The second benchmark is the
// engine's share alone: moving and filling, without drawing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "BenchWindow.h"
#include "engine/core/EngineMessages.h"
#include "engine/maths/Camera.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Texture.h"
#include "game/effects/particles/ParticleGroup.h"
#include "game/effects/particles/ParticleRenderer.h"
#include "platform/core/Rand.h"

namespace
{

constexpr int kParticles = 10000;
constexpr int kParticleGroups = 4;
constexpr float kDistance = 500.0f;

// Waits for the device: the result of a query issued after the frame's draws.
class FrameFence final : public kxOcclusionQuery
{
public:
    void OnResult(bool) override { done = true; }
    bool done = false;
};

// A square texture of one colour.
kxTexture* SolidTexture(kxVideo& video, std::uint32_t argb)
{
    kxTextureDesc desc;
    desc.format = kxFormatA8R8G8B8;
    desc.imageWidth = desc.imageHeight = desc.width = desc.height = 8;
    kxTexture* texture = video.CreateTexture(desc);
    std::vector<std::uint32_t> pixels(64, argb);
    texture->UploadLevel(Rect{0.0f, 0.0f, 8.0f, 8.0f}, 0, kxLockedLevel{pixels.data(), 32}, kxFormatA8R8G8B8);
    return texture;
}

void Particles(benchmark::State& state, bool draw)
{
    BenchWindow window;
    std::unique_ptr<D3D9Video> video = window.OpenVideo();
    if (video == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    {
        kxCamera camera;
        camera.SetViewport(IntRect{0, 0, 800, 600});
        camera.SetFov(kPi / 2.0f);
        camera.SetFarDistance(10000.0f);
        camera.Update();
        const Matrix4 view = camera.view.Transpose();
        const Matrix4 projection = camera.projection.Transpose();
        kxParameterSet world;
        world.SetMatrix(world.AddParameter(u"View", 3, false), &view);
        world.SetMatrix(world.AddParameter(u"Proj", 3, false), &projection);
        kxParticleRenderer renderer;
        renderer.SetParent(&world);

        // The plane the particles move in, and the world size of a pixel there.
        const Matrix4& v = camera.view;
        const Vec3 ahead = Vec3{v.m[0][2], v.m[1][2], v.m[2][2]} * kDistance;
        const float pixel = 100.0f / std::fabs(camera.ProjectToScreen(ahead + UpAxis * 100.0f).y -
                                               camera.ProjectToScreen(ahead).y);
        // 8 pixels drawn, stored at half size.
        const float half = 0.5f * 4.0f * pixel;

        std::unique_ptr<kxTexture> textures[2] = {
            std::unique_ptr<kxTexture>(SolidTexture(*video, 0xFFFF8040u)),
            std::unique_ptr<kxTexture>(SolidTexture(*video, 0x8040A0FFu))};
        std::vector<std::unique_ptr<kxParticleGroupImpl>> groups;
        platform::SeedRand(10000);
        for (int g = 0; g < kParticleGroups; ++g)
        {
            groups.push_back(std::make_unique<kxParticleGroupImpl>(textures[g % 2].get(),
                                                                   static_cast<std::int16_t>(g / 2)));
            groups.back()->maximum = kParticles;
            for (int i = 0; i < kParticles / kParticleGroups; ++i)
            {
                kxParticle* p = groups.back()->Acquire(kxParticleGroup::kBelowMaximum);
                p->position = ahead + Vec3{RandomFloat(-600.0f, 600.0f), RandomFloat(-450.0f, 450.0f), 0.0f};
                p->velocity = Vec3{RandomFloat(-20.0f, 20.0f), RandomFloat(-20.0f, 20.0f), 0.0f};
                p->colour = Colour{1.0f, 1.0f, 1.0f, 0.5f};
                p->AddQuad(-half, -half, 2.0f * half, 2.0f * half);
            }
        }
        FrameFence fence;
        video->AttachQuery(&fence);
        kxRenderPayload pass;
        pass.camera = &camera;
        pass.passIndex = kParticlePass;
        pass.passMask = 1 << kParticlePass;
        auto frame = [&]
        {
            for (auto& group : groups)
            {
                group->Update(1.0f / 75.0f);
            }
            if (!draw)
            {
                for (auto& group : groups)
                {
                    renderer.Fill(&camera, group->active);
                }
                return;
            }
            video->BeginScene();
            video->Clear(7, Colour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
            for (auto& group : groups)
            {
                group->Render(pass);
            }
            video->BeginQuery(&fence);
            video->EndQuery(&fence);
            video->EndScene();
            fence.done = false;
            while (!fence.done)
            {
                video->PollQueries(true);
                std::this_thread::yield();
            }
        };
        frame(); // programs compiled and textures uploaded before timing
        for (auto _ : state)
        {
            frame();
        }
        video->DetachQuery(&fence);
        state.counters["particles"] = kParticles;
        state.counters["draws"] = video->statistics[kxStatDrawCalls];
        state.counters["pixels_wide"] = 4.0f * half / pixel;
    }
    video.reset();
}

void BM_Particles10000(benchmark::State& state)
{
    Particles(state, true);
}

void BM_Particles10000UpdateFill(benchmark::State& state)
{
    Particles(state, false);
}

} // namespace

BENCHMARK(BM_Particles10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Particles10000UpdateFill)->Unit(benchmark::kMillisecond)->UseRealTime();
