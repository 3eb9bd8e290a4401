/*
 * Grants a checkpoint to cars and detects when one reaches it. A trigger lists the subject's cars
 * in activeCars and sends each a kxAddCheckpoint; OnUpdate then compares their distance with
 * passRadius, and a passing removes the entry, informs the car, fires the links and chimes for the
 * local player. In a network game the host decides: TellPeers repeats grants and passings to the
 * clients, whose nodes follow through OnAddCheckpoint and OnDelCheckpoint and skip the distance
 * test.
 */
#include "game/mission/race/Checkpoint.h"

#include <algorithm>

#include "engine/audio/Audio.h"
#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/net/NetNode.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/common/VolumeGroups.h"
#include "game/mission/core/MissionGame.h"
#include "game/vehicles/car/CarGame.h"

namespace
{

constexpr std::int32_t kCheckpointMiniMapPass = 30;
constexpr std::int32_t kCheckpointOverlayPass = 31;
constexpr std::int32_t kPassedText = 60050;

Matrix4 Placement(const Vec3& position, const Quaternion& rotation)
{
    Matrix4 placement = IdentityMatrix;
    placement.SetRotationTranslation(rotation, position);
    return placement;
}

} // namespace

// Opacity for a value that runs down from 1 to 0, so the text fades in quickly and out slowly:
// 0.95 gives 0.5, 0.9 to 0.75 gives 1, and 0.375 gives 0.5 again.
float AnnouncementAlpha(float t)
{
    if (t > 0.9f)
    {
        return std::clamp(1.0f - (t - 0.9f) * 10.0f, 0.0f, 1.0f);
    }
    if (t < 0.75f)
    {
        return std::clamp(t * 1.3333334f, 0.0f, 1.0f);
    }
    return 1.0f;
}

// Without an engine the key itself is shown in a placeholder; with one, a key that has no text
// gives an empty string.
std::u16string RaceText(std::int32_t key)
{
    if (gEngine == nullptr)
    {
        return FormatWide("Undefined key ^1%d^7", key);
    }
    const std::u16string* text = gEngine->language.GetText(key);
    return text != nullptr ? *text : std::u16string{};
}

void PlayRaceSound(const std::u16string& name)
{
    if (gEngine != nullptr && gEngine->audio != nullptr)
    {
        gEngine->audio->PlaySound(name, WorldSoundGroup.GetEffectiveGain(), nullptr);
    }
}

std::int32_t LocalRaceCar()
{
    return CarGame != nullptr ? CarGame->LocalPlayerCar() : 0;
}

// A client is recognised by being in a network game without having a server node.
bool IsRaceClient()
{
    return MissionGame != nullptr && MissionGame->IsNetworkGame() && MissionGame->ServerNode() == nullptr;
}

bool kxCheckpoint::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                      std::int32_t sender)
{
    // Both messages carry one 32-bit car handle, the four bytes TellPeers sends. Whatever is not
    // admitted here is left to the base class's rule.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxTriggerAddCheckpoint, kxPeerFrom::Host, 4, 4},
        {&kxTriggerDelCheckpoint, kxPeerFrom::Host, 4, 4},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender) ||
           kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

kxCheckpoint::~kxCheckpoint()
{
    delete model;
    delete hudTexture;
}

// The car is set only while a passing is being handled, so links fired from OnUpdate can ask this
// node who passed; at other times nothing is added.
void kxCheckpoint::GetTargets(kxTriggerTargets* targets)
{
    if (passingCar != 0)
    {
        targets->push_back(passingCar);
    }
}

void kxCheckpoint::GetPlacement(kxOrientationPayload* payload)
{
    payload->position = position;
    payload->rotation = rotation;
}

void kxCheckpoint::MakeVisuals()
{
    // An existing model means the work is done, so callers may repeat the call. Without video
    // nothing is made and passRadius keeps its value.
    if (model != nullptr || gEngine == nullptr || gEngine->video == nullptr)
    {
        return;
    }
    // The model factory looks in "Models" itself, so a script may name the file with or without the folder.
    model = new kxMeshInstance(modelName, u"");
    model->SetParent(GameParameters);
    hudTexture = gEngine->video->GetTexture(hudName);
    // The pass distance follows the model's size: half extents of 3, 4 and 0 have length 5, giving
    // a radius of 10.
    passRadius = 2.0f * model->box.halfExtents.Length();
}

