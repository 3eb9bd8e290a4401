// effects-write <game folder> <seed>: writes the effects' sample data into the game folder: the textures of
// sparks, smoke, fire, blood, splats, skid marks, trails, the shockwave and the debris; two fireball
// flip-books of 16 frames ("Textures\FX\Explosion1" and "Explosion2"); "Models\Debris1.KXM" to "Debris3.KXM"
// and "Models\Shockwave.KXM"; one sound for each explosion kind; and the projectiles' models, the bullet hole,
// the missile's and rocket's loops and the clinks of grenades, mines and casings.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/Stream.h"
#include "platform/core/CodePage.h"
#include "tools/audio/SoundWriter.h"
#include "tools/effects/EffectsData.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

// The loop bound and the frame count given to FireballFrame are this one number, so each book runs
// its fireball from the first frame to the last.
constexpr std::int32_t kFrames = 16;
constexpr std::int32_t kFrameSize = 64;

// The path is relative to the game folder and uses "/" between folders.
bool Save(const std::filesystem::path& root, const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    return SaveBytesBelow(root.string(), path, bytes);
}

bool SavePicture(const std::filesystem::path& root, const std::string& path, std::int32_t width,
                 std::int32_t height, const std::vector<std::uint8_t>& bgra)
{
    return Save(root, path, EncodeKxt(MakeKxt(width, height, bgra, false, true)));
}

} // namespace

// Exits with 2 for a wrong argument count, 1 when a file could not be written and 0 when all were.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: effects-write <game folder> <seed>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    // Text that does not start with a number reads as seed 0. The data below takes its seeds as
    // offsets from this one, in unsigned arithmetic that wraps round.
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    // Once a save fails this stays false, and the && in each later step skips both the save and
    // the data built inside its arguments. Files already written stay in the folder.
    bool written = true;
    for (const EffectPicture& picture : EffectPictures(seed))
    {
        written = written && SavePicture(root, picture.path, picture.width, picture.height, picture.bgra);
    }
    for (std::uint32_t book = 1; book <= 2; ++book)
    {
        for (std::int32_t frame = 0; frame < kFrames; ++frame)
        {
            char name[64];
            // Two digits keep the frames in order by name: book 1 runs from "Explosion1/00.KXT" to
            // "Explosion1/15.KXT".
            std::snprintf(name, sizeof name, "Textures/FX/Explosion%u/%02d.KXT", book, frame);
            // The seed depends on the book and not on the frame, so the 16 frames show one
            // fireball developing. With seed 5 the books use 15 and 25.
            written = written && SavePicture(root, name, kFrameSize, kFrameSize,
                                             FireballFrame(seed + 10 * book, frame, kFrames, kFrameSize));
        }
    }
    for (std::uint32_t piece = 1; piece <= 3; ++piece)
    {
        written = written && Save(root, "Models/Debris" + std::to_string(piece) + ".KXM",
                                  EncodeKxm(DebrisMesh(seed + 100 * piece)));
    }
    written = written && Save(root, "Models/Shockwave.KXM", EncodeKxm(ShockwaveMesh()));
    struct Sound
    {
        const char* name;
        float seconds;
        float brightness;
    };
    // The order matters: each entry takes the next sound seed, so an entry added anywhere but at
    // the end changes the sounds after it. With seed 5 the five use 1005 to 1009.
    const Sound sounds[] = {{"Explosion1", 1.4f, 0.4f},
                            {"Rocket_Explosion1", 1.0f, 0.7f},
                            {"Mine_Explosion1", 1.2f, 0.3f},
                            {"Missile_Explosion1", 1.1f, 0.6f},
                            {"Airstrike_Explosion1", 1.8f, 0.2f}};
    std::uint32_t soundSeed = seed + 1000;
    for (const Sound& sound : sounds)
    {
        const auto samples = ExplosionSamples(soundSeed++, sound.seconds, sound.brightness);
        written = written && Save(root, std::string("Audio/") + sound.name + ".WAV",
                                  MakeWav(PcmFormat(2, 44100), samples));
    }
    // Both lists are built before the first model is saved and live until the loop ends.
    for (const std::vector<ProjectileModel>& models : {ProjectileModels(), WeaponModels()})
    {
        for (const ProjectileModel& model : models)
        {
            written = written && Save(root, model.path, EncodeKxm(model.mesh));
        }
    }
    // The chain gun's and the flamer's loops.
    written = written && Save(root, "Audio/Chain_Fire.WAV",
                              MakeWav(PcmFormat(2, 44100), EngineLoopSamples(seed + 2002, 1.0f, 0.9f)));
    written = written && Save(root, "Audio/FlamerFire.WAV",
                              MakeWav(PcmFormat(2, 44100), EngineLoopSamples(seed + 2003, 2.0f, 0.2f)));
    // The four loops use offsets 2000 to 2003, apart from each other and from the explosions' 1000
    // to 1004, so no two of these sounds share a seed.
    written = written && Save(root, "Audio/Missile_Loop.WAV",
                              MakeWav(PcmFormat(2, 44100), EngineLoopSamples(seed + 2000, 2.0f, 0.5f)));
    written = written && Save(root, "Audio/Rocket_Loop.WAV",
                              MakeWav(PcmFormat(2, 44100), EngineLoopSamples(seed + 2001, 2.0f, 0.8f)));
    struct Clink
    {
        const char* name;
        float frequency;
        float seconds;
    };
    for (const Clink& clink : {Clink{"GrenadeHit1", 520.0f, 0.3f}, Clink{"MineHit1", 380.0f, 0.35f},
                               Clink{"Shell1", 2900.0f, 0.25f}, Clink{"Shell2", 3300.0f, 0.25f},
                               Clink{"Shell3", 3700.0f, 0.25f}})
    {
        // Clinks take no seed: they depend on frequency and length alone.
        written = written && Save(root, std::string("Audio/") + clink.name + ".WAV",
                                  MakeWav(PcmFormat(2, 44100), ClinkSamples(clink.frequency, clink.seconds)));
    }
    if (!written)
    {
        std::fprintf(stderr, "effects-write: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
