#include "game/common/GameConfig.h"

#include "engine/core/Log.h"

kxGameConfig GameConfig;

void kxGameConfig::Save()
{
    LogMessage(gLog, "kxGameConfig: stand-in store, the settings are not saved");
}
