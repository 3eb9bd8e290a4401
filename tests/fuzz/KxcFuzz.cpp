// The ".KXC" reader on arbitrary bytes, as the editor loads a type (handling values only) and as the game
// does (everything, here from a folder that holds nothing else): a type it accepts never has a gear
// outside its ratios, and every type keeps a skin.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/Stream.h"
#include "engine/render/D3D9Video.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/gfx/NullDevice.h"

namespace
{
void NullVideo()
{
    static std::unique_ptr<D3D9Video> video = []
    {
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        auto made = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        made->Open(nullptr, kxVideoMode{16, 16}, none);
        return made;
    }();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NullVideo();
    for (const bool settingsOnly : {true, false})
    {
        kxMemoryStream stream(u"Vehicles\\Fuzz.KXC", data, size);
        kxCarType type;
        const bool read = type.Load(u"Fuzz.KXC", stream, settingsOnly);
        if (type.skins.empty() || type.gearCount < 0 ||
            (read && static_cast<std::size_t>(type.gearCount) + 2 > type.gearRatios.size()))
        {
            std::abort();
        }
    }
    return 0;
}
