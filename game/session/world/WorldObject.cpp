/*
 * Gives the city's model objects their placement, drawing and collision behaviour, with a richer
 * variant that can be knocked loose. A resting object answers visibility tests by filing its model
 * subsets into the current batch list. When something collides with a pushable one, it borrows a
 * rigid body from a shared pool, joins the active list and may set its neighbours moving in turn.
 * The per-step update then copies the body's motion into the transform until the object is out of
 * view, when a reset returns the body and restores the stored placement. That works because the
 * stored position and rotation are left alone while a body is held.
 */
#include "game/session/world/WorldObject.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/VectorHelpers.h"
#include "engine/maths/Camera.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Shader.h"
#include "engine/render/Video.h"
#include "engine/render/formats/ShaderFile.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameMessages.h"
#include "game/effects/EffectObjects.h"
#include "game/session/Game.h"
#include "game/session/GameState.h"
#include "game/session/VisManager.h"
#include "game/session/WaterEffect.h"
#include "game/session/world/ObjectExtension.h"
#include "game/session/world/WorldGeometry.h"
#include "game/session/world/WorldRecords.h"
#include "game/session/world/WorldRender.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/cartypes/EntityCamera.h"

// Objects that need UpdateActive: a pushable enters in Activate, a passable on its first contact.
// The pointers are not owned, so the destructor takes its object out.
std::vector<kxDynamicObject*> ActiveDynamicObjects;
// Idle bodies waiting for the next activation. Activate creates a new one only when this is empty,
// so the number of bodies follows the largest number in use at once.
std::vector<kxOffsetRigidBody*> DynamicBodyPool;
// How many Activate calls are currently inside their neighbour probe. It bounds the chain reaction
// when one pushed object sets off the next.
int NestedActivations = 0;

namespace
{

// Category bits of the things that set pushable objects moving.
constexpr std::uint32_t kPushingCategories = 0xC8;
// Kept apart from the pushing bits because OnContact tests it alone to let characters through.
constexpr std::uint32_t kCharacterCategory = 0x200;
constexpr float kActivatedMass = 100.0f;
// Lower bound for a half extent in the inertia, so that a thin sign or board does not get a nearly
// zero inertia about an axis.
constexpr float kSmallestInertiaExtent = 5.0f;
// Compared with a squared length to avoid a root; it stands for a speed of about 15.8.
constexpr float kRestSpeedSquared = 250.0f;
constexpr float kRestTime = 0.75f;
constexpr float kGroundLightSpread = 225.0f;
constexpr float kGroundLightDepth = 100.0f;
constexpr float kWaterDamage = 5000000.0f;
constexpr std::int32_t kWaterDamageType = 4;
constexpr std::int32_t kReflectedWaterStyle = 1;
constexpr std::int32_t kPlainWaterStyle = 2;

kxPhysicsWorld* Physics()
{
    return GameWorld != nullptr ? &GameWorld->physics : nullptr;
}

kxCamera* GameCamera()
{
    return GameState != nullptr ? GameState->camera : nullptr;
}

// The view distance of a model's size class for the game state's camera: the far distance, or one of its
// first three fractions.
float ViewDistance(const kxCamera& camera, std::int32_t sizeClass)
{
    // Classes 1 to 3 read entries 0 to 2; zero, negative and larger classes get the full far
    // distance instead of an index outside the fractions.
    if (sizeClass <= 0 || sizeClass > 3)
    {
        return camera.far;
    }
    return camera.farFractions[sizeClass - 1];
}

// Appends the extension to the chain at `head`. A shared extension must stay last: when the chain ends
// in one, it moves behind the newcomer's own chain instead. False, with a log line, when neither can
// have a successor.
bool LinkExtension(kxObjectExtension*& head, kxObjectExtension* extension)
{
    // The head must not be null, as its successor is read at once. Example: with A then shared S
    // in the chain, adding B finds A as `before` and S as `last`, links S behind B, then B behind
    // A, giving A, B, S.
    kxObjectExtension* before = nullptr;
    kxObjectExtension* last = head;
    while (last->next != nullptr)
    {
        before = last;
        last = last->next;
    }
    if (last->chainable)
    {
        // The newcomer's own successors come along, since its next pointer is left as it is.
        last->next = extension;
        return true;
    }
    if (extension->chainable)
    {
        kxObjectExtension* chain = extension;
        // Recurses one level at most: here `last` is shared, so the inner call either appends it
        // or fails. A failure happens before any pointer is changed, leaving both chains as they
        // were.
        if (!LinkExtension(chain, last))
        {
            return false;
        }
        (before != nullptr ? before->next : head) = chain;
        return true;
    }
    LogMessage(gLog, "Extension loop not possible!!");
    return false;
}

void SendWaterDamage(kxMessageHandler* target)
{
    kxDamagePayload damage;
    damage.amount = kWaterDamage;
    damage.type = kWaterDamageType;
    damage.forced = 1;
    kxSend(target, kxDamageMessage, damage);
}

} // namespace

