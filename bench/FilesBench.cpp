// Reading the whole package through the virtual file system. The archive (about 2,000 files, 200 MB,
// stored and deflated entries mixed) is generated at the first run into a temporary folder, or into
// $VR_BENCH_PACKAGE_DIR when set, where it is kept for bench/package_vs_unzip.sh to time `unzip -p` on the
// same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/files/Package.h"
#include "platform/core/CodePage.h"
#include "tools/package/PackageWriter.h"

namespace
{

constexpr int kFiles = 2000;
constexpr std::size_t kTotalBytes = 200u << 20;

// Game data is a mix: text-like runs that deflate well between stretches of noise that do not.
std::string Content(std::size_t size, std::uint32_t seed)
{
    std::string out(size, '\0');
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const bool noise = (i / 512 + seed) % 3 == 0;
        out[i] = noise ? static_cast<char>(state >> 24) : static_cast<char>("etaoin shrdlu"[(state >> 28) % 13]);
    }
    return out;
}

struct BenchPackage
{
    std::string folder;
    std::string archive;
    bool temporary = false;

    BenchPackage()
    {
        const char* given = std::getenv("VR_BENCH_PACKAGE_DIR");
        if (given != nullptr && *given != '\0')
        {
            folder = given;
        }
        else
        {
            folder = (std::filesystem::temp_directory_path() / ("velvet-bench-" + std::to_string(::getpid()))).string();
            temporary = true;
        }
        std::filesystem::create_directories(folder + "/Loose");
        archive = folder + "/Data.KXP";
        if (!std::filesystem::exists(archive))
        {
            PackageWriter writer(archive);
            // Sizes vary from 5 KB to about 200 KB around the mean the total asks for.
            const std::size_t mean = kTotalBytes / kFiles;
            for (int i = 0; i < kFiles; ++i)
            {
                const std::size_t size = mean / 20 + (static_cast<std::size_t>(i) * 7919u) % (mean * 19 / 10);
                const std::string name = "Data/Folder" + std::to_string(i % 20) + "/File" + std::to_string(i) + ".BIN";
                writer.Add(name, Content(size, static_cast<std::uint32_t>(i)), i % 2 == 0 ? 0 : 6);
            }
            writer.Finish();
        }
    }
    ~BenchPackage()
    {
        if (temporary)
        {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
};

void BM_PackageReadAll(benchmark::State& state)
{
    static BenchPackage bench;
    // As the game has it: the folder tree first (here an empty one), then the package.
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(bench.folder + "/Loose")));
    auto package = std::make_unique<kxPackageSource>(platform::Utf16FromUtf8(bench.archive));
    std::vector<std::u16string> names;
    for (const auto& entry : package->Index())
    {
        names.push_back(entry.first);
    }
    kxFileSystem::AddSource(std::move(package));

    std::vector<char> buffer(1 << 16);
    std::int64_t bytes = 0;
    for (auto _ : state)
    {
        for (const std::u16string& name : names)
        {
            std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(name);
            std::int32_t got;
            while ((got = stream->Read(buffer.data(), static_cast<std::int32_t>(buffer.size()))) > 0)
            {
                bytes += got;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(bytes);
    state.counters["files"] = static_cast<double>(names.size());
    kxFileSystem::RemoveAllSources();
}
BENCHMARK(BM_PackageReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
