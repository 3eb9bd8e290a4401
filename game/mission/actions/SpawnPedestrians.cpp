/*
 * Populates the surroundings of the viewers by moving pedestrians between an idle list and an
 * in-scene list. Load creates them all, and from then on the same objects are reused. A trigger
 * activates the node and may fill the scene at once. Each update after that rebuilds the views,
 * returns those that no view keeps, and places at most one more. Both the keeping test and
 * SpawnOne read the views, so RebuildViews has to run before them.
 */
#include "game/mission/actions/SpawnPedestrians.h"

#include <algorithm>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "game/common/GameEntities.h"
#include "game/common/GameMessages.h"
#include "game/mission/core/MissionGame.h"
#include "game/vehicles/people/AmbientPed.h"
#include "game/vehicles/people/PedPathNode.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/core/Rand.h"

namespace
{

constexpr std::uint32_t kClearanceCollides = 0x1000;
// The spot must be clear by this many times the pedestrian's size.
constexpr float kClearanceScale = 3.0f;
constexpr float kLeastOffset = 5.0f;
constexpr float kMostOffset = 10.0f;

} // namespace

// Starting values for the outer, inner and keep radius. Keep lies beyond outer, so that a
// pedestrian placed at the outer edge is not taken away again by the next update.
kxSpawnPedestrians::kxSpawnPedestrians() : kxSpawner(3000.0f, 1000.0f, 3500.0f, kClearanceCollides) {}

kxSpawnPedestrians::~kxSpawnPedestrians()
{
    for (kxAmbientPed* ped : idle)
    {
        delete ped;
    }
}

void kxSpawnPedestrians::Load(kxDumpReader* reader)
{
    kxSpawner::Load(reader);
    // After a failed read the count cannot be relied on, so no pool is built from it.
    if (reader->Failed())
    {
        return;
    }
    if (count > kMostPedestrians)
    {
        // Kept as the file has it (and saved back so); no pool, so nothing ever spawns.
        LogWarning(gLog, "kxSpawnPedestrians: node %d: %d pedestrians refused (at most %d)", id, count,
                   kMostPedestrians);
        return;
    }
    std::vector<kxPedType*> plain;
    for (const auto& type : PedTypes)
    {
        if ((type->flags & kxPedType::kOrdinary) != 0)
        {
            plain.push_back(type.get());
        }
    }
    // Without an ordinary type the modulo below would divide by zero.
    if (plain.empty())
    {
        return;
    }
    for (std::int32_t i = 0; i < count; ++i)
    {
        idle.push_back(new kxAmbientPed(plain[static_cast<std::size_t>(platform::Rand()) % plain.size()]));
    }
}

void kxSpawnPedestrians::OnTrigger(const std::int32_t* /*subject*/)
{
    active = 1;
    if (fillAtStart != 0)
    {
        RebuildViews(true);
        // Each round is one attempt and a failed one is not repeated, so the scene may start with
        // fewer than count; later updates add the rest one by one.
        for (std::int32_t i = 0; i < count && !idle.empty(); ++i)
        {
            SpawnOne();
        }
    }
    FireOwnLinks(false);
}

void kxSpawnPedestrians::GetTargets(kxTriggerTargets* targets)
{
    for (const kxAmbientPed* ped : inScene)
    {
        targets->push_back(ped->id);
    }
    // Pedestrians waiting in the pool are reported too, after those in the scene.
    for (const kxAmbientPed* ped : idle)
    {
        targets->push_back(ped->id);
    }
}

void kxSpawnPedestrians::AddCameraView(const kxCamera& camera, float widening, float innerSquared)
{
    SpawnView view;
    view.viewPoint = camera.Position();
    view.maxDistanceSquared = outerRadius * outerRadius;
    view.minDistanceSquared = innerSquared;
    view.frustumTest = true;
    view.secondFrustum = camera.frustum;
    // Widening works on a copy, so the real camera keeps its field of view: 60 degrees become 90
    // at a factor of 1.5. The view carries both frustums, the wide one here and the camera's own
    // as the second.
    kxCamera wide(camera);
    // The camera keeps the widened field of view within its limits (150 degrees).
    wide.SetFov(camera.fov * widening);
    wide.Update();
    view.frustum = wide.frustum;
    views.push_back(view);
}

