// Stand-ins for the effect objects the game state creates that are not built yet: each is made, registered
// and answers nothing.
#include "engine/core/Log.h"
#include "game/effects/LensFlare.h"

kxLensFlare::kxLensFlare()
{
    LogMessage(gLog, "%hs: stand-in effect, nothing is drawn", "kxLensFlare");
}
