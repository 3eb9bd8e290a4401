// Opens the input as the package "Data.KXP" and reads every entry it lists, whole and then again after a
// backward seek, so every damaged directory, header and data stream meets the index and the entry streams.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/files/Package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kxPackageSource package(u"Data.KXP", std::vector<std::uint8_t>(data, data + size));
    std::vector<std::u16string> names;
    package.FindFiles(names, u"*", true, false);
    std::vector<std::uint8_t> buffer(4096);
    for (const auto& entry : package.Index())
    {
        std::unique_ptr<kxStream> stream = package.Open(entry.first);
        if (stream == nullptr)
        {
            continue;
        }
        // Small inputs can still inflate to a lot: a bound keeps each run short.
        std::int64_t total = 0;
        while (total < (16 << 20))
        {
            const std::int32_t got = stream->Read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
            if (got < 0 || got > static_cast<std::int32_t>(buffer.size()))
            {
                std::abort();
            }
            if (got == 0)
            {
                break;
            }
            total += got;
        }
        if (stream->Tell() != total || total > stream->Size())
        {
            std::abort();
        }
        stream->Seek(static_cast<std::int32_t>(total / 2), 0);
        stream->ReadInt32();
        stream->Seek(-1, 2);
        stream->ReadByte();
    }
    return 0;
}