// ---- kxWorldObject ----

Vec3 kxWorldObject::GetPosition()
{
    return position;
}

Quaternion kxWorldObject::GetRotation()
{
    return rotation;
}

// Stores the value only. The transform and world box keep the old placement until RebuildTransform
// runs.
void kxWorldObject::SetPosition(const Vec3& newPosition)
{
    position = newPosition;
}

void kxWorldObject::SetRotation(const Quaternion& newRotation)
{
    rotation = newRotation;
}

void kxWorldObject::RebuildTransform()
{
    transform.SetRotationTranslation(rotation, position);
    // Without a model the box shrinks to a point at the position, so culling still has a place to
    // test.
    worldBox = model != nullptr ? TransformBox(model->box, transform) : Box{position, Vec3{}};
}

// Without a model the payload is left as the sender filled it.
void kxWorldObject::OnOcclusionData(kxOcclusionDataPayload* payload)
{
    if (model == nullptr)
    {
        return;
    }
    payload->box = model->box;
    payload->matrix.SetRotationTranslation(rotation, position);
    payload->rangeFactor = 1.0f;
}

void kxWorldObject::FileSubsets()
{
    if (model == nullptr || CurrentBatchList == nullptr)
    {
        return;
    }
    kxBatchList& batches = *CurrentBatchList;
    for (std::size_t i = 0; i < model->subsets.size(); ++i)
    {
        const std::int32_t material = model->subsets[i].material;
        // A list not yet bound to the materials has no batch to file into.
        if (material >= 0 && material < batches.count)
        {
            // The entry carries the subset's index, not its material, so the batch can find the
            // index range to draw in this object's model.
            batches[material].AddEntry(this, static_cast<std::int32_t>(i), 1.0f);
        }
    }
}

void kxWorldObject::OnVisTest(kxVisTestPayload* payload)
{
    // The order matters: the camera is checked for null before its frustum is read.
    if (hidden || farHidden || payload->camera == nullptr ||
        !payload->camera->frustum.IntersectsBox(worldBox))
    {
        payload->visible = false;
        return;
    }
    FileSubsets();
    payload->visible = true;
    payload->draw = false;
}

void kxWorldObject::DrawOcclusion(const kxOcclusionRenderPayload& payload)
{
    kxVideo* video = gEngine->video.get();
    if (model == nullptr || video == nullptr || GameWorld == nullptr)
    {
        return;
    }
    for (kxModelSubset& subset : model->subsets)
    {
        // A negative chunk would become a huge index into the chunk list below, so the subset is
        // skipped and the rest are still drawn.
        if (subset.chunk < 0)
        {
            LogMessage(gLog, "ERROR IN RENDERING OCCLUSION FROM STREAMING BUFFER");
            continue;
        }
        if (subset.shader == nullptr)
        {
            continue;
        }
        // Drawn in the occlusion style by its key: selecting it would leave the city drawing depth only.
        static const std::int32_t occlusionStyle = StyleKey(u"OcclusionTest");
        // No common bit means the shader has nothing to draw for this pass in the occlusion style.
        if ((subset.shader->GetPassMask(occlusionStyle) & payload.passMask) == 0)
        {
            continue;
        }
        GameWorld->SetWorldMatrix(transform);
        SetGeometryChunk(*video, GameWorld->worldRender->chunks[static_cast<std::size_t>(subset.chunk)]);
        video->SetShader(subset.shader, payload.pass, occlusionStyle);
        video->DrawIndexed(kxRange{subset.firstIndex, subset.indexCount},
                           kxRange{subset.firstVertex, subset.vertexCount}, gfx::TriangleList);
    }
}

void kxWorldObject::OnOcclusionRender(kxOcclusionRenderPayload* payload)
{
    if (!hidden)
    {
        DrawOcclusion(*payload);
    }
}

// ---- kxDynamicObject ----

kxDynamicObject::kxDynamicObject()
{
    collisionBox.owner = this;
}

