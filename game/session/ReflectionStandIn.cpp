/*
 * Construction keeps the given world and logs that nothing is reflected.
 */
#include "engine/core/Log.h"
#include "game/session/Reflection.h"

kxReflection::kxReflection(kxWorld* owner) : world(owner)
{
    LogMessage(gLog, "kxReflection: stand-in, nothing is reflected");
}
