// One frame on the OpenGL device at 800x600: clear, 200 textured quads with a texture change before each,
// present. Runs headless (SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/gfx/Device.h"
#include "support/HiddenWindow.h"

namespace
{

// Positions are taken as clip coordinates with no matrix, so the vertices must already lie between
// -1 and 1 to be seen. The depth is a constant 0.5, nearer than the 1.0 the frame's Clear writes.
const char* const kVertexShader = R"(#version 450 core
layout(location = 0) in vec2 inPosition;
layout(location = 8) in vec2 inUv;
layout(location = 1) out vec2 uv;
void main() { gl_Position = vec4(inPosition, 0.5, 1.0); uv = inUv; }
)";

// The uv input's location 1 must equal the vertex shader's output location; the two are matched by
// number.
const char* const kPixelShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D tex0;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec4 gfxColor0;
void main() { gfxColor0 = texture(tex0, uv); }
)";

// Sixteen bytes with no padding: the position at offset 0 and the texture coordinates at offset 8.
// The vertex declaration and the stride given to SetStreamSource depend on this layout.
struct QuadVertex
{
    float x, y, u, v;
};

// An 800x600 device on its hidden window of the same size; null (the benchmark skipped) without one.
std::unique_ptr<gfx::Device> OpenDevice(gfx::System& system, HiddenWindow& window, benchmark::State& state)
{
    gfx::PresentParameters p;
    p.backBufferWidth = 800;
    p.backBufferHeight = 600;
    std::unique_ptr<gfx::Device> device;
    // The window is tested first, so CreateDevice is not reached without one.
    if (!window.Get() ||
        system.CreateDevice(window.Get(), gfx::CreateHardwareVertexProcessing, p, device) != gfx::Ok)
    {
        state.SkipWithError("no GL device");
        return nullptr;
    }
    return device;
}

void BM_ClearPresent800x600(benchmark::State& state)
{
    using namespace gfx;
    HiddenWindow window(800, 600);
    std::unique_ptr<System> system = CreateGLSystem();
    std::unique_ptr<Device> device = OpenDevice(*system, window, state);
    if (!device)
    {
        return;
    }
    // Declared after the device and so destroyed before it, on an early exit too.
    std::unique_ptr<VertexShader> vs;
    std::unique_ptr<PixelShader> ps;
    std::unique_ptr<VertexDeclaration> declaration;
    device->CreateVertexShader(kVertexShader, vs);
    device->CreatePixelShader(kPixelShader, ps);
    device->CreateVertexDeclaration(
        {{0, 0, DeclFloat2, 0, UsagePosition, 0}, {0, 8, DeclFloat2, 0, UsageTexCoord, 0}, kDeclEnd},
        declaration);
    std::vector<std::unique_ptr<Texture>> textures(8);
    for (std::size_t i = 0; i < textures.size(); ++i)
    {
        device->CreateTexture(64, 64, 1, 0, FormatA8R8G8B8, PoolManaged, textures[i]);
        LockedRect locked;
        textures[i]->LockRect(0, locked, nullptr, LockDiscard);
        auto* texels = static_cast<std::uint32_t*>(locked.bits);
        for (int k = 0; k < 64 * 64; ++k)
        {
            // The product wraps at 32 bits, and the shift leaves 24 of them, so the alpha byte
            // stays 0xFF. For k = 1 the product is 0x9E3779B1 and the texel of texture 0 is
            // 0xFF9E3779. The index i only sets low bits of blue.
            texels[k] = 0xFF000000u | static_cast<std::uint32_t>(k * 2654435761u >> 8) |
                        static_cast<std::uint32_t>(i);
        }
        textures[i]->UnlockRect(0);
    }
    // 200 quads of 48x48 pixels spread over the screen, in one static buffer.
    std::vector<QuadVertex> vertices;
    for (int q = 0; q < 200; ++q)
    {
        // Sixteen columns and thirteen rows, the last one partly filled. Quad 17 is column 1, row
        // 1: x = 1/8 - 1 = -0.875 and y = 1/7 - 0.9, about -0.757.
        const float x = static_cast<float>(q % 16) / 8.0f - 1.0f,
                    y = static_cast<float>(q / 16) / 7.0f - 0.9f;
        // Clip space is 2 wide, so 0.12 * 400 = 48 pixels across and 0.16 * 300 = 48 pixels down.
        const float w = 0.12f, h = 0.16f;
        const QuadVertex quad[6] = {{x, y, 0, 0},     {x + w, y, 1, 0},     {x, y + h, 0, 1},
                                    {x + w, y, 1, 0}, {x + w, y + h, 1, 1}, {x, y + h, 0, 1}};
        vertices.insert(vertices.end(), quad, quad + 6);
    }
    std::unique_ptr<VertexBuffer> buffer;
    device->CreateVertexBuffer(static_cast<std::uint32_t>(vertices.size() * sizeof(QuadVertex)),
                               UsageWriteOnly, PoolManaged, buffer);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(QuadVertex));
    buffer->Unlock();
    // State that stays the same is set once here, so the timed loop changes nothing but the
    // texture.
    device->SetVertexShader(vs.get());
    device->SetPixelShader(ps.get());
    device->SetVertexDeclaration(declaration.get());
    device->SetStreamSource(0, buffer.get(), 0, sizeof(QuadVertex));
    device->SetRenderState(RsCullMode, CullNone);
    device->SetSamplerState(0, SampMinFilter, FilterLinear);
    device->SetSamplerState(0, SampMagFilter, FilterLinear);
    for (auto _ : state)
    {
        device->BeginScene();
        device->Clear(ClearTarget | ClearZBuffer, 0xFF203040, 1.0f, 0);
        for (int q = 0; q < 200; ++q)
        {
            // Eight textures in turn mean that no draw repeats the one before. The last quad uses
            // 199 % 8 = 7 and the next frame starts at 0, so this holds across frames too.
            device->SetTexture(0, textures[static_cast<std::size_t>(q) % textures.size()].get());
            device->DrawPrimitive(TriangleList, static_cast<std::uint32_t>(q * 6), 2);
        }
        device->EndScene();
        device->Present();
    }
    buffer.reset();
    textures.clear();
}
BENCHMARK(BM_ClearPresent800x600)->Unit(benchmark::kMillisecond);

// Reads whichever clock it is given, the calling thread's as well as the process's.
double ProcessSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The present alone: an 800x600 picture to its window of the same size, through the gamma ramp. The
// rasteriser's threads do the work; raster_cpu_ms is their processor time per frame.
void BM_Present800x600(benchmark::State& state)
{
    HiddenWindow window(800, 600);
    std::unique_ptr<gfx::System> system = gfx::CreateGLSystem();
    std::unique_ptr<gfx::Device> device = OpenDevice(*system, window, state);
    if (!device)
    {
        return;
    }
    double raster = 0.0;
    for (auto _ : state)
    {
        const double process = ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double main = ProcessSeconds(CLOCK_THREAD_CPUTIME_ID);
        device->Present();
        // The process's time less this thread's leaves the other threads' share: 5 ms for the
        // process and 1 ms here add 4 ms.
        raster += (ProcessSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) -
                  (ProcessSeconds(CLOCK_THREAD_CPUTIME_ID) - main);
    }
    state.counters["raster_cpu_ms"] = raster * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Present800x600)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace
