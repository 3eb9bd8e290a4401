// city-gen: writes the sample city into a game folder.
//   city-gen GAME_FOLDER [seed]
// makes "Maps/World.KXW", "Maps/World.manifest" (what it made, "key value" lines) and the city's textures
// in "Textures".
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tools/city-gen/CityGenerator.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: city-gen GAME_FOLDER [seed]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    CityOptions options;
    if (argc > 2)
    {
        options.seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    }
    CityManifest manifest;
    if (!WriteCityFolder(folder, options, manifest))
    {
        std::fprintf(stderr, "city-gen: cannot write the city into %s\n", argv[1]);
        return 1;
    }
    if (!manifest.Save((folder / "Maps" / "World.manifest").string()))
    {
        std::fprintf(stderr, "city-gen: cannot write the manifest\n");
        return 1;
    }
    return 0;
}
