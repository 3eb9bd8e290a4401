#pragma once
// An entity the sensor and fire tests move around: it answers kxOrientation and kxGetGeometry with its pose
// and sphere, adds up the damage it takes and counts the volume reports it gets.
#include <vector>

#include "engine/core/Entity.h"
#include "engine/physics/CollisionGeom.h"
#include "game/common/GameMessages.h"

class SensorTarget : public kxEntity
{
    KX_DECLARE_TYPE(SensorTarget)
    KX_DECLARE_HANDLERS(SensorTarget, kxEntity, kxOn<kxOrientation, &SensorTarget::OnOrientation>,
                        kxOn<kxGetGeometry, &SensorTarget::OnGetGeometry>,
                        kxOn<kxDamageMessage, &SensorTarget::OnDamage>,
                        kxOn<kxVolumeEnter, &SensorTarget::OnEnter>, kxOn<kxVolumeLeave, &SensorTarget::OnLeave>)

public:
    void MoveTo(const Vec3& p)
    {
        position = p;
        sphere.SetPosition(p);
    }
    void OnOrientation(kxOrientationPayload* payload)
    {
        payload->position = position;
        payload->rotation = rotation;
    }
    void OnGetGeometry(kxGetGeometryPayload* payload)
    {
        ++geometryAsked;
        payload->geometry = &sphere;
    }
    void OnDamage(const kxDamagePayload* payload)
    {
        damage += payload->amount;
        sources.push_back(payload->source);
    }
    // Each report as +id (enter) or -id (leave).
    void OnEnter(const kxVolumePayload* payload)
    {
        reports.push_back(payload->entityId);
        volumeOwners.push_back(payload->volumeOwnerId);
    }
    void OnLeave(const kxVolumePayload* payload)
    {
        reports.push_back(-payload->entityId);
        volumeOwners.push_back(payload->volumeOwnerId);
    }

    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    kxCollisionSphere sphere{5.0f};
    float damage = 0.0f;
    std::vector<kxMessageHandler*> sources;
    std::vector<std::int32_t> reports;
    // The followed entity each report named.
    std::vector<std::int32_t> volumeOwners;
    int geometryAsked = 0;
};
