#pragma once
// What the pooled projectiles share (bullets, grenades, mines, missiles, rockets, air strikes): a launch takes
// the class's last finished object or makes one, fills in the flight and registers it with the game's
// entities; finishing unregisters it and puts it back. Pools never shrink, and no projectile collides with
// the geometry of whatever launched it, whose owner is named as the source of its damage.
#include <vector>

#include "engine/core/EntityManager.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/maths/Maths.h"
#include "game/common/GameEntities.h"
#include "game/effects/EffectObjects.h"

class kxMeshInstance;
class kxParameterSet;

// The pool's last object or a new one; null while there is no game to fly in.
template <class T> T* TakeForLaunch(std::vector<T*>& pool)
{
    return GameEntities != nullptr ? TakeLastOrNew(pool) : nullptr;
}

// Loads the class's shared model once, under the parameter set; it goes with the video device.
kxMeshInstance* LoadSharedModel(kxMeshInstance*& model, const char16_t* file, kxParameterSet* parent);

// The placement whose forward axis is `forward` (up hint y) at `at`.
Matrix4 ForwardPlacement(const Vec3& forward, const Vec3& at);

// Unregistered (its geometry leaves the space) and back on the free list.
template <class T> void FinishPooled(T* object, std::vector<T*>& pool)
{
    if (object->owner != nullptr)
    {
        object->owner->Remove(object);
    }
    GiveBack(pool, object);
}

// Out of its world's space when it is in it.
inline void LeaveSpace(kxCollisionGeom& geometry)
{
    if ((geometry.flags & kxCollisionGeom::kInSpace) != 0 && geometry.world != nullptr)
    {
        geometry.RemoveFromSpace(geometry.world);
    }
}

// The geometry of whatever launched a projectile, not owned. Its owner may leave the game while the
// projectile flies and take the geometry with it, so the owner's registration at launch is kept and the
// geometry is read only while the owner is still registered under it; after that there is no shooter.
class kxShooter
{
public:
    kxShooter() = default;
    kxShooter(kxCollisionGeom* geometry);

    // The geometry; null once its owner has left the game. A geometry whose owner was not registered at
    // launch cannot be followed and is taken as it is.
    kxCollisionGeom* Get() const;
    // The owner's receiver, the source of the projectile's damage; null once it has left the game.
    kxMessageHandler* Owner() const;
    // Whether `other` is the shooter's geometry. Addresses only: safe after the owner has left.
    bool Is(const kxCollisionGeom* other) const { return geometry != nullptr && other == geometry; }

private:
    kxCollisionGeom* geometry = nullptr;
    kxMessageHandler* owner = nullptr;
    const kxEntityManager* registry = nullptr;
    std::int32_t ownerId = 0;
};

// The pair with the shooter's geometry is dropped; every other pair is kept.
inline void CullShooter(kxCollisionCullPayload* payload, const kxShooter& shooter)
{
    payload->collide = shooter.Is(payload->other) ? 0 : 1;
}
