// ffe-write <game folder>: the sample force-feedback effects under "Misc": the steering spring the human
// driver re-centres the wheel with, the boost rumble, and four short knocks from the left, right, front and
// back.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Stream.h"
#include "tools/input/ForceEffectWriter.h"

namespace
{

platform::ForceEffect Spring()
{
    platform::ForceEffect e;
    e.kind = platform::ForceKind::Spring;
    e.parameters = {0, 10000, 10000, 500};
    return e;
}

platform::ForceEffect Rumble()
{
    platform::ForceEffect e;
    e.kind = platform::ForceKind::Sine;
    e.parameters = {6000, 0, 0, 60};
    return e;
}

// A knock from the direction (hundredths of a degree), fading out.
platform::ForceEffect Knock(std::int32_t direction)
{
    platform::ForceEffect e;
    e.kind = platform::ForceKind::Constant;
    e.duration = 250;
    e.direction = direction;
    e.fadeLevel = 0;
    e.fadeTime = 200;
    e.parameters = {10000, 0, 0, 0};
    return e;
}

bool Write(const std::filesystem::path& path, const platform::ForceEffect& effect)
{
    kxMemoryOutputStream out;
    if (!WriteForceEffects(out, {effect}))
    {
        return false;
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.Bytes().data()), static_cast<std::streamsize>(out.Bytes().size()));
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path misc = std::filesystem::path(argv[1]) / "Misc";
    std::filesystem::create_directories(misc);
    const std::pair<const char*, platform::ForceEffect> files[] = {
        {"SteerSpring.FFE", Spring()},  {"Boost.FFE", Rumble()},         {"CollisionL.FFE", Knock(27000)},
        {"CollisionR.FFE", Knock(9000)}, {"CollisionF.FFE", Knock(0)}, {"CollisionB.FFE", Knock(18000)}};
    for (const auto& [name, effect] : files)
    {
        if (!Write(misc / name, effect))
        {
            std::fprintf(stderr, "ffe-write: cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