void kxSpawnPedestrians::RebuildViews(bool startMode)
{
    views.clear();
    // With an outer radius of 3000 refills start 2250 away, against 1000 in start mode. The views
    // hold squares, so distances can be compared without a square root.
    const float refill = kRefillRing * outerRadius;
    const float innerSquared = startMode ? innerRadius * innerRadius : refill * refill;
    // The game camera stands in only for an empty list. If there are references but none leads to
    // an entity, the views stay empty and the next update returns everyone to the pool.
    if (references.empty())
    {
        if (kxEntityCamera* camera = MissionGame != nullptr ? MissionGame->Camera() : nullptr)
        {
            // The game camera's ring reaches in to the inner radius in both modes.
            AddCameraView(*camera, kGameCameraWidening, innerRadius * innerRadius);
        }
        return;
    }
    for (const std::int32_t node : references)
    {
        if (node == 0 || kxEntityManager::FindEntity(owner, node) == nullptr)
        {
            continue;
        }
        kxTriggerTargets targets;
        SendGetTriggerTarget(owner, node, targets);
        for (const std::int32_t target : targets)
        {
            kxMessageHandler* entity = kxEntityManager::FindEntity(owner, target);
            if (entity == nullptr)
            {
                continue;
            }
            kxGetCameraPayload camera;
            kxSend(entity, kxGetCamera, camera);
            if (camera.camera != nullptr)
            {
                AddCameraView(*camera.camera, kTargetCameraWidening, innerSquared);
                continue;
            }
            kxOrientationPayload placement;
            // Set beforehand, so that a target which does not report its place still yields a
            // defined point, the origin.
            placement.position = ZeroVector;
            kxSend(entity, kxOrientation, placement);
            SpawnView view;
            view.viewPoint = placement.position;
            view.maxDistanceSquared = outerRadius * outerRadius;
            view.minDistanceSquared = innerSquared;
            views.push_back(view);
        }
    }
}

bool kxSpawnPedestrians::SpawnOne()
{
    kxPedPathNode* node = PickPedNodeForViews != nullptr ? PickPedNodeForViews(views, true) : nullptr;
    if (node == nullptr || idle.empty())
    {
        return false;
    }
    const std::size_t pick = static_cast<std::size_t>(platform::Rand()) % idle.size();
    kxAmbientPed* ped = idle[pick];
    // The distance grows with the type: a box size of length 2 needs 6 units clear. A refusal
    // leaves both lists untouched, and a later update tries again.
    if (!Clear(node->position, kClearanceScale * ped->type->boxSize.Length()))
    {
        return false;
    }
    ped->SpawnOnPath(node, RandomFloat(kLeastOffset, kMostOffset));
    inScene.push_back(ped);
    idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(pick));
    return true;
}

void kxSpawnPedestrians::OnUpdate(const float* /*dt*/)
{
    if (active == 0)
    {
        return;
    }
    RebuildViews(false);
    const float keepSquared = keepRadius * keepRadius;
    for (std::size_t i = 0; i < inScene.size();)
    {
        kxAmbientPed* ped = inScene[i];
        const ::Box bounds = ped->GetBoundingBox();
        const Vec3 position = ped->GetPosition();
        // One view is enough to keep a pedestrian, by seeing its box or by being near. With a keep
        // radius of 3500 one at 3400 stays even behind the camera, while one at 3600 stays only if
        // it is in a frustum.
        const bool kept = std::any_of(views.begin(), views.end(), [&](const SpawnView& view) {
            return (view.frustumTest && view.frustum.IntersectsBox(bounds)) ||
                   (position - view.viewPoint).LengthSquared() < keepSquared;
        });
        if (kept)
        {
            ++i;
            continue;
        }
        if (ped->owner != nullptr)
        {
            ped->owner->Remove(ped);
        }
        idle.push_back(ped);
        // The next entry slides into this slot, so the index must not advance.
        inScene.erase(inScene.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // At most one placement per update, which spreads the work of refilling over time.
    if (static_cast<std::int32_t>(inScene.size()) < count)
    {
        SpawnOne();
    }
}
