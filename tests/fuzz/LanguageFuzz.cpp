// Reads a language table from the input: any bytes must give a clean table or a clean rejection, and a
// rejection must leave the shared map as it was.
#include <cstdint>
#include <cstdlib>

#include "engine/core/Stream.h"
#include "engine/files/Language.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kxIdNameMap map{{-1, u"kept"}};
    kxMemoryStream stream(u"Misc\\Fuzz.KXL", data, size);
    kxLanguage language = kxLanguage::Read(stream, &map);
    if (map.at(-1) != u"kept")
    {
        std::abort();
    }
    if (language.name == u"None" && (map.size() != 1 || !language.extraCharacters.empty()))
    {
        std::abort();
    }
    for (char16_t c : language.extraCharacters)
    {
        if (c < 256)
        {
            std::abort();
        }
    }
    // Entries cannot outnumber the bytes they were read from.
    if (map.size() > size / 8 + 1)
    {
        std::abort();
    }
    (void)language.GetText(123456);
    return 0;
}
