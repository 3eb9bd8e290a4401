/*
 * Makes a sky that registers itself globally and keeps its defaults.
 */
#include "engine/core/Log.h"
#include "game/session/Sky.h"

kxSky* Sky = nullptr;

kxSky::kxSky(const std::u16string& skyFolder) : folder(skyFolder)
{
    Sky = this;
    LogMessage(gLog, "kxSky: stand-in sky, %s is not read", folder.c_str());
}
