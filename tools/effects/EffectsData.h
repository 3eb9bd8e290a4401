#pragma once
// The sample data of the effects, built from seeded code: the particle, spark, decal, skid and trail
// textures, the fireball flip-books, the debris and shockwave models and the explosion sounds. Pictures are
// 32-bit B, G, R, A pixels, top row first.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/model/MeshWriter.h"

struct EffectPicture
{
    // Below the game folder, with "/" between folders ("Textures/Spark.KXT").
    std::string path;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bgra;
};

// The textures of sparks, smoke, fire, blood and its splat, skid marks, trails, the shockwave and the debris.
std::vector<EffectPicture> EffectPictures(std::uint32_t seed);
// Frame `frame` of `count` of a fireball `size` pixels square: a white-hot core swelling into orange billows
// that darken and thin out, around the point of the picture that an explosion's particle sits on; the seed
// shapes the billows.
std::vector<std::uint8_t> FireballFrame(std::uint32_t seed, std::int32_t frame, std::int32_t count,
                                        std::int32_t size);
// A lumpy stone about 4 units across on "Debris.KXT", drawn with "kxModel.KXS".
MeshData DebrisMesh(std::uint32_t seed);
// A flat disc in the x-z plane, 7.07 units in radius (so that the widest of an explosion's ten rings meets
// its wave), on "Shockwave.KXT", drawn with "kxShockwave.KXS".
MeshData ShockwaveMesh();
// A burst of rumbling noise fading out over `seconds`, interleaved 16-bit stereo at 44100 Hz; `brightness`
// from 0 (dull) to 1 (sharp) sets how much of the high end stays.
std::vector<std::int16_t> ExplosionSamples(std::uint32_t seed, float seconds, float brightness);
