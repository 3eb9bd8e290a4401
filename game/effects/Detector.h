#pragma once
// Sensor spheres in the physics world.
//   - kxDetector is a timed sphere that others bump into: it handles no collisions itself; the entities that
//     meet it see it as the other geometry of their contacts and know it by its category bits (a pedestrian
//     that dies leaves one that frightens the others).
//   - kxEntityDetector watches a list of entities every world step from a sphere fixed in the world or
//     following an entity, and tells its listener (the volume-trigger node) when one enters or leaves.
#include <cstdint>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/physics/CollisionGeom.h"
#include "game/common/GameMessages.h"

class kxDetector : public kxEntity
{
    KX_DECLARE_TYPE(kxDetector)
    KX_DECLARE_HANDLERS(kxDetector, kxEntity, kxOn<kxGameReset, &kxDetector::OnGameReset>,
                        kxOn<kxUpdate, &kxDetector::OnUpdate>)

public:
    // Lives until its owner deletes it.
    static constexpr float kUnlimited = -1.0f;

    // Added to the game's physics world; lifetime unlimited.
    kxDetector();
    ~kxDetector() override;

    // A new detector registered with the game's entities; null without a game.
    static kxDetector* Create(const Vec3& position, float radius, std::uint32_t categoryBits,
                              std::uint32_t collideBits, float lifetime);

    // Only an unlimited detector outlives a reset.
    void OnGameReset();
    void OnUpdate(const float* dt);

    kxCollisionSphere sphere{1.0f};
    // Seconds left, or kUnlimited (compared exactly).
    float lifetime = kUnlimited;
};

class kxEntityDetector : public kxEntity
{
    KX_DECLARE_TYPE(kxEntityDetector)
    KX_DECLARE_HANDLERS(kxEntityDetector, kxEntity, kxOn<kxGameReset, &kxEntity::Destroy>,
                        kxOn<kxOrientation, &kxEntityDetector::OnOrientation>,
                        kxOn<kxTargetMessage, &kxEntityDetector::OnTargetMessage>,
                        kxOn<kxGetGeometry, &kxEntityDetector::OnGetGeometry>,
                        kxOn<kxUpdate, &kxEntityDetector::OnUpdate>)

public:
    struct Watched
    {
        std::int32_t entityId = 0;
        // -1 not yet tested, 0 outside, 1 inside.
        std::int32_t lastState = -1;
        // Where the shared lookups keep this entity's answer, and for which set of them.
        std::uint32_t lookupSlot = 0;
        std::uint32_t lookupsRun = 0;
    };

    // `position` is in the followed entity's frame, or in the world when `followedId` is 0. The sphere is
    // left out of the space's own collision pass: it is tested pair by pair.
    kxEntityDetector(std::int32_t followedId, const Vec3& position, float radius, bool destroyWithFollowed,
                     const std::vector<std::int32_t>& watchedIds);
    ~kxEntityDetector() override;

    void OnOrientation(kxOrientationPayload* payload);
    void OnTargetMessage(kxTargetPayload* payload);
    void OnGetGeometry(kxGetGeometryPayload* payload);
    // Follows, then reports every watched entity whose state changed. An entity that no longer answers
    // leaves the list without a leave report. The watched entities' geometries are asked once per world step
    // for all volumes.
    void OnUpdate();

    kxCollisionSphere sphere{1.0f};
    Vec3 offset;
    std::int32_t followedId = 0;
    bool destroyWithFollowed = false;
    std::vector<Watched> watched;
    // Gets kxVolumeEnter and kxVolumeLeave; set by the creator.
    std::int32_t listenerId = 0;

private:
    // The round of shared lookups this volume last watched in (see Detector.cpp).
    std::uint32_t lookupRound;
};