kxDynamicObject::~kxDynamicObject()
{
    EraseFirstValue(ActiveDynamicObjects, this);
    if (body != nullptr)
    {
        // The body belongs to the physics world; it goes back to the pool rather than astray.
        ReturnBody();
    }
    // The chain's own extensions go with the object; shared ones (last in the chain) stay.
    for (kxObjectExtension* extension = extensions; extension != nullptr;)
    {
        // Read before the delete, because the extension may be gone afterwards.
        kxObjectExtension* next = extension->next;
        if (extension->chainable)
        {
            delete extension;
        }
        extension = next;
    }
}

Vec3 kxDynamicObject::GetPosition()
{
    return body != nullptr ? body->GetPosition() : position;
}

Quaternion kxDynamicObject::GetRotation()
{
    return body != nullptr ? body->GetRotation() : rotation;
}

// With a body, the move goes to the body alone and the stored position stays as the place a reset
// returns to. GetPosition makes the same choice, so callers read back what they set.
void kxDynamicObject::SetPosition(const Vec3& newPosition)
{
    if (body != nullptr)
    {
        body->SetPosition(newPosition);
    }
    else
    {
        position = newPosition;
    }
}

void kxDynamicObject::SetRotation(const Quaternion& newRotation)
{
    if (body != nullptr)
    {
        body->SetRotation(newRotation);
    }
    else
    {
        rotation = newRotation;
    }
}

Box kxDynamicObject::ModelBox() const
{
    return model != nullptr ? model->box : Box{};
}

// Needs an up-to-date transform, so RebuildTransform comes first. A model box centred at (0, 50,
// 0) on an unrotated object at (100, 0, 0) puts the collision box at (100, 50, 0).
void kxDynamicObject::PlaceCollisionBox()
{
    const Vec3 centre = model != nullptr ? model->box.centre : Vec3{};
    collisionBox.SetPosition(centre.TransformCoord(transform));
    collisionBox.SetRotation(rotation);
}

void kxDynamicObject::OnOcclusionData(kxOcclusionDataPayload* payload)
{
    if (hidden)
    {
        return;
    }
    kxWorldObject::OnOcclusionData(payload);
    // Follows the base call, which would otherwise overwrite the factor with 1.0.
    if (bodyKind != kResting)
    {
        payload->rangeFactor = 0.3f;
    }
}

void kxDynamicObject::OnVisTest(kxVisTestPayload* payload)
{
    if (passThrough)
    {
        const kxVideo* video = gEngine->video.get();
        const bool hardware = video != nullptr && (video->deviceFlags & kVideoHardwareShaders) != 0;
        // Pass-through objects are dropped without hardware shaders or with shader detail at 0,
        // even when they are resting.
        if (!hardware || ShaderDetailOption.value == 0)
        {
            payload->visible = false;
            return;
        }
    }
    if (bodyKind == kResting)
    {
        kxWorldObject::OnVisTest(payload);
        return;
    }
    // Set first, so that every early return below reports the object as not visible.
    payload->visible = false;
    if (hidden || farHidden || payload->camera == nullptr)
    {
        return;
    }
    kxGame* game = GameState != nullptr ? GameState->gameMode : nullptr;
    // With no game mode or no player the on-foot rule does not apply and the object stays a
    // candidate.
    if (hiddenOnFoot && game != nullptr && game->player != nullptr && game->player->inCar == 0)
    {
        return;
    }
    Box box = worldBox;
    // Grows a copy to cover the lit ground, so the light is kept when its lamp is just out of
    // view. The top stays put while the bottom drops by 100: a box from y 100 to 120 has centre
    // 110 and half extent 10, which become 60 and 60, or y 0 to 120.
    if (groundLight)
    {
        box.halfExtents.x += kGroundLightSpread;
        box.halfExtents.z += kGroundLightSpread;
        box.halfExtents.y += kGroundLightDepth * 0.5f;
        box.centre.y -= kGroundLightDepth * 0.5f;
    }
    if (!payload->camera->frustum.IntersectsBox(box))
    {
        return;
    }
    FileSubsets();
    payload->visible = true;
    payload->draw = false;
    // Extensions are updated for the game's own camera, so a visibility test from another camera
    // does not update them a second time.
    if (payload->camera == GameCamera())
    {
        for (kxObjectExtension* extension = extensions; extension != nullptr; extension = extension->next)
        {
            extension->Update();
        }
    }
    if (bodyKind == kWater && model != nullptr)
    {
        kxWaterEffect::MarkVisible();
        const std::int32_t style = WaterReflectionsAvailable() ? kReflectedWaterStyle : kPlainWaterStyle;
        for (kxModelSubset& subset : model->subsets)
        {
            if (subset.shader != nullptr)
            {
                subset.shader->SelectStyleIndex(style);
            }
        }
    }
}

