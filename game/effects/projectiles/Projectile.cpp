/*
 * Supplies projectiles with a model loaded on first use, a placement matrix and a guarded
 * reference to their shooter. kxShooter copies the owner's registry and id at launch, and Owner
 * relies on Get for the lookup that shows the owner is still there.
 */
#include "game/effects/projectiles/Projectile.h"

#include "engine/render/Video.h"
#include "engine/render/mesh/MeshInstance.h"

kxMeshInstance* LoadSharedModel(kxMeshInstance*& model, const char16_t* file, kxParameterSet* parent)
{
    if (model == nullptr)
    {
        model = new kxMeshInstance(file, u"");
        model->SetParent(parent);
        ReleaseWithVideo(model);
    }
    return model;
}

kxShooter::kxShooter(kxCollisionGeom* shooterGeometry)
    : geometry(shooterGeometry), owner(shooterGeometry != nullptr ? shooterGeometry->GetOwner() : nullptr)
{
    if (owner != nullptr)
    {
        registry = owner->owner;
        ownerId = owner->id;
    }
}

kxCollisionGeom* kxShooter::Get() const
{
    if (owner == nullptr || registry == nullptr)
    {
        return geometry;
    }
    // The owner's address is only compared, not followed, so an id that now belongs to another
    // entity gives null as well.
    return kxEntityManager::FindEntity(registry, ownerId) == owner ? geometry : nullptr;
}

kxMessageHandler* kxShooter::Owner() const
{
    return owner != nullptr && Get() != nullptr ? owner : nullptr;
}

Matrix4 ForwardPlacement(const Vec3& forward, const Vec3& at)
{
    Matrix4 placement = IdentityMatrix;
    OrientToForwardY(forward, placement);
    placement.m[3][0] = at.x;
    placement.m[3][1] = at.y;
    placement.m[3][2] = at.z;
    return placement;
}
