#pragma once
// What the world loader keeps between its steps and across loads: the shared collision sounds, whether
// the world has a visibility file, and the probe that finds the ground below a light.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/physics/PhysicsWorld.h"

class kxCollisionGeom;
class kxCollisionSound;

// The eight collision sound sets, made by the first step of every load.
enum kxCollisionSoundSet : std::int32_t
{
    kHitWood,
    kHitPhone,
    kHitLight,
    kHitPark,
    kHitMetal,
    kHitTraffic,
    kHitLeafs,
    kHitCone,
    kCollisionSoundSets
};
extern std::vector<std::unique_ptr<kxCollisionSound>> CollisionSoundTable;

// Whether "<world>.KXV" exists is asked once per run (the program's entry clears it), on the first load.
extern bool VisibilityFileChecked;
extern bool VisibilityFilePresent;

// Catches where a downward ray from a light meets the city: the contact whose normal points most upwards.
class kxLightCallback : public kxEntity
{
    KX_DECLARE_TYPE(kxLightCallback)
    KX_DECLARE_HANDLERS(kxLightCallback, kxEntity, kxOn<kxContact, &kxLightCallback::OnContact>)

public:
    // A light map lies this far off the surface, along its normal.
    static constexpr float kDecalLift = 1.6f;

    void OnContact(const kxContactPayload* payload);
    // Lays a light map along the surface: the normal becomes its up axis.
    Matrix4 DecalTransform() const;

    kxCollisionGeom* hit = nullptr;
    float depth = 0.0f;
    Vec3 decalPosition;
    Vec3 normal;
};
