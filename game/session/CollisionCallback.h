#pragma once
// kxCollisionCallback: the owner of a temporary collision geometry, so that one collision query against the
// physics space can answer whether anything touched it. It lives on its user's stack for that one query and
// never joins an entity manager; it pushes nothing, since it keeps every contact from becoming a joint.
//
//     kxCollisionCallback probe;
//     kxCollisionBox box(halfExtents);
//     box.owner = &probe;
//     physics.CollideGeom(&box);
//     if (probe.hit) ...
#include "engine/core/Entity.h"
#include "engine/physics/PhysicsWorld.h"

class kxCollisionCallback : public kxEntity
{
    KX_DECLARE_TYPE(kxCollisionCallback)
    KX_DECLARE_HANDLERS(kxCollisionCallback, kxEntity, kxOn<kxContact, &kxCollisionCallback::OnContact>)

public:
    // Notes the hit and drops the point; the query's other points are still reported.
    virtual void OnContact(kxContactPayload* payload)
    {
        hit = true;
        payload->use = 0;
    }

    bool hit = false;
};
