/*
 * Answers the decal pass and the frame update with empty bodies; construction only logs.
 */
#include "engine/core/Log.h"
#include "game/session/WorldGeometry.h"

kxWorldGeometry::kxWorldGeometry()
{
    LogMessage(gLog, "kxWorldGeometry: stand-in collision geometry, the city collides with nothing");
}

void kxWorldGeometry::PreRender(kxCamera*) {}

void kxWorldGeometry::Update(float) {}
