// city-gen: writes the sample city into a game folder.
//   city-gen GAME_FOLDER [seed]
// makes "Maps/World.KXW", "Maps/World.manifest" (what it made, "key value" lines) and the city's textures
// in "Textures".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/Stream.h"
#include "platform/core/CodePage.h"
#include "tools/city-gen/CityGenerator.h"
#include "tools/kxt/KxtWriter.h"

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
    std::error_code error;
    std::filesystem::create_directories(folder / "Maps", error);
    std::filesystem::create_directories(folder / "Textures", error);

    WorldData world;
    CityManifest manifest;
    GenerateCity(options, world, manifest);
    const std::string worldPath = (folder / "Maps" / "World.KXW").string();
    kxOutputStream out(platform::Utf16FromUtf8(worldPath));
    if (!out.IsOpen())
    {
        std::fprintf(stderr, "city-gen: cannot write %s\n", worldPath.c_str());
        return 1;
    }
    WriteWorld(out, world);
    out.Flush();
    if (!manifest.Save((folder / "Maps" / "World.manifest").string()))
    {
        std::fprintf(stderr, "city-gen: cannot write the manifest\n");
        return 1;
    }
    for (const CityTexture& texture : CityTextures())
    {
        const std::string path = (folder / "Textures").string() + "/" + platform::Utf8FromUtf16(texture.name);
        if (!SaveKxt(MakeKxt(texture.width, texture.height, texture.bgra, false, true),
                     platform::Utf16FromUtf8(path)))
        {
            std::fprintf(stderr, "city-gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
