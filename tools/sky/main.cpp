// sky-write: writes the sample sky into a game folder.
//   sky-write GAME_FOLDER
// makes "Skies/Orange1" and "Skies/Night1" (each with its lighting and flare files, an empty
// "CarLights.GRS" and the dome's gradient "Sky.KXT") and the dome "Models/Sky.KXM".
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/core/CodePage.h"
#include "tools/kxt/KxtWriter.h"
#include "tools/model/SampleModels.h"
#include "tools/sky/SkyWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: sky-write GAME_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder / "Models", error);
    const std::u16string models = platform::Utf16FromUtf8((folder / "Models").string()) + u"/";
    // The dome stays inside the far plane: the sky scales it by far x 0.0000354.
    bool written = SaveBytes(EncodeKxm(SkyDomeMesh(u"Sky.KXT", 25000.0f, 24, 32)), models + u"Sky.KXM");
    const std::pair<const char*, SkyDefinition> skies[] = {{"Orange1", OrangeSky()}, {"Night1", NightSky()}};
    for (const auto& [name, definition] : skies)
    {
        std::filesystem::create_directories(folder / "Skies" / name, error);
        const std::u16string sky = platform::Utf16FromUtf8((folder / "Skies" / name).string()) + u"/";
        written =
            written &&
            SaveBytes(EncodeLightingFile(2, definition.staticLights, definition.fog), sky + u"Lighting.GRS") &&
            SaveBytes(EncodeLightingFile(2, definition.dynamicLights, definition.fog), sky + u"DynamicLighting.GRS") &&
            SaveBytes(EncodeFlareFile(definition.flareDirection), sky + u"Flare.GRS") &&
            SaveBytes({}, sky + u"CarLights.GRS") &&
            SaveKxt(MakeKxt(definition.gradientWidth, definition.gradientHeight, definition.gradient, false, false),
                    sky + u"Sky.KXT");
    }
    if (!written)
    {
        std::fprintf(stderr, "sky-write: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
