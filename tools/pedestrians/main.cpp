// ped-write <game folder>: writes the on-foot sample data into the game folder: the pedestrian types, the
// character "Player\Hero", the shadow texture and the flame model; the "Ped" types get the taxi
// passenger's files besides.
#include <cstdio>
#include <string>

#include "platform/core/CodePage.h"
#include "tools/pedestrians/CharacterFiles.h"
#include "tools/pedestrians/SampleFigures.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: ped-write <game folder>\n");
        return 2;
    }
    const std::u16string root = platform::Utf16FromUtf8(argv[1]) + u"/";
    bool written = WriteCharacter(root, u"Hero") && WriteOnFootShared(root);
    std::uint32_t seed = 1;
    for (const std::u16string& type : SamplePedestrianTypes)
    {
        written = written && WritePedestrianType(root, type, seed, SampleGunMarkers(type));
        // The ambient walkers are the taxi's passengers too.
        written = written && (!type.starts_with(u"Ped") || WritePassengerFiles(root, type, seed));
        ++seed;
    }
    if (!written)
    {
        std::fprintf(stderr, "ped-write: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
