// The world render's drawing, standing in until the city is drawn: nothing is streamed or drawn and no
// shader constants are set.
#include "engine/core/Log.h"
#include "game/session/world/WorldRender.h"

void kxWorldRender::StreamBatches() {}

void kxWorldRender::DrawBatches(kxRenderPayload&, kxRenderSet&) {}

void kxWorldRender::SetShaderConstants(kxCamera*)
{
    static bool noted = false;
    if (!noted)
    {
        noted = true;
        LogMessage(gLog, "kxWorldRender: stand-in drawing, the city's models are not drawn");
    }
}
