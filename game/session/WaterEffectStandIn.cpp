/*
 * Logs that no water is drawn and keeps the world pointer.
 */
#include "engine/core/Log.h"
#include "game/session/WaterEffect.h"

kxWaterEffect::kxWaterEffect(kxWorld* owner) : world(owner)
{
    LogMessage(gLog, "kxWaterEffect: stand-in, no water is drawn");
}
