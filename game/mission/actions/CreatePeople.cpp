/*
 * Builds characters and pedestrians when triggered and keeps handles rather than pointers, because
 * an entity may be gone by the time the node needs it again. A character is made directly in its
 * OnTrigger. A pedestrian takes a longer path: OnTrigger picks a handle and sends the node its own
 * message, OnCreatePedMessage checks it and BuildPed does the work, so host and clients share one
 * build path. Only the subject and handle travel; type, placement and health come from each
 * machine's own copy of the node.
 */
#include "game/mission/actions/CreatePeople.h"

#include <algorithm>
#include <cstring>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/net/NetNode.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"
#include "game/common/GameEntities.h"
#include "game/mission/core/MissionGame.h"
#include "game/vehicles/people/Character.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/people/ScriptPed.h"

const kxTypeName kxCreatePedMessage("kxCreatePedMessage");

void kxCreateCharacter::Save(kxDumpWriter* writer)
{
    writer->WriteString(name);
    writer->WriteInt32(weaponType);
    writer->WriteFloat(health);
    writer->WriteFloat(maxHealth);
    writer->WriteVec3(position);
    writer->WriteQuaternion(rotation);
    writer->WriteByte(spawn);
    kxTrigger::Save(writer);
}

void kxCreateCharacter::Load(kxDumpReader* reader)
{
    reader->ReadString(name);
    weaponType = reader->ReadInt32();
    health = reader->ReadFloat();
    maxHealth = reader->ReadFloat();
    position = reader->ReadVec3();
    rotation = reader->ReadQuaternion();
    spawn = reader->version >= kSpawnVersion ? reader->ReadByte() : 0;
    kxTrigger::Load(reader);
}

void kxCreateCharacter::OnTrigger(const std::int32_t*)
{
    // Creates even when disabled: a driver node may be waiting for the body.
    if (owner == nullptr || !kxNestedDelivery::MayCreate(*this))
    {
        return;
    }
    // A name of "Guard" gives the folder Player\Guard. Health is set before Add, so the body is
    // registered with its final values.
    auto* character = new kxCharacter(u"Player\\" + name);
    character->health = health;
    character->maxHealth = maxHealth;
    owner->Add(character);
    if (spawn != 0)
    {
        character->Place(position, rotation, 1);
    }
    // The id is recorded before the links fire, so a driver node on those links can already find
    // the character through GetTargets.
    createdCharacters.push_back(character->id);
    FireOwnLinks(false);
}

void kxCreateCharacter::GetTargets(kxTriggerTargets* targets)
{
    AnswerCreated(owner, createdCharacters, *targets);
}

void kxCreateCharacter::OnDestroy()
{
    // A character may have been deleted during the mission, so each handle is looked up again and
    // skipped when it finds nothing.
    for (const std::int32_t handle : createdCharacters)
    {
        if (kxMessageHandler* character = kxEntityManager::FindEntity(owner, handle))
        {
            character->Delete();
        }
    }
    createdCharacters.clear();
    Destroy(nullptr);
}

bool kxCreatePed::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                     std::int32_t sender)
{
    // The 8s match the message's two int32 values. The base rule is asked only when this table
    // does not admit a message, so the table can only widen what the node accepts.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxCreatePedMessage, kxPeerFrom::Host, 8, 8},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender) ||
           kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

// Defined here because the header only forward-declares kxAnimation, and a unique_ptr cannot
// destroy an incomplete type.
kxCreatePed::kxCreatePed() = default;
kxCreatePed::~kxCreatePed() = default;

void kxCreatePed::Save(kxDumpWriter* writer)
{
    writer->WriteString(pedType);
    writer->WriteInt32(skin);
    writer->WriteVec3(position);
    writer->WriteQuaternion(rotation);
    writer->WriteInt32(mode);
    writer->WriteString(animation);
    writer->WriteFloat(health);
    writer->WriteFloat(maxHealth);
    writer->WriteObject(targetNode);
    writer->WriteFloat(targetPriority);
    kxTrigger::Save(writer);
}

// Fields missing from older data are set to fixed values instead of keeping what the node held.
// Version 20 data, for example, has a priority but no skin, so skin becomes 0.
void kxCreatePed::Load(kxDumpReader* reader)
{
    reader->ReadString(pedType);
    skin = reader->version >= kSkinVersion ? reader->ReadInt32() : 0;
    position = reader->ReadVec3();
    rotation = reader->ReadQuaternion();
    mode = reader->ReadInt32();
    reader->ReadString(animation);
    health = reader->ReadFloat();
    maxHealth = reader->ReadFloat();
    targetNode = 0;
    reader->ReadObject(targetNode);
    targetPriority = reader->version >= kPriorityVersion ? reader->ReadFloat() : 0.35f;
    kxTrigger::Load(reader);
}

void kxCreatePed::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0 || owner == nullptr || !kxNestedDelivery::MayCreate(*this))
    {
        return;
    }
    // The handle is chosen before anything is built, so every machine can use the same one. With
    // subject 7 and free handle 120 the message is {7, 120}.
    std::int32_t message[2] = {*subject, owner->FreeId()};
    KX_RECORD_ID_NAME(kxCreatePedMessage);
    // This delivery builds the local pedestrian through OnCreatePedMessage. It comes before
    // FireOwnLinks, so linked nodes can already ask for the result.
    kxSend(this, kxCreatePedMessage, message);
    if (kxServerNode* server = MissionGame != nullptr ? MissionGame->ServerNode() : nullptr)
    {
        // Addressed to this node's own id, so a peer's copy of the node must be registered under
        // the same id.
        server->Send(id, kxCreatePedMessage.Id(), message, static_cast<std::int32_t>(sizeof message), 0);
    }
    FireOwnLinks(false);
}

