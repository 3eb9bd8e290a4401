/*
 * Times three small engine operations, each on fixed input: hashing a file name, formatting a
 * message with mixed arguments, and reading strings and integers back from a stream in memory.
 * Results go through DoNotOptimize so that the compiler keeps calls whose values are otherwise
 * unused.
 */
#include <benchmark/benchmark.h>

#include "engine/core/Stream.h"
#include "engine/core/TypeName.h"
#include "engine/core/WideString.h"

namespace
{

void BM_HashNameNoCase(benchmark::State& state)
{
    const std::u16string name = u"Vehicles\\SportsCoupe.KXC";
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(HashNameNoCase(name));
    }
}
BENCHMARK(BM_HashNameNoCase);

void BM_FormatWide(benchmark::State& state)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FormatWide("D3D9Video: %s created (%d x %d, %.2f ms)", u"Texture", 512, 256, 1.25));
    }
}
BENCHMARK(BM_FormatWide);

void BM_StreamReadStrings(benchmark::State& state)
{
    kxMemoryOutputStream out;
    for (int i = 0; i < 1000; ++i)
    {
        out.WriteString(u"Textures\\Road_Asphalt01.KXT");
        out.WriteInt32(i);
    }
    for (auto _ : state)
    {
        // A new stream for each iteration starts again at the first byte; reads must follow the
        // order of the writes.
        kxMemoryStream in(u"bench", out.Bytes());
        for (int i = 0; i < 1000; ++i)
        {
            benchmark::DoNotOptimize(in.ReadString());
            benchmark::DoNotOptimize(in.ReadInt32());
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StreamReadStrings);

} // namespace
