/*
 * Serves passengers as their destination: they register when they enter the scene, and the answer
 * carries the links to fire on delivery or failure. A fare comes here first and goes on to the car
 * multiplied by the fare scale. OnTrigger supplies the model and icon. In each frame OnVisTest
 * asks the registered passengers whether the place is to be shown, and OnRender draws from the
 * flag it leaves, so the visibility test has to run before the drawing.
 */
#include "game/taxi/Dropoff.h"

#include <algorithm>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/race/Checkpoint.h"
#include "game/vehicles/cartypes/EntityCamera.h"

namespace
{

// The icon is drawn in this pass alone; the model is drawn in whichever pass asks for it.
constexpr std::int32_t kHudPass = 30;

Matrix4 Placement(const Quaternion& rotation, const Vec3& position)
{
    Matrix4 m = IdentityMatrix;
    m.SetRotationTranslation(rotation, position);
    return m;
}

} // namespace

kxDropoff::kxDropoff() = default;
// The icon is held by a raw pointer that this node owns, and deleting null does nothing when no
// trigger ever fetched it.
kxDropoff::~kxDropoff()
{
    delete hudTexture;
}

void kxDropoff::OnGetName(kxGetNamePayload* payload)
{
    payload->name = RaceText(nameId);
}

// A fare of 120 with a scale of 1.5 reaches the car as 180. If the car is gone the money is
// dropped.
void kxDropoff::OnGiveCash(const kxGiveCashPayload* payload)
{
    if (kxEntityManager::FindEntity(owner, payload->carId) == nullptr)
    {
        return;
    }
    kxGiveCashPayload scaled;
    scaled.amount = payload->amount * fareScale;
    scaled.carId = payload->carId;
    SendToEntity(kxGiveCash, owner, payload->carId, scaled, 0);
}

// The links travel back inside the sender's own payload, which the passenger reads as soon as the
// send returns.
void kxDropoff::OnAddPassenger(kxAddPassengerPayload* payload)
{
    passengers.push_back(payload->passengerId);
    payload->deliveryLinks = links;
    payload->failureLinks = failureLinks;
}

// Removes one entry per message, so a passenger held twice stays once; an unknown one changes
// nothing.
void kxDropoff::OnDelPassenger(const kxDelPassengerPayload* payload)
{
    const auto found = std::find(passengers.begin(), passengers.end(), payload->passengerId);
    if (found != passengers.end())
    {
        passengers.erase(found);
    }
}

// A riding passenger measures its arrival against this position.
void kxDropoff::OnOrientation(kxOrientationPayload* payload)
{
    payload->position = position;
    payload->rotation = orientation;
}

void kxDropoff::GetTargets(kxTriggerTargets* targets)
{
    targets->push_back(id);
}

void kxDropoff::LoadModel()
{
    if (model != nullptr || gEngine == nullptr || gEngine->video == nullptr)
    {
        return;
    }
    // The name is read from mission data, so it is checked before any file is opened.
    if (!kxFileSystem::IsInsideGameFolder(meshName))
    {
        const kxLogSourceScope source(MissionFileSource());
        LogWarning(gLog, "kxDropoff %d: model \"%s\" lies outside the game folder; not loaded", id, meshName.c_str());
        return;
    }
    model = std::make_unique<kxMeshInstance>(meshName, u"");
    model->SetParent(GameParameters);
}

void kxDropoff::OnTrigger(const std::int32_t* subject)
{
    // Shown from its first trigger on, disabled or not; its links are the passengers' to fire.
    RelayTrigger(id, *subject);
    LoadModel();
    // Also when the editor's marker loaded the model first: the icon comes with the trigger alone.
    if (hudTexture == nullptr && gEngine != nullptr && gEngine->video != nullptr)
    {
        hudTexture = gEngine->video->GetTexture(hudName);
    }
}

// The first passenger that answers 1 decides and ends the loop. If none does, the payload keeps
// the value it came with.
void kxDropoff::OnVisTest(kxVisTestPayload* payload)
{
    // Walks a copy, so a handler that adds or removes passengers during the send cannot invalidate
    // the loop.
    for (const std::int32_t passenger : std::vector<std::int32_t>(passengers))
    {
        kxPassengerDataPayload asked;
        SendToEntity(kxPassengerData, owner, passenger, asked, 0);
        if (asked.answer != 1)
        {
            continue;
        }
        bool seen = false;
        if (model != nullptr && payload->camera != nullptr)
        {
            // Tests the sphere around the model's box: half extents of 3, 4 and 12 give a radius
            // of 13.
            const Vec3 centre = model->box.centre.TransformCoord(Placement(orientation, position));
            seen = payload->camera->frustum.IntersectsSphere(centre, model->box.halfExtents.Length());
        }
        const auto* view = dynamic_cast<const kxEntityCamera*>(payload->camera);
        if (view != nullptr && view->mainView)
        {
            // The main view asks for rendering even when the model is out of sight, because the
            // radar icon must still be drawn; the flag then holds back the model alone.
            visible = seen;
            payload->visible = true;
        }
        else
        {
            payload->visible = payload->visible || seen;
        }
        return;
    }
}

void kxDropoff::OnRender(const kxRenderPayload* payload)
{
    if (model != nullptr && visible)
    {
        model->Render(Placement(orientation, position), payload->passIndex, payload->styleKey);
    }
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    if (MissionGame == nullptr || !MissionGame->HudVisible() || payload->passIndex != kHudPass ||
        hudTexture == nullptr || overlay == nullptr)
    {
        return;
    }
    // The icon is placed in 800 by 600 coordinates; the reset below keeps that scale from reaching
    // later drawing.
    overlay->SetVirtualResolution(800, 600);
    overlay->DrawImageAnchored(hudTexture, hudTexture->GetFullRect(), kAnchorCentre,
                               MissionGame->WorldToRadar(position), kAnchorTopLeft, Colour{1.0f, 1.0f, 1.0f, 1.0f},
                               kxSpriteRenderer::AlphaShader());
    overlay->ResetVirtualResolution();
}

// Draws the marker whether or not a passenger asks for it, loading the model if no trigger has
// done so.
void kxDropoff::OnTriggerRender(const kxTriggerRenderPayload* payload)
{
    LoadModel();
    if (model != nullptr)
    {
        model->Render(Placement(orientation, position), payload->layer, 0);
    }
}

// The order of the fields is the file format and must match Load. The icon's name and the
// passenger list are not stored.
void kxDropoff::Save(kxDumpWriter* writer)
{
    writer->WriteVec3(position);
    writer->WriteQuaternion(orientation);
    writer->WriteInt32(nameId);
    writer->WriteString(meshName);
    writer->WriteFloat(fareScale);
    // A failure link whose node is gone is stored as a null reference; only the base's links drop theirs.
    writer->WriteObjectList(failureLinks);
    kxTrigger::Save(writer);
}

void kxDropoff::Load(kxDumpReader* reader)
{
    position = reader->ReadVec3();
    orientation = reader->ReadQuaternion();
    nameId = reader->ReadInt32();
    reader->ReadString(meshName);
    fareScale = reader->ReadFloat();
    reader->ReadObjectList(failureLinks);
    kxTrigger::Load(reader);
}
