// Stand-in loader steps: each finishes at once and the city stays empty.
#include "engine/core/Log.h"
#include "game/session/World.h"

// Like the steps below, it returns 1.0 on the first call, the value of a finished step, and leaves
// its reference argument untouched, so no step needs a second call and no progress is carried
// between them.
float kxWorld::LoadHeader(std::int32_t&)
{
    LogMessage(gLog, "kxWorld: stand-in loader, %s is not loaded", fileName.c_str());
    return 1.0f;
}

float kxWorld::LoadCollisionMesh(std::int32_t&)
{
    return 1.0f;
}

float kxWorld::LoadPathGraphs(std::int32_t&)
{
    return 1.0f;
}

float kxWorld::LoadRenderGeometry(std::int32_t&)
{
    return 1.0f;
}

float kxWorld::LoadMaterials(std::int32_t&)
{
    return 1.0f;
}

float kxWorld::LoadModels(std::int32_t&)
{
    return 1.0f;
}

float kxWorld::LoadStaticObjects(std::int32_t&)
{
    return 1.0f;
}

float kxWorld::LoadDynamicObjects(std::int32_t&)
{
    return 1.0f;
}

float kxWorld::LoadMarkers(std::int32_t&)
{
    return 1.0f;
}
