#pragma once
// The sample data of the city's life, built from seeded code: the eight collision-sound sets ("Audio\Hit_*"),
// the ambient sounds ("Audio\Ambient\"): one looping traffic hum and a set of water sounds played at random,
// and the decorative blimp "Models\A.KXM" with its texture. Sounds are interleaved 16-bit stereo at 44100 Hz.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/model/MeshWriter.h"

struct CityLifeSound
{
    // Below the game folder, with "/" between folders ("Audio/Hit_Wood1.WAV").
    std::string path;
    std::vector<std::int16_t> samples;
};

// The traffic hum's fundamental, which stands out of the mixed output wherever the hum is heard.
constexpr double kTrafficHumHz = 220.0;
// Its length: a whole number of the hum's periods, so that it loops without a seam.
constexpr std::int32_t kTrafficHumMilliseconds = 2000;

std::vector<CityLifeSound> CityLifeSounds(std::uint32_t seed);
// A blimp about 240 units long, 70 high and across, with tail fins and a gondola; its nose at -z, which a
// decorative object turns to face its way.
MeshData BlimpMesh();
// Its texture, "Blimp.KXT": 64 by 64 B, G, R, A pixels.
std::vector<std::uint8_t> BlimpPicture(std::uint32_t seed);