// Does nothing on a machine without a server node, so callers need not check whether they are
// hosting.
void kxCheckpoint::TellPeers(const kxTypeName& message, std::int32_t car) const
{
    if (kxServerNode* server = MissionGame != nullptr ? MissionGame->ServerNode() : nullptr)
    {
        server->Send(id, static_cast<std::int32_t>(message.Id()), &car,
                     static_cast<std::int32_t>(sizeof(car)), 0);
    }
}

void kxCheckpoint::Activate(std::int32_t car)
{
    // Duplicates are not filtered: a car granted twice has two entries, and a passing in OnUpdate
    // uses up one of them.
    activeCars.push_back(car);
    kxAddCheckpointPayload grant;
    grant.checkpointId = id;
    grant.timeBonus = timeBonus;
    SendToEntity(kxAddCheckpoint, owner, car, grant, 0);
}

void kxCheckpoint::Chime(std::int32_t car)
{
    // While chimeArmed is 0 the call stays silent and only arms the next one. The test against 0
    // matters because LocalRaceCar returns 0 when there is no car game, which would otherwise
    // match an empty handle.
    if (chimeArmed != 0 && car != 0 && car == LocalRaceCar())
    {
        flashTime = 1.0f;
        PlayRaceSound(soundName);
    }
    else
    {
        chimeArmed = 1;
    }
}

void kxCheckpoint::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    // Comes before the cars are listed because it also sets the radius OnUpdate tests them
    // against.
    MakeVisuals();
    kxTriggerTargets cars;
    SendGetTriggerTarget(owner, *subject, cars);
    for (const std::int32_t car : cars)
    {
        TellPeers(kxTriggerAddCheckpoint, car);
        Activate(car);
    }
}

void kxCheckpoint::OnAddCheckpoint(const std::int32_t* car)
{
    Activate(*car);
    MakeVisuals();
}

// Withdraws the checkpoint from the subject's cars without counting it as passed: no links fire
// and nothing chimes. The cars are told even if they were not listed.
void kxCheckpoint::OnAlternateTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    kxTriggerTargets cars;
    SendGetTriggerTarget(owner, *subject, cars);
    for (const std::int32_t car : cars)
    {
        kxEntityIdPayload self{id};
        SendDelCheckpoint(owner, car, self, 0);
        const auto found = std::find(activeCars.begin(), activeCars.end(), car);
        if (found != activeCars.end())
        {
            activeCars.erase(found);
        }
    }
}

void kxCheckpoint::OnDelCheckpoint(const std::int32_t* car)
{
    const std::int32_t passed = *car;
    // Runs until no entry of the car is left, sending kxDelCheckpoint and calling Chime once for
    // each entry removed.
    while (true)
    {
        const auto found = std::find(activeCars.begin(), activeCars.end(), passed);
        if (found == activeCars.end())
        {
            break;
        }
        activeCars.erase(found);
        passingCar = passed;
        kxEntityIdPayload self{id};
        SendDelCheckpoint(owner, passed, self, 0);
        Chime(passed);
    }
    passingCar = 0;
}

void kxCheckpoint::OnUpdate(const float* dt)
{
    if (flashTime > 0.0f)
    {
        // A flash of 1 lasts three seconds. It is counted down before the early return so that it
        // still fades once no car is listed.
        flashTime -= *dt * 0.33333334f;
    }
    if (activeCars.empty() || IsRaceClient())
    {
        return;
    }
    const float radius = passRadius;
    for (std::size_t i = 0; i < activeCars.size(); ++i)
    {
        const std::int32_t car = activeCars[i];
        kxOrientationPayload placement;
        // A car that gives no placement is passed over but stays listed. Squared lengths are
        // compared, so a radius of 10 admits up to 100.
        if (SendOrientation(owner, car, placement, 0) == 0 ||
            (placement.position - position).LengthSquared() > radius * radius)
        {
            continue;
        }
        // Links may destroy this node: deletions wait until the pass is told in full.
        kxEntityManager* manager = owner;
        if (manager != nullptr)
        {
            manager->BeginDispatch();
        }
        // Set before the links fire so that GetTargets can name the car to them, and cleared once
        // everyone has been told.
        passingCar = car;
        activeCars.erase(activeCars.begin() + static_cast<std::ptrdiff_t>(i));
        kxEntityIdPayload self{id};
        SendDelCheckpoint(owner, car, self, 0);
        FireAlternateLinkList(alternateLinks, false);
        FireOwnLinks(false);
        Chime(car);
        TellPeers(kxTriggerDelCheckpoint, car);
        passingCar = 0;
        if (manager != nullptr)
        {
            manager->EndDispatch();
        }
        // Ends the update after one passing: the erase has shifted the list, and the deletions
        // held back may include this node. Other cars in range are handled by later updates.
        return;
    }
}

