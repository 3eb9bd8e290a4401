// citylife-write <game folder> <seed>: writes the city's life into the game folder: the collision sounds
// "Audio\Hit_*.WAV" (eight sets, some of several files), the ambient sounds "Audio\Ambient\TRAFFIC1.WAV" (a
// loop) and "WATER1.WAV" to "WATER3.WAV" (played at random), and the decorative blimp "Models\A.KXM" with
// "Textures\Blimp.KXT".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/audio/SoundWriter.h"
#include "tools/city-life/CityLifeData.h"
#include "tools/kxt/KxtWriter.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: citylife-write <game folder> <seed>\n");
        return 2;
    }
    const std::string root(argv[1]);
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    bool written = true;
    for (const CityLifeSound& sound : CityLifeSounds(seed))
    {
        written = written && SaveBytesBelow(root, sound.path, MakeWav(PcmFormat(2, 44100), sound.samples));
    }
    written = written && SaveBytesBelow(root, "Models/A.KXM", EncodeKxm(BlimpMesh())) &&
              SaveBytesBelow(root, "Textures/Blimp.KXT",
                             EncodeKxt(MakeKxt(64, 64, BlimpPicture(seed), false, true)));
    if (!written)
    {
        std::fprintf(stderr, "citylife-write: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
