// wav-write: makes ".WAV" sounds (and ".OGG" music) for the sample data.
//   wav-write OUT.WAV sweep FROM_HZ TO_HZ MILLISECONDS
// A sine sweep, 16-bit stereo at 44100 Hz, fading out over its length; an output name ending in ".OGG"
// (any case) is Ogg Vorbis instead.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Stream.h"
#include "platform/core/CodePage.h"
#include "tools/audio/SoundWriter.h"

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: wav-write OUT.WAV sweep FROM_HZ TO_HZ MILLISECONDS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6 || std::string(argv[2]) != "sweep")
    {
        return Usage();
    }
    const double from = std::atof(argv[3]), to = std::atof(argv[4]);
    const int milliseconds = std::atoi(argv[5]);
    if (from <= 0.0 || to <= 0.0 || from > 20000.0 || to > 20000.0 || milliseconds <= 0 ||
        milliseconds > 60000)
    {
        return Usage();
    }
    constexpr int kRate = 44100;
    const std::vector<std::int16_t> samples = SweepSamples(from, to, milliseconds, kRate);
    kxOutputStream out(platform::Utf16FromUtf8(argv[1]));
    std::string extension = argv[1];
    extension = extension.size() >= 4 ? extension.substr(extension.size() - 4) : "";
    for (char& c : extension)
    {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::vector<std::uint8_t> bytes =
        extension == ".OGG" ? MakeOgg(2, kRate, samples) : MakeWav(PcmFormat(2, kRate), samples);
    if (!out.IsOpen() || out.Write(bytes.data(), bytes.size()) != bytes.size())
    {
        std::fprintf(stderr, "wav-write: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