void kxCheckpoint::OnRender(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    // Drawn ahead of the activeCars test, since the passing that starts the flash may have emptied
    // the list.
    if (payload->passIndex == kCheckpointOverlayPass && flashTime > 0.0f && overlay != nullptr)
    {
        if (kxFont* font = MissionGame != nullptr ? MissionGame->HudFont(45) : nullptr)
        {
            const std::u16string text = RaceText(kPassedText);
            const Colour colour{1.0f, 1.0f, 1.0f, AnnouncementAlpha(flashTime)};
            overlay->DrawStringAnchored(text, font,
                                        Vec2{-0.5f * font->MeasureString(text), -font->GetHeight() - 120.0f},
                                        kAnchorCentre, colour, kxSpriteRenderer::AlphaShader(), true);
        }
    }
    if (activeCars.empty())
    {
        return;
    }
    const std::int32_t local = LocalRaceCar();
    // The marker is shown while the local car still has this checkpoint to pass, or for any listed
    // car when alwaysVisible is set.
    if (alwaysVisible == 0 && std::find(activeCars.begin(), activeCars.end(), local) == activeCars.end())
    {
        return;
    }
    if (model != nullptr)
    {
        model->Render(Placement(position, rotation), payload->passIndex, payload->styleKey);
    }
    if (payload->passIndex == kCheckpointMiniMapPass && hudTexture != nullptr && overlay != nullptr &&
        MissionGame != nullptr)
    {
        overlay->DrawImageAnchored(hudTexture, hudTexture->GetFullRect(), kAnchorCentre,
                                   MissionGame->WorldToRadar(position), kAnchorTopLeft,
                                   Colour{1.0f, 1.0f, 1.0f, 1.0f}, kxSpriteRenderer::AlphaShader());
    }
}

void kxCheckpoint::DrawPreview(const kxTriggerRenderPayload* payload)
{
    // A preview may be drawn before any trigger has made the model.
    MakeVisuals();
    if (model != nullptr)
    {
        model->Render(Placement(position, rotation), payload->layer, 0);
    }
}

void kxCheckpoint::Save(kxDumpWriter* writer)
{
    // Load reads the fields in this same order, so a change here needs its counterpart there. The
    // listed cars and the flash are not written.
    for (const float v : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w})
    {
        writer->WriteFloat(v);
    }
    writer->WriteString(modelName);
    writer->WriteString(soundName);
    writer->WriteString(hudName);
    writer->WriteByte(alwaysVisible);
    writer->WriteByte(hidden);
    writer->WriteByte(silent);
    writer->WriteFloat(timeBonus);
    writer->WriteObjectList(alternateLinks);
    kxTrigger::Save(writer);
}

void kxCheckpoint::Load(kxDumpReader* reader)
{
    for (float* v :
         {&position.x, &position.y, &position.z, &rotation.x, &rotation.y, &rotation.z, &rotation.w})
    {
        *v = reader->ReadFloat();
    }
    reader->ReadString(modelName);
    reader->ReadString(soundName);
    reader->ReadString(hudName);
    alwaysVisible = reader->ReadByte();
    hidden = reader->ReadByte();
    silent = reader->ReadByte();
    // Data older than kTimeVersion lacks these two fields; reading them anyway would shift
    // everything after them, so they keep their present values.
    if (reader->version >= kTimeVersion)
    {
        timeBonus = reader->ReadFloat();
        reader->ReadObjectList(alternateLinks);
    }
    kxTrigger::Load(reader);
}
