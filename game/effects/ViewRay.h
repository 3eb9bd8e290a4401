#pragma once
// The game's one shared ray query against the world. This is a stand-in that never hits anything; the
// real ray replaces this header and its source.
#include "engine/maths/Maths.h"

class kxViewRay
{
public:
    kxViewRay();

    void Set(const Vec3& rayOrigin, const Vec3& rayDirection);
    // True on a hit, leaving its position and normal here.
    bool Collide(bool includeDynamicObjects, float maximumDistance);

    Vec3 origin;
    Vec3 direction{0.0f, 0.0f, 1.0f};
    Vec3 hitPosition;
    Vec3 hitNormal{0.0f, 1.0f, 0.0f};
};
