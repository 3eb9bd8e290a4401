#include "game/effects/Detector.h"

#include "engine/core/EntityManager.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameEntities.h"

namespace
{

void AddToGamePhysics(kxCollisionGeom& geom)
{
    if (GamePhysics != nullptr)
    {
        geom.AddToSpace(GamePhysics);
    }
}

} // namespace

kxDetector::kxDetector()
{
    sphere.flags |= kxCollisionGeom::kProbe;
    AddToGamePhysics(sphere);
}

// The sphere leaves its space as it goes.
kxDetector::~kxDetector() = default;

kxDetector* kxDetector::Create(const Vec3& position, float radius, std::uint32_t categoryBits,
                               std::uint32_t collideBits, float lifetime)
{
    if (GameEntities == nullptr)
    {
        return nullptr;
    }
    auto* detector = new kxDetector();
    detector->lifetime = lifetime;
    detector->sphere.SetPosition(position);
    detector->sphere.SetRadius(radius);
    detector->sphere.SetCategoryBits(categoryBits);
    detector->sphere.SetCollideBits(collideBits);
    GameEntities->Add(detector);
    return detector;
}

void kxDetector::OnGameReset()
{
    if (lifetime != kUnlimited)
    {
        Delete();
    }
}

void kxDetector::OnUpdate(const float* dt)
{
    if (lifetime == kUnlimited)
    {
        return;
    }
    lifetime -= *dt;
    if (lifetime < 0.0f)
    {
        Delete();
    }
}

kxEntityDetector::kxEntityDetector(std::int32_t followed, const Vec3& position, float radius,
                                   bool destroyWhenFollowedGoes, const std::vector<std::int32_t>& watchedIds)
    : offset(position), followedId(followed), destroyWithFollowed(destroyWhenFollowedGoes)
{
    for (const std::int32_t entityId : watchedIds)
    {
        watched.push_back(Watched{entityId, -1});
    }
    sphere.SetPosition(position);
    sphere.SetRadius(radius);
    sphere.flags |= kxCollisionGeom::kYielding | kxCollisionGeom::kProbe;
    sphere.SetCategoryBits(16);
    sphere.SetCollideBits(0xFFFFFFFFu);
    sphere.Disable();
    AddToGamePhysics(sphere);
}

kxEntityDetector::~kxEntityDetector() = default;

void kxEntityDetector::OnOrientation(kxOrientationPayload* payload)
{
    payload->position = sphere.GetPosition();
}

void kxEntityDetector::OnTargetMessage(kxTargetPayload* payload)
{
    payload->geometry = &sphere;
    payload->position = sphere.GetPosition();
    payload->health = 1.0f;
    payload->maxHealth = 0.0f;
}

void kxEntityDetector::OnGetGeometry(kxGetGeometryPayload* payload)
{
    payload->geometry = &sphere;
}

void kxEntityDetector::OnUpdate()
{
    kxEntityManager* entities = owner != nullptr ? owner : GameEntities;
    if (followedId != 0)
    {
        kxOrientationPayload frame;
        if (SendOrientation(entities, followedId, frame, 0) == 0)
        {
            if (destroyWithFollowed)
            {
                Delete();
                return;
            }
            followedId = 0;
        }
        else
        {
            Matrix4 pose;
            pose.SetRotationTranslation(frame.rotation, frame.position);
            sphere.SetPosition(offset.TransformCoord(pose));
        }
    }
    for (std::size_t i = 0; i < watched.size();)
    {
        Watched& entry = watched[i];
        kxGetGeometryPayload geometry;
        if (SendGetGeometry(entities, entry.entityId, geometry, 0) == 0)
        {
            watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A touch test only: the watched entity gets no contact from the invisible sphere.
        const std::int32_t state =
            geometry.geometry != nullptr && kxPhysicsWorld::TouchTest(&sphere, geometry.geometry) ? 1 : 0;
        if (state != entry.lastState)
        {
            kxVolumePayload report{followedId, entry.entityId};
            entry.lastState = state;
            if (state == 1)
            {
                SendVolumeEnter(entities, listenerId, report, 0);
            }
            else
            {
                SendVolumeLeave(entities, listenerId, report, 0);
            }
        }
        ++i;
    }
}
