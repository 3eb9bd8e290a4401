// The movie reader on arbitrary bytes, through the same byte-source callbacks the intro player uses: open,
// then a few pictures converted at the movie's size and at a fixed one, with the sound read ahead of them
// and taken.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/movie/MovieDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    auto decoder = platform::MovieDecoder::Open(
        std::make_unique<platform::MemoryMovieSource>(std::vector<std::uint8_t>(data, data + size)), error);
    if (decoder == nullptr)
    {
        return 0;
    }
    const int width = decoder->Width();
    const int height = decoder->Height();
    if (width < 0 || height < 0 || width > platform::kMaxMovieSide || height > platform::kMaxMovieSide)
    {
        std::abort();
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::vector<std::uint32_t> small(32 * 24);
    std::vector<std::int16_t> sound(2 * 4096);
    double seconds = 0.0;
    for (int frame = 0; frame < 4 && decoder->NextFrame(seconds); ++frame)
    {
        if (!(seconds >= 0.0))
        {
            std::abort();
        }
        if (width > 0 && height > 0)
        {
            decoder->ConvertFrame(pixels.data(), width * 4, width, height);
        }
        decoder->ConvertFrame(small.data(), 32 * 4, 32, 24);
        decoder->DecodeSoundUntil(seconds + 0.5);
        if (decoder->TakeSound(sound.data(), 4096) > 4096)
        {
            std::abort();
        }
    }
    decoder->DecodeSoundUntil(2.0);
    while (decoder->TakeSound(sound.data(), 4096) > 0)
    {
    }
    return 0;
}
