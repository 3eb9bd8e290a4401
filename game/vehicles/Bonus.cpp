#include "game/vehicles/Bonus.h"

#include "game/common/GameEntities.h"
#include "game/common/PickupObject.h"

kxBonus::kxBonus()
{
    sphere.owner = this;
    sphere.SetCategoryBits(kCategory);
    sphere.SetCollideBits(kCollides);
}

void kxBonus::OnSceneAdd()
{
    respawnTimer = 0.0f;
    if (worldObject == nullptr)
    {
        return;
    }
    worldObject->SetHiddenOnFoot(true);
    const Box box = worldObject->ModelBox();
    sphere.SetPosition(worldObject->GetPosition() + box.centre);
    sphere.SetRadius(box.halfExtents.Length());
    if (GamePhysics != nullptr && (sphere.flags & kxCollisionGeom::kInSpace) == 0)
    {
        sphere.AddToSpace(GamePhysics);
    }
}

void kxBonus::OnSceneDel()
{
    if ((sphere.flags & kxCollisionGeom::kInSpace) != 0 && sphere.world != nullptr)
    {
        sphere.RemoveFromSpace(sphere.world);
    }
}

void kxBonus::OnCollision(kxCollisionPayload* payload)
{
    kxCollisionGeom* other = payload->other;
    Collect(other != nullptr ? other->GetOwner() : nullptr);
    if (worldObject != nullptr)
    {
        worldObject->SetHidden(true);
    }
    sphere.Disable();
}

void kxBonus::OnUpdate(const float* dt)
{
    respawnTimer += *dt;
    if (respawnTimer < 0.0f)
    {
        return;
    }
    if (worldObject != nullptr)
    {
        worldObject->SetHidden(false);
    }
    sphere.Enable();
}