void kxDynamicObject::OnOcclusionRender(kxOcclusionRenderPayload* payload)
{
    if (bodyKind == kResting)
    {
        kxWorldObject::OnOcclusionRender(payload);
        return;
    }
    if (hidden || model == nullptr || UnitBox == nullptr)
    {
        return;
    }
    // Moving objects hide what lies behind them as their box.
    Matrix4 matrix = Matrix4::Scaling(model->box.halfExtents * 2.0f);
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(rotation);
    // Scaling comes before turning, so the box is stretched along its own axes and not along the
    // world's.
    matrix = matrix.Multiply(turn);
    // The box centre is an offset in model space: it is turned with the object before the position
    // is added.
    matrix.SetTranslation(model->box.centre.TransformNormal(turn) + position);
    UnitBox->Render(matrix, payload->pass, 0);
}

void kxDynamicObject::OnCollisionCull(kxCollisionCullPayload* payload)
{
    payload->collide = hidden ? 0 : 1;
}

void kxDynamicObject::OnContact(kxContactPayload* payload)
{
    payload->friction = 0.0f;
    payload->friction2 = 0.0f;
    // Other contacts keep the yield value they came with.
    if (passThrough && payload->other != nullptr &&
        (payload->other->GetCategoryBits() & kCharacterCategory) != 0)
    {
        payload->yield = 1;
    }
}

void kxDynamicObject::OnCollision(kxCollisionPayload* payload)
{
    kxCollisionGeom* other = payload->other;
    switch (bodyKind)
    {
    case kWater:
        if (other != nullptr && other->GetOwner() != nullptr)
        {
            SendWaterDamage(other->GetOwner());
        }
        break;
    case kPassable:
        // A zero timer also means "not in the active list". The tiny start value marks the object
        // at once, so more contacts before the next update do not add it again; OnGameReset sets
        // it back to zero.
        if (passiveTimer == 0.0f)
        {
            passiveTimer = 0.0001f;
            ActiveDynamicObjects.push_back(this);
        }
        payload->proceed = 0;
        break;
    case kPushable:
    case kPushableLoose:
        // An object that already holds a body is moving or waiting for its reset, so it is not
        // activated or listed twice.
        if (body == nullptr && other != nullptr &&
            (other->GetCategoryBits() & (kCharacterCategory | kPushingCategories)) != 0)
        {
            Activate();
        }
        break;
    default:
        break;
    }
}

// Turns a resting pushable into a moving one. The caller must have checked that no body is held,
// as the pointer is overwritten here.
void kxDynamicObject::Activate()
{
    kxPhysicsWorld* physics = Physics();
    if (physics == nullptr)
    {
        return;
    }
    for (kxObjectExtension* extension = extensions; extension != nullptr; extension = extension->next)
    {
        extension->Disable();
        extension->Trigger(position);
    }
    if (!DynamicBodyPool.empty())
    {
        body = DynamicBodyPool.back();
        DynamicBodyPool.pop_back();
        // ReturnBody leaves the velocities alone, so a pooled body could still carry its last
        // user's motion.
        body->SetLinearVelocity(Vec3{});
        body->SetAngularVelocity(Vec3{});
    }
    else
    {
        body = new kxOffsetRigidBody(physics);
    }
    const Box modelBox = ModelBox();
    // The body sits at the box's centre, where its mass is; the object's own point is the reference.
    body->offset = modelBox.centre;
    body->SetGeometry(&collisionBox);
    body->SetMass(kActivatedMass);
    body->SetRotation(rotation);
    body->SetPosition(position);
    // Half extents of (40, 60, 1) go in as (40, 60, 5).
    body->SetBoxInertia(Vec3{std::max(modelBox.halfExtents.x, kSmallestInertiaExtent),
                             std::max(modelBox.halfExtents.y, kSmallestInertiaExtent),
                             std::max(modelBox.halfExtents.z, kSmallestInertiaExtent)});
    body->Enable();
    restTimer = 0.0f;
    ActiveDynamicObjects.push_back(this);
    // The probe can reach a neighbour's OnCollision and so this method again, which is why the
    // counter is raised around it. At the limit the object still moves, but its neighbours wait
    // for a later contact.
    if (NestedActivations < kMaxNestedActivations && DynamicObjectSpace != nullptr)
    {
        // Set the neighbours we now push moving within this step.
        ++NestedActivations;
        collisionBox.flags |= kxCollisionGeom::kProbe;
        physics->CollidePair(&collisionBox, DynamicObjectSpace);
        collisionBox.flags &= ~kxCollisionGeom::kProbe;
        --NestedActivations;
    }
    if (GameWorld != nullptr && GameWorld->visManager != nullptr)
    {
        // Moving objects are entered for visibility tests one by one; OnGameReset takes them out
        // again.
        GameWorld->visManager->AddVisTestEntity(this);
    }
}

