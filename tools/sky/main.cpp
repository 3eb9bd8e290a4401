// sky-write: writes the sample sky into a game folder.
//   sky-write GAME_FOLDER
// makes "Skies/Orange1" (its lighting and flare files, an empty "CarLights.GRS" and the dome's gradient
// "Sky.KXT") and the dome "Models/Sky.KXM".
#include <cstdio>
#include <filesystem>
#include <string>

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
    std::filesystem::create_directories(folder / "Skies" / "Orange1", error);
    std::filesystem::create_directories(folder / "Models", error);
    const std::u16string sky = platform::Utf16FromUtf8((folder / "Skies" / "Orange1").string()) + u"/";
    const std::u16string models = platform::Utf16FromUtf8((folder / "Models").string()) + u"/";

    const SkyDefinition orange = OrangeSky();
    // The dome stays inside the far plane: the sky scales it by far x 0.0000354.
    const bool written =
        SaveBytes(EncodeLightingFile(2, orange.staticLights, orange.fog), sky + u"Lighting.GRS") &&
        SaveBytes(EncodeLightingFile(2, orange.dynamicLights, orange.fog), sky + u"DynamicLighting.GRS") &&
        SaveBytes(EncodeFlareFile(orange.flareDirection), sky + u"Flare.GRS") &&
        SaveBytes({}, sky + u"CarLights.GRS") &&
        SaveKxt(MakeKxt(orange.gradientWidth, orange.gradientHeight, orange.gradient, false, false),
                sky + u"Sky.KXT") &&
        SaveBytes(EncodeKxm(SkyDomeMesh(u"Sky.KXT", 25000.0f, 24, 32)), models + u"Sky.KXM");
    if (!written)
    {
        std::fprintf(stderr, "sky-write: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
