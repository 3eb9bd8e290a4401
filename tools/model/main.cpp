// model-write <game folder>: writes the sample models into the game folder ("Models\UnitBox.KXM",
// "Models\UnitSphere.KXM", the race checkpoint's gate "Models\Checkpoint.KXM", "Models\Chopper.KXM",
// the world marker "Models\Marker.KXM", the HUD's objective arrow "Models\Arrow.KXM", the taxi's coin
// "Models\Currency.KXM" and drop-off "Models\Droppoint.KXM", the driver figures "Player\Drivers\Driver.KXM",
// "Player\Drivers\.KXM" (a career whose character is not named yet) and, for the computer racers,
// "Player\Drivers\AI.KXM", and their textures); the figure's folders come from ped-write.
#include <cstdio>
#include <string>

#include "platform/core/CodePage.h"
#include "tools/kxt/KxtWriter.h"
#include "tools/model/SampleModels.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: model-write <game folder>\n");
        return 2;
    }
    const std::u16string root = platform::Utf16FromUtf8(argv[1]) + u"/";
    // The unit box is the game's proxy shape in the occlusion passes: it draws depth only.
    MeshData unitBox = UnitBoxMesh(u"Model.KXT");
    unitBox.materials[0].effect = u"kxOccluder.KXS";
    const auto picture = [](std::uint32_t seed, std::uint32_t a, std::uint32_t b)
    { return EncodeKxt(MakeKxt(64, 64, SamplePicture(seed, a, b), false, true)); };
    const bool written =
        SaveBytes(picture(7, 0x808890, 0xA0A8B0), root + u"Textures/Model.KXT") &&
        SaveBytes(EncodeKxm(unitBox), root + u"Models/UnitBox.KXM") &&
        SaveBytes(EncodeKxm(UnitSphereMesh(u"Model.KXT", 12, 24)), root + u"Models/UnitSphere.KXM") &&
        SaveBytes(EncodeKxm(CheckpointGateMesh(u"Model.KXT")), root + u"Models/Checkpoint.KXM") &&
        SaveBytes(EncodeKxm(ChopperMesh(u"Model.KXT")), root + u"Models/Chopper.KXM") &&
        SaveBytes(EncodeKxm(MarkerMesh(u"Model.KXT")), root + u"Models/Marker.KXM") &&
        SaveBytes(EncodeKxm(ArrowMesh(u"Model.KXT")), root + u"Models/Arrow.KXM") &&
        SaveBytes(picture(11, 0xE0B020, 0xFFE070), root + u"Textures/Currency.KXT") &&
        SaveBytes(EncodeKxm(CoinMesh(u"Currency.KXT")), root + u"Models/Currency.KXM") &&
        SaveBytes(picture(13, 0x30C050, 0x80FF90), root + u"Textures/Droppoint.KXT") &&
        SaveBytes(EncodeKxm(DropPointMesh(u"Droppoint.KXT")), root + u"Models/Droppoint.KXM") &&
        SaveBytes(EncodeKxm(DriverMesh(u"Model.KXT")), root + u"Player/Drivers/Driver.KXM") &&
        SaveBytes(EncodeKxm(DriverMesh(u"Model.KXT")), root + u"Player/Drivers/.KXM") &&
        SaveBytes(EncodeKxm(DriverMesh(u"Model.KXT")), root + u"Player/Drivers/AI.KXM");
    if (!written)
    {
        std::fprintf(stderr, "model-write: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
