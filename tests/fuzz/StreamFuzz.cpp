// Drives the typed reads of a memory stream with a program taken from the input: the first byte of each
// step picks the read, so both string forms, numbers and seeks meet every kind of short or lying data.
#include <cstdint>
#include <cstdlib>

#include "engine/core/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
    {
        return 0;
    }
    const std::size_t programLength = data[0] % 16;
    if (size < 1 + programLength)
    {
        return 0;
    }
    const std::uint8_t* program = data + 1;
    kxMemoryStream s(u"fuzz", data + 1 + programLength, size - 1 - programLength);
    std::uint8_t buffer[64];
    for (std::size_t i = 0; i < programLength; ++i)
    {
        switch (program[i] % 10)
        {
        case 0:
            (void)s.ReadByte();
            break;
        case 1:
            (void)s.ReadInt16();
            break;
        case 2:
            (void)s.ReadInt32();
            break;
        case 3:
            (void)s.ReadFloat();
            break;
        case 4: {
            const std::u16string text = s.ReadString();
            if (text.size() > static_cast<std::size_t>(s.Size()))
            {
                std::abort();
            }
            break;
        }
        case 5: {
            const std::u16string text = s.ReadWideString();
            if (text.size() * 2 > static_cast<std::size_t>(s.Size()))
            {
                std::abort();
            }
            break;
        }
        case 6:
            (void)s.ReadBytes(buffer, program[i] % 65);
            break;
        case 7:
            s.Seek(static_cast<std::int8_t>(program[i]), program[i] % 3);
            break;
        case 8:
            s.Skip(program[i] % 5);
            break;
        default:
            s.ClearFailed();
            break;
        }
        if (s.Tell() < 0)
        {
            std::abort();
        }
    }
    return 0;
}
