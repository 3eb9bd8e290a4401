#pragma once
// The sample data of the effects, built from seeded code: the particle, spark, decal, skid and trail
// textures, the fireball flip-books, the debris and shockwave models, the explosion sounds and the
// projectiles' models and sounds. Pictures are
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

// The textures of sparks, smoke, fire, blood and its splat, skid marks, trails, the shockwave, the debris,
// the bullet hole and tracer and the projectiles' paint.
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

struct ProjectileModel
{
    std::string path;
    MeshData mesh;
};

// A double cone along z, `radius` round its waist and 2 x `halfLength` long, on the texture with the effect.
MeshData SpindleMesh(float radius, float halfLength, std::int32_t sides, const std::u16string& effect,
                     const std::u16string& texture);
// The tracer: two crossed glowing ribbons 60 units long behind the origin, along -z.
MeshData TrailMesh();
// The bullet trail and the grenade, mine, missile, rocket and casing models; the missile and rocket drawn
// with "kxFadedModel.KXS", which takes "AlphaFader".
std::vector<ProjectileModel> ProjectileModels();
// The car weapons' models: the chain gun, whose barrels are the node "vulcan_rotate", and the flamer's
// glowing blade; both drawn with "kxFadedModel.KXS", which takes "AlphaFader".
std::vector<ProjectileModel> WeaponModels();
// A short metallic clink at the frequency, interleaved 16-bit stereo at 44100 Hz.
std::vector<std::int16_t> ClinkSamples(float frequency, float seconds);
// A steady roar that loops without a click; `brightness` as for the explosions.
std::vector<std::int16_t> EngineLoopSamples(std::uint32_t seed, float seconds, float brightness);
