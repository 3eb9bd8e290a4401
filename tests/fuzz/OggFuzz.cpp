// OGG data through the stream callbacks vorbisfile reads with: opening, decoding to the end (bounded),
// looping back and seeking.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/audio/OggSound.h"
#include "engine/core/Stream.h"

// Plays the input as an OGG sound and aborts when a length or a read count leaves its range. The
// first byte steers the loop count, the read sizes and the seek, and the rest is the sound file.
// The 64 reads bound the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    const std::uint8_t control = data[0];
    kxOggSound sound(u"fuzz.ogg", std::make_unique<kxMemoryStream>(u"fuzz.ogg", data + 1, size - 1));
    if (sound.dataLength < 0 || (!sound.IsValid() && sound.dataLength != 0))
    {
        std::abort();
    }
    sound.SetLoops(control % 2 == 0 ? 1 : 2);
    std::vector<std::uint8_t> buffer(4096);
    for (int i = 0; i < 64; ++i)
    {
        // Sizes run from 1 to 4096, the whole buffer: control 1 gives 38, then 651.
        const std::int32_t count = 1 + static_cast<std::int32_t>((control * 37 + i * 613) % buffer.size());
        const std::int32_t got = sound.Read(buffer.data(), count);
        if (got < 0 || got > count)
        {
            std::abort();
        }
        if (i == 40 && control % 3 == 0)
        {
            sound.Seek(static_cast<float>(control) * 0.001f);
        }
    }
    (void)sound.Tell();
    (void)sound.Length();
    return 0;
}
