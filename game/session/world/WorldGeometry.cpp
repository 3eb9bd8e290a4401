/*
 * Handles what happens to the city's collision mesh and to the kill plane under it. Both shapes
 * name this entity as owner, so collision messages for either arrive here and OnCollision tells
 * them apart. Contact forces are summed per shape in OnPhysicsForce, and Update empties the sums
 * at intervals. PreRender walks the decal numbers and queues the ones worth drawing, while
 * OnRender draws the mesh's edges when ShowCollision is set.
 */
#include "game/session/world/WorldGeometry.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/MLP.h"
#include "engine/maths/Camera.h"
#include "engine/physics/Joint.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/effects/Fire.h"
#include "game/session/GameState.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/core/Rand.h"

bool ShowCollision = false;

namespace
{

constexpr std::uint32_t kMeshCategory = 1;
constexpr std::uint32_t kKillPlaneCategory = 16;
constexpr std::uint32_t kKillPlaneCollides = 71172;
constexpr float kKillDamage = 5000000.0f;
constexpr std::int32_t kKillDamageType = 4;
// The square of 1000 units, compared with a squared length so that no root is needed.
constexpr float kFireRangeSquared = 1000000.0f;
constexpr float kFireOffset = 15.0f;
constexpr float kFireLifetime = 3.0f;
constexpr float kImpulseScale = 1.0f / 15000.0f;
constexpr float kDecalMargin = 10.0f;

class ShowCollisionCommand final : public kxConsoleCommand
{
public:
    ShowCollisionCommand() : kxConsoleCommand(u"SHOWCOLLISION") {}

    void Execute(const std::u16string&) override
    {
        // The switch flips even with no city loaded; both counts are then logged as 0.
        ShowCollision = !ShowCollision;
        kxWorldGeometry* geometry = GameWorld != nullptr ? GameWorld->geometry : nullptr;
        const auto vertices = geometry != nullptr ? geometry->Vertices().size() : 0;
        const auto triangles = geometry != nullptr ? geometry->Triangles().size() : 0;
        LogMessage(gLog, "VertexCount = %d", static_cast<int>(vertices));
        LogMessage(gLog, "TriangleCount = %d", static_cast<int>(triangles));
    }
};

// A static object, because the game state is handed its address and it has to outlive each mesh
// that adds it.
ShowCollisionCommand showCollisionCommand;

} // namespace

kxWorldGeometry::kxWorldGeometry()
{
    // Qualified because the entity base has an owner of its own, which the entity manager uses.
    kxCollisionGeom::owner = this;
    SetCategoryBits(kMeshCategory);
    SetCollideBits(0);
    killPlane.owner = this;
    killPlane.SetCategoryBits(kKillPlaneCategory);
    killPlane.SetCollideBits(kKillPlaneCollides);
    killPlane.flags |= kxCollisionGeom::kProbe;
    if (GameState != nullptr)
    {
        GameState->AddCommand(&showCollisionCommand);
    }
}

kxWorldGeometry::~kxWorldGeometry()
{
    // Clears the globals only if they name this mesh. The decal pointer goes along because it
    // points into this object.
    if (GameWorldGeometry == this)
    {
        GameWorldGeometry = nullptr;
        GameWorldDecals = nullptr;
    }
}

void kxWorldGeometry::OnCollision(kxCollisionPayload* payload)
{
    // Contacts of the mesh itself are ignored; only the plane deals damage, and only to a shape
    // that has an owner.
    if (payload->self != &killPlane || payload->other == nullptr)
    {
        return;
    }
    if (kxMessageHandler* victim = payload->other->GetOwner())
    {
        kxDamagePayload damage;
        damage.amount = kKillDamage;
        damage.type = kKillDamageType;
        damage.forced = 1;
        kxSend(victim, kxDamageMessage, damage);
    }
}

