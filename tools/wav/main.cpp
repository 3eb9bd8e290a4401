// wav-write: makes ".WAV" sounds for the sample data.
//   wav-write OUT.WAV sweep FROM_HZ TO_HZ MILLISECONDS
// A sine sweep, 16-bit stereo at 44100 Hz, fading out over its length.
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
    const std::vector<std::uint8_t> bytes = MakeWav(PcmFormat(2, kRate), samples);
    if (!out.IsOpen() || out.Write(bytes.data(), bytes.size()) != bytes.size())
    {
        std::fprintf(stderr, "wav-write: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
