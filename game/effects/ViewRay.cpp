#include "game/effects/ViewRay.h"

#include "game/common/GameEntities.h"

kxViewRay::kxViewRay() : kxCollisionRay(50000.0f)
{
    kxCollisionGeom::owner = this;
    flags |= kProbe;
    SetCategoryBits(16);
    SetCollideBits(0xFFFFFFFFu);
    // Every contact along the ray, front and back faces: the nearest is picked here.
    SetParams(false, false);
}

void kxViewRay::Begin(float length)
{
    nearestGeometry = nullptr;
    nearestDistance = kNoHit;
    // Ground queries ask for the same length over and over.
    if (length != GetLength())
    {
        SetLength(length);
    }
}

void kxViewRay::Test(kxCollisionGeom* other)
{
    if (GamePhysics != nullptr && other != nullptr)
    {
        GamePhysics->Query(this, other, *this);
    }
}

bool kxViewRay::Cast(float length, Vec3& position)
{
    Begin(length);
    Test(GameWorldGeometry);
    // The pair test's own answer says nothing about contacts found inside a space, and every contact
    // may have been the ignored geometry's: the recorded nearest hit decides.
    if (nearestDistance >= kNoHit)
    {
        return false;
    }
    position = nearestPosition;
    return true;
}

bool kxViewRay::Collide(bool includeDynamicObjects, float length)
{
    Begin(length);
    Test(GameWorldGeometry);
    if (includeDynamicObjects)
    {
        Test(GameDynamicObjects);
    }
    if (targetGeometry == nullptr)
    {
        return nearestDistance < kNoHit;
    }
    Test(targetGeometry);
    return nearestGeometry == targetGeometry;
}

void kxViewRay::OnCollisionCull(kxCollisionCullPayload* payload)
{
    payload->collide = QueryCull(payload->other) ? 1 : 0;
}

void kxViewRay::OnContact(kxContactPayload* payload)
{
    QueryContact(*payload);
}

bool kxViewRay::QueryCull(kxCollisionGeom* other)
{
    return other != ignoreGeometry;
}

void kxViewRay::QueryContact(kxContactPayload& contact)
{
    // A query makes no contact joints; the pair's other points still come.
    contact.use = 0;
    contact.goOn = 1;
    // A direct pair test is not culled, so the ignored geometry is also left out here.
    if (contact.other == ignoreGeometry || !(contact.depth < nearestDistance))
    {
        return;
    }
    nearestGeometry = contact.other;
    nearestPosition = contact.position;
    nearestNormal = contact.normal;
    nearestDistance = contact.depth;
}