void kxWorldGeometry::OnExtDamage(const kxExtDamagePayload* payload)
{
    if (payload->type != 0 || platform::Rand() % 32 != 0)
    {
        return;
    }
    if (GameState == nullptr || GameState->camera == nullptr ||
        (payload->hitPosition - GameState->camera->Position()).LengthSquared() >= kFireRangeSquared)
    {
        return;
    }
    // Moved 15 units along the hit direction: a hit at x = 100 with direction (-1, 0, 0) burns at
    // x = 85.
    kxFire::Spawn(0, 0, payload->hitPosition + payload->hitDirection * kFireOffset, kFireLifetime, 0.0f);
}

void kxWorldGeometry::OnPhysicsForce(const kxPhysicsForcePayload* payload)
{
    kxCollisionGeom* geom = payload->contact != nullptr ? payload->contact->GetGeom() : nullptr;
    if (geom == nullptr || geom->GetOwner() == nullptr)
    {
        return;
    }
    auto record =
        std::find_if(forces.begin(), forces.end(), [&](const ForceRecord& r) { return r.geom == geom; });
    if (record == forces.end())
    {
        // push_back may move the list, so the iterator is taken afresh afterwards. A shape thus
        // has one record, however many contacts report it.
        forces.push_back(ForceRecord{geom->GetOwner()->id, geom, Vec3{}});
        record = forces.end() - 1;
    }
    // A force of 30000 over a step of 0.02 s adds 0.04.
    record->impulse += payload->force1 * (payload->stepLength * kImpulseScale);
}

void kxWorldGeometry::Update(float)
{
    if (gEngine->frameNumber % 10 == 0)
    {
        forces.clear();
    }
}

void kxWorldGeometry::PreRender(kxCamera* camera)
{
    for (std::size_t i = 0; i < decals.size();)
    {
        const std::int32_t id = decals[i];
        const kxDecal* decal = GetDecal(id);
        // The decal is gone, so its number is dropped. The index stays put, since the next number
        // has moved into this place.
        if (decal == nullptr)
        {
            decals.erase(decals.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
        // Dead numbers are still removed without a camera; only the queueing needs one.
        if (camera == nullptr)
        {
            continue;
        }
        const Vec3& corner = decal->corners[0];
        // A far distance of 3000 gives a reach of 1010 units, measured to the decal's first
        // corner.
        const float reach = camera->far / 3.0f + kDecalMargin;
        if ((corner - camera->Position()).LengthSquared() > reach * reach)
        {
            continue;
        }
        if (camera->frustum.IntersectsSphere(corner, kDecalMargin))
        {
            QueueDecal(id);
        }
    }
}

void kxWorldGeometry::OnRender(const kxRenderPayload* payload)
{
    kxVideo* video = gEngine->video.get();
    if (!ShowCollision || payload->passIndex != kWireframeLayer || payload->camera == nullptr ||
        video == nullptr)
    {
        return;
    }
    // The loader let no triangle name a vertex outside the list.
    const std::vector<Vec3>& points = Vertices();
    const kxFrustum& frustum = payload->camera->frustum;
    for (const Triangle& t : Triangles())
    {
        const Vec3& a = points[static_cast<std::size_t>(t.a)];
        const Vec3& b = points[static_cast<std::size_t>(t.b)];
        const Vec3& c = points[static_cast<std::size_t>(t.c)];
        const Vec3 centre = (a + b + c) * (1.0f / 3.0f);
        // The sphere reaches the farthest corner and so holds the whole triangle. For (0,0,0),
        // (3,0,0) and (0,3,0) the centre is (1,1,0) and the radius the root of 5, about 2.24.
        const float radius = std::sqrt(std::max(
            {(a - centre).LengthSquared(), (b - centre).LengthSquared(), (c - centre).LengthSquared()}));
        if (frustum.IntersectsSphere(centre, radius))
        {
            video->DrawLine(a, b, kWhite);
            video->DrawLine(b, c, kWhite);
            video->DrawLine(c, a, kWhite);
        }
    }
}
