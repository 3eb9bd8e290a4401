// The WAV reader on arbitrary bytes: the header checks, then reads of every size across the end of the
// data with and without plays left, and seeks to times taken from the input.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/audio/WavSound.h"
#include "engine/core/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    const std::uint8_t control = data[0];
    kxWavSound sound(u"fuzz.wav", std::make_unique<kxMemoryStream>(u"fuzz.wav", data + 1, size - 1));
    if (sound.dataLength < 0 || sound.dataLength > static_cast<std::int32_t>(size))
    {
        std::abort();
    }
    sound.SetLoops(static_cast<std::int32_t>(control % 4) - 1);
    std::vector<std::uint8_t> buffer(4099);
    for (int i = 0; i < 16; ++i)
    {
        const std::int32_t count = static_cast<std::int32_t>((control * 131 + i * 977) % buffer.size());
        const std::int32_t got = sound.Read(buffer.data(), count);
        if (got < 0 || got > count)
        {
            std::abort();
        }
        if (i % 5 == 4)
        {
            sound.Seek(static_cast<float>(static_cast<std::int8_t>(data[i % size])) * 0.01f);
        }
        if (sound.readPosition < 0 || sound.readPosition > sound.dataLength)
        {
            std::abort();
        }
    }
    (void)sound.Tell();
    (void)sound.Length();
    return 0;
}
