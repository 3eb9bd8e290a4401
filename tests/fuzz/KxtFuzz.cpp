// The ".KXT" reader on arbitrary bytes: it must refuse what it cannot hold and never read or allocate
// beyond what the file has.
#include <cstdint>
#include <cstdlib>

#include "engine/core/Stream.h"
#include "engine/render/formats/TextureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kxMemoryStream stream(u"fuzz.kxt", data, size);
    kxTextureFile file;
    if (ReadTextureFile(stream, u"fuzz.kxt", file) != kxTextureFileStatus::Ok)
    {
        return 0;
    }
    std::size_t total = 0;
    for (const kxTextureFileLevel& level : file.levels)
    {
        if (static_cast<std::int64_t>(level.bytes.size()) >
            TextureLevelBytes(file.format, level.width, level.height))
        {
            std::abort();
        }
        total += level.bytes.size();
    }
    if (total > size || file.levels.empty())
    {
        std::abort();
    }
    return 0;
}