void kxCreatePed::OnCreatePedMessage(void* payload, std::int32_t size, std::int32_t)
{
    std::int32_t message[2] = {};
    if (payload == nullptr || size < static_cast<std::int32_t>(sizeof message))
    {
        LogWarning(gLog, "kxCreatePed: node %d: a create-pedestrian message of %d bytes dropped", id, size);
        return;
    }
    // Copying avoids reading int32 values through a pointer that may not be aligned for them.
    // Bytes beyond the first 8 are ignored.
    std::memcpy(message, payload, sizeof message);
    const std::int32_t handle = message[1];
    // A handle in use (or none) would register a second entity under it, or take the node's own place.
    if (owner == nullptr || handle <= 0 || owner->FindEntity(handle) != nullptr)
    {
        LogWarning(gLog, "kxCreatePed: node %d: pedestrian handle %d is taken; the message is dropped", id, handle);
        return;
    }
    BuildPed(handle);
}

void kxCreatePed::BuildPed(std::int32_t handle)
{
    if (GameEntities == nullptr)
    {
        return;
    }
    kxPedType* type = FindPedType(pedType);
    if (type == nullptr)
    {
        const kxLogSourceScope source(MissionFileSource());
        LogWarning(gLog, "kxCreatePed: node %d finds no pedestrian type", id);
        return;
    }
    // Loaded by the first pedestrian that needs it and shared by later ones. If it is still null,
    // after a failed load or a release in GetTargets, the next build tries again.
    if (specialAnimation == nullptr && !animation.empty())
    {
        specialAnimation = LoadPedAnimation(*type, animation);
    }
    auto* ped = new kxScriptPed(type, skin);
    if (specialAnimation != nullptr)
    {
        ped->skeleton->BindAnimation(specialAnimation.get());
    }
    // The target is resolved once, at build time. The last handle answered is used, and 0 means
    // none.
    kxTriggerTargets targets;
    if (targetNode != 0)
    {
        SendGetTriggerTarget(owner, targetNode, targets);
    }
    ped->Place(position, rotation, handle);
    ped->targetPriority = targetPriority;
    // The script carries a raw pointer to the animation the node owns, so the animation must stay
    // alive as long as a pedestrian may play it.
    kxPedScriptPayload script = MissionPedScript(1, mode, 1, specialAnimation.get(), health, maxHealth,
                                                 targets.empty() ? 0 : targets.back());
    kxSend(ped, kxPedScript, script);
    createdPeds.push_back(ped->id);
}

void kxCreatePed::GetTargets(kxTriggerTargets* targets)
{
    AnswerCreated(owner, createdPeds, *targets);
    // Tested after AnswerCreated, which is handed the list itself. Releasing the animation while
    // pedestrians remain would leave them with a dangling pointer.
    if (createdPeds.empty())
    {
        // The last pedestrian that played it has gone.
        specialAnimation.reset();
    }
}

void kxCreatePed::GetPlacement(kxTriggerOrientationPayload* payload)
{
    // This is the stored placement, not the position a living pedestrian has moved to.
    payload->position = position;
    payload->rotation = rotation;
}

void kxCreatePed::DrawPreview(const kxTriggerRenderPayload* payload)
{
    kxPedType* type = FindPedType(pedType);
    if (type == nullptr)
    {
        return;
    }
    // The preview is drawn from the type and the stored placement, so no pedestrian has to exist.
    Matrix4 world = IdentityMatrix;
    world.SetRotationTranslation(rotation, position);
    type->DrawPreview(world, payload->layer);
}

void kxCreatePed::OnDestroy()
{
    // Handles whose pedestrian has already gone are skipped. Without an owner nothing is deleted,
    // but the list is still cleared.
    for (const std::int32_t handle : createdPeds)
    {
        if (owner != nullptr && owner->FindEntity(handle) != nullptr)
        {
            owner->DeleteById(handle);
        }
    }
    createdPeds.clear();
    Destroy(nullptr);
}
