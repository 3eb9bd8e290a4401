/*
 * Moves pedestrians along a graph of path nodes and decides how they react to danger. previousNode
 * and nextNode are the edge being walked: SpawnOnPath() and Place() set them before the pedestrian
 * joins the game, and a fright changes them. Contacts with danger detectors build up fearTimer;
 * once it is above zero, OnCollision() may pick a new nextNode, and GiveUp() turns back or prays
 * when no re-route happens. Damage leads to the same choices without waiting for fear. The hooker
 * shares this from a two-node path of her own, which OnGameReset() restores.
 */
#include "game/vehicles/people/AmbientPed.h"

#include <cmath>
#include <utility>

#include "engine/physics/CollisionGeom.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/render/anim/Skeleton.h"
#include "game/common/GameEntities.h"
#include "game/vehicles/people/PedType.h"
#include "platform/core/Rand.h"

namespace
{

constexpr float kEscapeFarSquared = 1000000.0f;
constexpr float kEscapeNearSquared = 10000.0f;
// Directions closer than this (cosine) count as the same way.
constexpr float kTowardDanger = 0.2f;

bool Even()
{
    return platform::Rand() % 2 == 0;
}

bool OneInFive()
{
    return platform::Rand() % 5 == 0;
}

Vec3 Unit(Vec3 v)
{
    v.Normalize();
    return v;
}

} // namespace

kxAmbientPed::kxAmbientPed(kxPedType* pedType)
{
    LoadAmbient(pedType);
}

void kxAmbientPed::LoadAmbient(kxPedType* pedType)
{
    // Street pedestrians always wear their type's first skin.
    Load(pedType, 0);
    skeleton->BindAnimation(&type->pray);
    reachFactor = 5.0f;
    praysWhenFrightened = 0;
    facesDanger = Even() ? 1 : 0;
}

void kxAmbientPed::SpawnOnPath(kxPedPathNode* node, float offset)
{
    previousNode = node;
    // With no node or no neighbour nextNode is null; OnSceneAdd() then leaves the position alone
    // and OnCollision() shows no fright.
    nextNode = node != nullptr && !node->neighbours.empty() ? node->neighbours.front() : nullptr;
    lateralOffset = offset;
    if (GameEntities != nullptr)
    {
        GameEntities->Add(this);
    }
    SetAnimState(kWalk);
}

void kxAmbientPed::OnSceneAdd()
{
    kxSmartPed::OnSceneAdd();
    // A start below zero allows up to a second of contact before fright: from -0.4, at 1/75 a
    // contact, it takes about 30 contacts.
    fearTimer = RandomFloat(-1.0f, 0.0f);
    fleeCount = 0;
    if (previousNode != nullptr && nextNode != nullptr)
    {
        // Somewhere along the first edge rather than all on its start node.
        const Vec3 along = nextNode->position - previousNode->position;
        const Quaternion facing = FacingRotation(along);
        box.SetRotation(facing);
        box.SetPosition(previousNode->position + along * RandomFloat(0.0f, 1.0f) +
                        facing.ToMatrix().Row(0) * lateralOffset);
    }
}

kxPedPathNode* kxAmbientPed::PickEscapeNode() const
{
    if (PickPedNodeAround == nullptr)
    {
        return nullptr;
    }
    kxPedPathNode* node = PickPedNodeAround(GetPosition(), kEscapeFarSquared, kEscapeNearSquared);
    return node != previousNode ? node : nullptr;
}

bool kxAmbientPed::RunToEscapeNode()
{
    kxPedPathNode* node = PickEscapeNode();
    // Nothing has changed yet when there is no node, so the caller can still fall back on
    // GiveUp(). Only successful re-routes count towards kFleeLimit; RunBack() adds nothing.
    if (node == nullptr)
    {
        return false;
    }
    nextNode = node;
    EnableGravity();
    SetAnimState(kRun);
    ++fleeCount;
    return true;
}

void kxAmbientPed::RunBack()
{
    std::swap(previousNode, nextNode);
    EnableGravity();
    SetAnimState(kRun);
}

void kxAmbientPed::GiveUp(const Vec3& danger)
{
    if (praysWhenFrightened != 0)
    {
        dangerPoint = danger;
        SetAnimState(kPray);
    }
    else
    {
        RunBack();
    }
}

void kxAmbientPed::OnFloorContact(const Vec3& normal, float /*distance*/)
{
    // A wall in the way: head for some other part of the graph.
    if (std::abs(normal.y) >= 0.1f)
    {
        return;
    }
    // When no node is found the old goal stays.
    if (kxPedPathNode* node = PickEscapeNode())
    {
        nextNode = node;
    }
}

void kxAmbientPed::OnUpdate(const float* dt)
{
    kxSmartPed::OnUpdate(dt);
    if (state == kPray)
    {
        const Vec3 position = GetPosition();
        Vec3 toward = dangerPoint - position;
        toward.y = 0.0f;
        if (toward.x * toward.x + toward.z * toward.z > 0.0f)
        {
            // Turns by a share of the angle left, 4% in a step of 1/75 s, so the turn eases out.
            // The test above skips a pedestrian standing right on the danger, where there is no
            // direction to face.
            box.SetRotation(GetRotation().Slerp(FacingRotation(toward), 3.0f * *dt));
        }
    }
}

