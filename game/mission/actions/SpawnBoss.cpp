/*
 * Builds a boss when triggered and repeats the same step on the peers of a network game. On a
 * trigger the node reserves a handle, sends it out if this machine is the server, and then calls
 * SpawnAs. A peer reaches SpawnAs through OnSpawnBoss, after checks on the size and the handle.
 * SpawnAs records the handle in bossId when it has made a boss, and that is what the node answers
 * when asked for its targets.
 */
#include "game/mission/actions/SpawnBoss.h"

#include <cstring>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/net/NetNode.h"
#include "engine/render/Video.h"
#include "game/mission/core/MissionGame.h"
#include "game/vehicles/bosses/ChopperBoss.h"
#include "game/vehicles/cartypes/CarType.h"

const kxTypeName kxSpawnBossMessage("kxSpawnBossMessage");

bool kxSpawnBoss::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                     std::int32_t sender)
{
    // The size of 8 matches the two int32 values that OnTrigger sends. What this table does not
    // admit is put to the base class.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxSpawnBossMessage, kxPeerFrom::Host, 8, 8},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender) ||
           kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

void kxSpawnBoss::SpawnAs(std::int32_t handle)
{
    if (owner == nullptr)
    {
        return;
    }
    if (kind == u"Tank")
    {
        const std::int32_t type = FindCarType(u"T32", true);
        // The index is checked against the list before use, so an unknown type gives the tank a
        // null car type instead of a read outside the list.
        kxCarType* carType = type >= 0 && type < static_cast<std::int32_t>(CarTypes.size())
                                 ? CarTypes[static_cast<std::size_t>(type)].get()
                                 : nullptr;
        owner->AddWithId(new kxTank(carType), handle);
        bossId = handle;
    }
    else if (kind == u"Chopper")
    {
        auto* chopper = new kxChopperBoss();
        if (!chopper->Spawn(position, rotation, targetSources, handle))
        {
            // A chopper that failed to spawn still belongs to this function and is freed here. The
            // early return leaves bossId naming the previous boss, or 0.
            delete chopper;
            return;
        }
        bossId = handle;
    }
}

void kxSpawnBoss::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0 || owner == nullptr || !kxNestedDelivery::MayCreate(*this))
    {
        return;
    }
    // The handle is chosen before the boss exists, so that it can be announced first. If it is 57,
    // the peers receive {subject, 57} and this machine then calls SpawnAs(57).
    const std::int32_t handle = owner->FreeId();
    if (kxServerNode* server = MissionGame != nullptr ? MissionGame->ServerNode() : nullptr)
    {
        // The peers make their boss before this one exists: its first messages must find it there.
        const std::int32_t message[2] = {*subject, handle};
        KX_RECORD_ID_NAME(kxSpawnBossMessage);
        server->Send(id, kxSpawnBossMessage.Id(), message, static_cast<std::int32_t>(sizeof message), 0);
    }
    SpawnAs(handle);
    // Fired after SpawnAs, so that a linked node asking for the target already gets the new boss.
    // The links fire even when no boss was made.
    FireOwnLinks(false);
}

void kxSpawnBoss::OnSpawnBoss(void* payload, std::int32_t size, std::int32_t /*sender*/)
{
    std::int32_t message[2] = {};
    // Checked before the copy, which would otherwise read past a short payload.
    if (payload == nullptr || size < static_cast<std::int32_t>(sizeof message))
    {
        LogWarning(gLog, "kxSpawnBoss: node %d: a spawn-boss message of %d bytes dropped", id, size);
        return;
    }
    std::memcpy(message, payload, sizeof message);
    const std::int32_t handle = message[1];
    // A handle in use (or none) would register a second entity under it.
    if (owner == nullptr || handle <= 0 || owner->FindEntity(handle) != nullptr)
    {
        LogWarning(gLog, "kxSpawnBoss: node %d: boss handle %d is taken; the message is dropped", id, handle);
        return;
    }
    // A peer makes the boss but fires no links from here.
    SpawnAs(handle);
}

void kxSpawnBoss::GetTargets(kxTriggerTargets* targets)
{
    // Before the first boss this adds a 0, so the list is not empty but names no entity.
    targets->push_back(bossId);
}

void kxSpawnBoss::DrawMarker(const kxTriggerRenderPayload* /*payload*/)
{
    if (gVideo != nullptr)
    {
        gVideo->DrawLine(position, position + Vec3{0.0f, 10.0f, 0.0f}, Colour{1.0f, 1.0f, 1.0f, 1.0f});
    }
}

void kxSpawnBoss::Save(kxDumpWriter* writer)
{
    writer->WriteString(kind);
    for (const float value :
         {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w})
    {
        writer->WriteFloat(value);
    }
    writer->WriteObject(spare);
    // The count goes ahead of the references, so that the reader knows where the list ends and the
    // base fields begin.
    writer->WriteInt32(static_cast<std::int32_t>(targetSources.size()));
    for (const std::int32_t source : targetSources)
    {
        writer->WriteObject(source);
    }
    kxTrigger::Save(writer);
}

void kxSpawnBoss::Load(kxDumpReader* reader)
{
    reader->ReadString(kind);
    for (float* value :
         {&position.x, &position.y, &position.z, &rotation.x, &rotation.y, &rotation.z, &rotation.w})
    {
        *value = reader->ReadFloat();
    }
    reader->ReadObject(spare);
    ReadReferenceList(*reader, kSourceListVersion, targetSources);
    kxTrigger::Load(reader);
}
