// Effect programs: the cold path translates one vertex and one pixel program from HLSL to GLSL with their
// constant tables (after the compiler's one-time start-up, and without the GL driver's own compile and
// link); the warm path is the program cache's answer for a path it already holds.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/hlsl/HlslCompiler.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/ShaderProgram.h"
#include "platform/gfx/NullDevice.h"

namespace
{

const char* const kVertex = R"(
float4x4 World;
float4x4 View;
float4x4 Proj;
float4 Tint[4];
struct VS_INPUT { float4 position : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
struct VS_OUTPUT { float4 position : POSITION; float4 colour : COLOR0; float2 uv : TEXCOORD0; };
VS_OUTPUT main(VS_INPUT input)
{
    VS_OUTPUT output;
    float4 world = mul(input.position, World);
    output.position = mul(mul(world, View), Proj);
    output.colour = Tint[(int)(input.uv.x * 3)] * saturate(input.normal.y);
    output.uv = input.uv;
    return output;
}
)";

const char* const kPixel = R"(
texture DiffuseMap;
sampler2D Tex0 = sampler_state { Texture = <DiffuseMap>; };
samplerCUBE Environment;
float4 FogColor;
float Strength;
float4 main(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR
{
    float4 texel = tex2D(Tex0, uv) * colour;
    return lerp(texel, texCUBE(Environment, float3(uv, 1)), Strength) + FogColor * fmod(uv.x, 0.25);
}
)";

void ColdCompile(benchmark::State& state)
{
    HlslProgram program;
    std::string errors;
    // The compiler's process start-up is paid once by the first program.
    CompileHlsl(kVertex, {}, nullptr, "main", "vs_1_1", program, errors);
    for (auto _ : state)
    {
        bool ok = CompileHlsl(kVertex, {}, nullptr, "main", "vs_1_1", program, errors);
        ok = CompileHlsl(kPixel, {}, nullptr, "main", "ps_2_0", program, errors) && ok;
        if (!ok)
        {
            state.SkipWithError(errors.c_str());
            break;
        }
        benchmark::DoNotOptimize(program.glsl.data());
    }
    // Seconds per translated stage (wall time: the translation runs in the compiler's own process).
    state.counters["per_stage_s"] =
        benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void WarmLookup(benchmark::State& state)
{
    MemoryFileSource* files = InstallMemorySource();
    files->files[u"SHADERS\\BENCH.VSH"] = std::vector<std::uint8_t>(kVertex, kVertex + std::strlen(kVertex));
    auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
    std::vector<kxTexture*> none;
    video->Open(reinterpret_cast<kxWindow*>(video.get()), kxVideoMode{64, 64}, none);
    const std::vector<kxShaderDefine> defines = {{u"USE_FOG", u"1"}, {u"LIGHTS", u"3"}};
    // A few other programs ahead of it in the cache, as in a running game.
    files->files[u"SHADERS\\OTHER.VSH"] = files->files[u"SHADERS\\BENCH.VSH"];
    std::vector<kxVertexStage*> held;
    for (const auto& d : {std::vector<kxShaderDefine>{}, std::vector<kxShaderDefine>{{u"A", u"1"}},
                          std::vector<kxShaderDefine>{{u"B", u"1"}}})
    {
        held.push_back(GetVertexStage(video.get(), u"SHADERS\\OTHER.VSH", d));
    }
    kxVertexStage* stage = GetVertexStage(video.get(), u"SHADERS\\BENCH.VSH", defines);
    if (stage == nullptr)
    {
        state.SkipWithError("the program did not compile");
    }
    for (auto _ : state)
    {
        kxVertexStage* found = GetVertexStage(video.get(), u"SHADERS\\BENCH.VSH", defines);
        benchmark::DoNotOptimize(found);
        ReleaseVertexStage(found);
    }
    ReleaseVertexStage(stage);
    for (kxVertexStage* s : held)
    {
        ReleaseVertexStage(s);
    }
    video.reset();
    kxFileSystem::RemoveAllSources();
}

void BM_CompileEffect(benchmark::State& state)
{
    if (state.range(0) == 0)
    {
        state.SetLabel("cold: one vertex and one pixel program");
        ColdCompile(state);
    }
    else
    {
        state.SetLabel("warm: cached program by path and defines");
        WarmLookup(state);
    }
}

} // namespace

namespace
{

// A warm lookup of the newest of n cached programs (one file compiled with n sets of defines): the caches
// answer by a hash, so the time does not grow with n.
void BM_ProgramCacheLookup(benchmark::State& state)
{
    MemoryFileSource* files = InstallMemorySource();
    const char* const small = "float4x4 M; float4 main(float4 p : POSITION) : POSITION { return mul(p, M) * VARIANT; }";
    files->files[u"SHADERS\\VARIANTS.VSH"] = std::vector<std::uint8_t>(small, small + std::strlen(small));
    auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
    std::vector<kxTexture*> none;
    video->Open(reinterpret_cast<kxWindow*>(video.get()), kxVideoMode{64, 64}, none);
    std::vector<kxVertexStage*> held;
    std::vector<kxShaderDefine> defines;
    for (std::int64_t i = 0; i < state.range(0); ++i)
    {
        defines = {{u"USE_FOG", u"1"}, {u"VARIANT", AnsiToWide(std::to_string(i + 1).c_str())}};
        held.push_back(GetVertexStage(video.get(), u"SHADERS\\VARIANTS.VSH", defines));
        if (held.back() == nullptr)
        {
            state.SkipWithError("a program did not compile");
            break;
        }
    }
    // The path as the effect reader holds it.
    const std::u16string path = u"SHADERS\\VARIANTS.VSH";
    for (auto _ : state)
    {
        kxVertexStage* found = GetVertexStage(video.get(), path, defines);
        benchmark::DoNotOptimize(found);
        ReleaseVertexStage(found);
    }
    for (kxVertexStage* s : held)
    {
        ReleaseVertexStage(s);
    }
    video.reset();
    kxFileSystem::RemoveAllSources();
}

} // namespace

BENCHMARK(BM_CompileEffect)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramCacheLookup)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CompileEffect)->Arg(1)->Unit(benchmark::kNanosecond);