void kxAmbientPed::OnCollision(kxCollisionPayload* payload)
{
    if (payload->other == nullptr || (payload->other->GetCategoryBits() & kDangerCategory) == 0)
    {
        // The ground and walls: their contacts carry the pedestrian (the base turns them into floor
        // contacts, never joints).
        return;
    }
    // Danger is sensed, never bumped into.
    payload->proceed = 0;
    const bool calm = state == kIdle || state == kWalk || state == kRun || state == kPray || state == kShow;
    if (!calm || nextNode == nullptr)
    {
        return;
    }
    const Vec3 danger = payload->other->GetPosition();
    fearTimer += StepLength;
    if (state == kPray && facesDanger != 0)
    {
        dangerPoint = danger;
    }
    if (fearTimer <= 0.0f)
    {
        return;
    }
    // fleeCount passes 25 on the 26th re-route, so the next fright after that one ends in prayer.
    if (fleeCount > kFleeLimit)
    {
        dangerPoint = danger;
        SetAnimState(kPray);
        return;
    }
    const Vec3 position = GetPosition();
    const bool towardDanger = Unit(danger - position).Dot(Unit(nextNode->position - position)) > kTowardDanger;
    if (!towardDanger && state == kRun)
    {
        // Already running away from it.
        EnableGravity();
        return;
    }
    // Four in five ordinary pedestrians try to re-route and the fifth goes straight to GiveUp().
    // Those who pray skip the dice and kneel only when no node is found.
    if ((praysWhenFrightened != 0 || !OneInFive()) && RunToEscapeNode())
    {
        return;
    }
    GiveUp(danger);
}

void kxAmbientPed::OnDamage(kxDamagePayload* payload)
{
    // The base goes first because its handling of the damage may change state, which is tested
    // right after.
    kxSmartPed::OnDamage(payload);
    const bool calm = state == kIdle || state == kWalk || state == kRun || state == kPray || state == kShow;
    if (!calm || type == nullptr)
    {
        return;
    }
    PlayPedSound(type->hitSounds, 0.2f);
    if (!OneInFive() && RunToEscapeNode())
    {
        return;
    }
    GiveUp(dangerPoint);
}

kxHookerPed::kxHookerPed(kxPedType* pedType)
{
    LoadAmbient(pedType);
    skeleton->BindAnimation(&type->show1);
    skeleton->BindAnimation(&type->show2);
    health = maxHealth = kHealth;
    // This has to follow LoadAmbient(), which sets the flag to 0.
    praysWhenFrightened = 1;
}

kxHookerPed::~kxHookerPed() = default;

void kxHookerPed::Place(const Vec3& point, const Vec3& secondPoint)
{
    home = point;
    homeNode.position = point;
    facingNode.position = secondPoint;
    // Both nodes are members, so these pointers lead into the object itself and hold only while it
    // stays where it is.
    previousNode = &homeNode;
    nextNode = &facingNode;
    homeRotation = FacingRotation(Unit(secondPoint - point));
    box.SetPosition(point);
    box.SetRotation(homeRotation);
    if (GameEntities != nullptr)
    {
        GameEntities->Add(this);
    }
}

void kxHookerPed::Show()
{
    // state is set directly because the animation is picked here, by a coin toss. The random start
    // keeps two hookers from moving in step.
    state = kShow;
    kxAnimation* show = Even() ? &type->show1 : &type->show2;
    skeleton->PlayAnimation(show, RandomFloat(0.0f, show->GetLength(false)), -1, 0.25f, 1.0f);
}

void kxHookerPed::OnSceneAdd()
{
    maxHealth = kHealth;
    kxAmbientPed::OnSceneAdd();
    // She stands at her corner, not somewhere along it.
    box.SetPosition(home);
    box.SetRotation(homeRotation);
    Show();
}

void kxHookerPed::OnGameReset()
{
    box.SetPosition(home);
    box.SetRotation(homeRotation);
    // A flight may have replaced nextNode or swapped the two, so the home path is put back.
    previousNode = &homeNode;
    nextNode = &facingNode;
    health = maxHealth = kHealth;
    fearTimer = RandomFloat(-1.0f, 0.0f);
    fleeCount = 0;
    falling = 0;
    box.Enable();
    Show();
}

void kxHookerPed::OnOcclusionData(kxOcclusionDataPayload* payload)
{
    if (type == nullptr)
    {
        return;
    }
    payload->box = ::Box{ZeroVector, type->boxSize};
    payload->matrix = IdentityMatrix;
    payload->matrix.SetRotationTranslation(homeRotation, home);
    payload->rangeFactor = 0.5f;
}

void kxHookerPed::OnOcclusionRender(kxOcclusionRenderPayload* payload)
{
    if (type == nullptr)
    {
        return;
    }
    if (occluderBox == nullptr)
    {
        occluderBox = std::make_unique<kxMeshInstance>(u"Models\\UnitBox.KXM", u"");
        occluderBox->SetParent(GameWorldParameters);
    }
    Matrix4 placed = IdentityMatrix;
    placed.SetRotationTranslation(GetRotation(), GetPosition());
    // Scaling comes before placing, so the box grows about its own centre.
    occluderBox->Render(Matrix4::Scaling(type->boxSize * 2.0f).Multiply(placed), payload->pass, 0);
}
