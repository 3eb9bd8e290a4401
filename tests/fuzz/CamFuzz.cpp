// The ".CAM" reader on arbitrary bytes: whatever it refuses leaves the default mode.
#include <cstdint>
#include <cstdlib>

#include "engine/core/Stream.h"
#include "game/vehicles/cartypes/CamMode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kxMemoryStream stream(u"Fuzz.CAM", data, size);
    kxCamMode mode;
    if (!ReadCamMode(stream, mode) && (mode.fovLow != 75.0f || mode.targetVisible != 1 || mode.rigid != 0))
    {
        std::abort();
    }
    return 0;
}
