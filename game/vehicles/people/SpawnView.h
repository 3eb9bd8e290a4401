#pragma once
// What a spawner lets new traffic or pedestrians appear against: a point seen from, a ring of allowed
// distances around it in the ground plane and, when the frustum test is on, the view's frustum, so that
// nothing pops up in sight of the player. Spawners make one per view and test path nodes against them.
#include "engine/maths/Camera.h"

struct SpawnView
{
    // Only x and z count.
    Vec3 viewPoint;
    float maxDistanceSquared = 0.0f;
    float minDistanceSquared = 0.0f;
    bool frustumTest = false;
    kxFrustum frustum;
    // Kept for the spawners; the spawn test reads only the first frustum.
    kxFrustum secondFrustum;
};