// Requires a body. The geometry is detached first because the collision box belongs to this
// object, while the body goes on to another.
void kxDynamicObject::ReturnBody()
{
    body->SetGeometry(nullptr);
    body->Disable();
    GiveBack(DynamicBodyPool, body);
    body = nullptr;
}

// Puts the object back at its stored placement. It does not touch the active list: UpdateActive
// reports the end by returning false.
void kxDynamicObject::OnGameReset()
{
    if (body != nullptr)
    {
        ReturnBody();
    }
    // Must precede PlaceCollisionBox, which reads the rebuilt transform.
    RebuildTransform();
    PlaceCollisionBox();
    if (GameWorld != nullptr && GameWorld->visManager != nullptr)
    {
        GameWorld->visManager->RemoveVisTestEntity(this);
    }
    farHidden = false;
    passiveTimer = 0.0f;
}

// Returns true while the object should stay active and false once it has been reset.
bool kxDynamicObject::UpdateActive(float dt)
{
    if (bodyKind == kPassable)
    {
        passiveTimer += dt;
        return true;
    }
    if (body != nullptr && body->IsEnabled())
    {
        // Only the transform and box follow the body; writing the position here would lose the
        // place to return to.
        transform.SetRotationTranslation(body->GetRotation(), body->GetPosition());
        if (model != nullptr)
        {
            worldBox = TransformBox(model->box, transform);
        }
        kxPhysicsWorld* physics = Physics();
        // A non-null physics world implies that GameWorld is set, so its geometry can be read
        // without another test.
        if (bodyKind != kPushableLoose && physics != nullptr && GameWorld->geometry != nullptr)
        {
            physics->CollidePair(&collisionBox, GameWorld->geometry);
        }
        if (body->GetLinearVelocity().LengthSquared() < kRestSpeedSquared)
        {
            restTimer += dt;
            // The slow spell must be unbroken, as any faster step clears the timer. With steps of
            // 0.25 the timer reaches 0.75 on the third, which is not yet enough, and the body is
            // disabled on the fourth.
            if (restTimer > kRestTime)
            {
                body->Disable();
                restTimer = 0.0f;
            }
        }
        else
        {
            restTimer = 0.0f;
        }
    }
    const kxCamera* camera = GameCamera();
    if (camera == nullptr || model == nullptr)
    {
        return true;
    }
    // The margin of a quarter keeps objects from vanishing right at the view distance: 400 gives a
    // range of 500, compared as 250000.
    const float range = 1.25f * ViewDistance(*camera, model->sizeClass);
    const float range2 = range * range;
    const Vec3& eye = camera->Position();
    // Tests where the object is now. Once set, farHidden stays until the reset, even if the camera
    // comes closer.
    if (!hidden && (worldBox.centre - eye).LengthSquared() > range2)
    {
        farHidden = true;
        if (body != nullptr)
        {
            body->Disable();
        }
    }
    // Tests the stored place, not the current one. Waiting until that is out of range too keeps
    // the object from popping back into view.
    if (farHidden && (position - eye).LengthSquared() > range2)
    {
        OnGameReset();
        return false;
    }
    return true;
}

void kxDynamicObject::AddExtension(kxObjectExtension* extension)
{
    if (extension == nullptr)
    {
        return;
    }
    if (extensions == nullptr)
    {
        extensions = extension;
        return;
    }
    // A chainable head may still have a shared extension at its end; LinkExtension handles that
    // case.
    if (extensions->chainable)
    {
        LinkExtension(extensions, extension);
        return;
    }
    if (extension->chainable)
    {
        // A shared head is the whole chain, since nothing may follow it, so the newcomer goes in
        // front. The head is replaced only if the link succeeded.
        kxObjectExtension* head = extension;
        if (LinkExtension(head, extensions))
        {
            extensions = head;
        }
        return;
    }
    LogTrace(gLog, "Extension loop not possible!!");
}
