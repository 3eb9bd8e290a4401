#pragma once
// The pedestrians that fill the streets. A street-walker (kxHookerPed) stands at a marker of the city,
// facing along it. These minimal pedestrians keep their type and where they were placed; walking,
// animation and fright come with the pedestrians.
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"

class kxPedType;

class kxAmbientPed : public kxEntity
{
    KX_DECLARE_TYPE(kxAmbientPed)

public:
    explicit kxAmbientPed(kxPedType* pedType) : type(pedType) {}

    kxPedType* type;
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    // The two points the pedestrian goes between: where it stands and where it looks.
    Vec3 home;
    Vec3 facing;
};

class kxHookerPed : public kxAmbientPed
{
    KX_DECLARE_TYPE(kxHookerPed)

public:
    explicit kxHookerPed(kxPedType* pedType) : kxAmbientPed(pedType) {}

    // Stands at the first point facing the second and joins the game's registry.
    void Place(const Vec3& point, const Vec3& secondPoint);
};
