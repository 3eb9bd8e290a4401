/*
 * Construction keeps the given world and logs that no textures are made.
 */
#include "engine/core/Log.h"
#include "game/session/RenderUtils.h"

kxRenderUtils::kxRenderUtils(kxWorld* owner) : world(owner)
{
    LogMessage(gLog, "kxRenderUtils: stand-in, no textures are made");
}
