#pragma once
// The baseline the loading benchmarks stand beside: a file's bytes read whole through the file system, once
// per iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"

inline void ReadFileBytes(benchmark::State& state, const std::u16string& name)
{
    std::vector<std::uint8_t> bytes;
    for (auto _ : state)
    {
        std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(name);
        bytes.resize(static_cast<std::size_t>(stream->Size()));
        stream->ReadBytes(bytes.data(), stream->Size());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
