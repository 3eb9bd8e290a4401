/*
 * Stands a pedestrian at one point, turned toward another, and registers it.
 */
#include "game/vehicles/Pedestrian.h"

#include "engine/core/EntityManager.h"
#include "game/common/GameEntities.h"

void kxHookerPed::Place(const Vec3& point, const Vec3& secondPoint)
{
    home = point;
    facing = secondPoint;
    Vec3 direction = secondPoint - point;
    direction.Normalize();
    Matrix4 orientation = IdentityMatrix;
    OrientToForwardY(direction, orientation);
    rotation.SetFromMatrix(orientation);
    position = point;
    // Without a registry the pedestrian keeps its pose but joins nothing.
    if (GameEntities != nullptr)
    {
        GameEntities->Add(this);
    }
}
