/*
 * Mission nodes that delete, hurt, watch or rescript entities when a trigger reaches them. A node
 * stores the ids of other nodes rather than entities: on a trigger it asks those nodes for their
 * current handles, resolves each handle and acts on the receiver. Where a node has no targets of
 * its own, it may fall back on the trigger's subject. The watching and rescripting nodes also
 * remember handles, so that nodes fired through their links can ask them who was affected. Load
 * reads fields in exactly the order Save writes them, own fields first and the base class last.
 */
#include "game/mission/actions/EntityActions.h"

#include <algorithm>
#include <memory>

#include "engine/core/EntityManager.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/ScriptPed.h"
#include "game/vehicles/drivers/Driver.h"

namespace
{

// The registered receiver behind a handle; null for 0, an unregistered handle or one without a receiver.
kxMessageHandler* Resolve(kxEntityManager* manager, std::int32_t handle)
{
    return handle != 0 && manager != nullptr ? manager->FindEntity(handle) : nullptr;
}

kxTriggerTargets TargetsOf(kxEntityManager* manager, std::int32_t node)
{
    kxTriggerTargets targets;
    SendGetTriggerTarget(manager, node, targets);
    return targets;
}

// Animations that modify nodes loaded: pedestrians may play them after the node is gone, so they last
// for the run.
std::vector<std::unique_ptr<kxAnimation>>& KeptAnimations()
{
    // Built on the first call and shared by every node. This list is the owner; a node's animation
    // member is a borrowed pointer into it.
    static std::vector<std::unique_ptr<kxAnimation>> kept;
    return kept;
}

} // namespace

void kxDestroyEntity::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    // The links name what to delete and are not fired afterwards. The loop walks a copy, so a
    // deletion that alters links cannot invalidate the iteration.
    for (const std::int32_t link : std::vector<std::int32_t>(links))
    {
        for (const std::int32_t handle : TargetsOf(owner, link))
        {
            // Resolved right before use, since deleting one entity may already have unregistered a
            // later handle in the list.
            if (kxMessageHandler* entity = Resolve(owner, handle))
            {
                entity->Delete();
            }
        }
    }
}

void kxDestroyAIDriver::Save(kxDumpWriter* writer)
{
    writer->WriteByte(keepCar);
    kxTrigger::Save(writer);
}

void kxDestroyAIDriver::Load(kxDumpReader* reader)
{
    keepCar = reader->ReadByte();
    kxTrigger::Load(reader);
}

void kxDestroyAIDriver::OnTrigger(const std::int32_t*)
{
    if (enabled == 0)
    {
        return;
    }
    for (const std::int32_t link : std::vector<std::int32_t>(links))
    {
        for (const std::int32_t handle : TargetsOf(owner, link))
        {
            // The cast yields null for an unresolved handle as well as for anything that is not a
            // car, so both are skipped below.
            auto* car = dynamic_cast<kxCar*>(Resolve(owner, handle));
            kxDriver* driver = car != nullptr ? car->GetDriver() : nullptr;
            if (driver == nullptr)
            {
                continue;
            }
            if (keepCar != 0)
            {
                // Detach before deleting: once Delete runs, the driver must no longer hold the car
                // that is meant to stay.
                driver->SetCar(nullptr);
            }
            driver->Delete();
        }
    }
}

void kxHurtEntity::Save(kxDumpWriter* writer)
{
    writer->WriteObjectList(targetNodes);
    writer->WriteObject(attackerNode);
    writer->WriteInt32(damageKind);
    writer->WriteFloat(amount);
    kxTrigger::Save(writer);
}

void kxHurtEntity::Load(kxDumpReader* reader)
{
    reader->ReadObjectList(targetNodes);
    // Cleared first, so that a read which leaves the variable alone gives 0 and not an earlier
    // node.
    attackerNode = 0;
    reader->ReadObject(attackerNode);
    damageKind = reader->ReadInt32();
    amount = reader->ReadFloat();
    kxTrigger::Load(reader);
}

void kxHurtEntity::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    const kxTriggerTargets attackers = TargetsOf(owner, attackerNode);
    kxDamagePayload damage;
    // The last handle counts as the attacker: an answer of 4, 7 makes 7 the source. With no answer
    // the damage goes out without a source.
    damage.source = attackers.empty() ? nullptr : Resolve(owner, attackers.back());
    damage.amount = amount;
    damage.type = damageKind;
    damage.forced = 1;
    // The subject stands in when no target nodes are set. Either way this is a separate vector, so
    // damage handlers cannot change it during the loop.
    const std::vector<std::int32_t> nodes = targetNodes.empty() ? std::vector<std::int32_t>{*subject} : targetNodes;
    for (const std::int32_t node : nodes)
    {
        for (const std::int32_t handle : TargetsOf(owner, node))
        {
            if (kxMessageHandler* target = Resolve(owner, handle))
            {
                // Each receiver gets its own copy: handlers may write into the record.
                kxDamagePayload copy = damage;
                kxSend(target, kxDamageMessage, copy);
            }
        }
    }
    // Fires after the damage is sent, even if no target was found.
    FireOwnLinks(false);
}

void kxEntityKilledEvent::Save(kxDumpWriter* writer)
{
    writer->WriteInt32(referKiller);
    writer->WriteInt32(fireMode);
    kxTrigger::Save(writer);
}

void kxEntityKilledEvent::Load(kxDumpReader* reader)
{
    referKiller = reader->ReadInt32();
    fireMode = reader->ReadInt32();
    kxTrigger::Load(reader);
}

// The subject may be an entity or a node. It is first tried as an entity handle; if that receiver
// does not take the listener message, the subject is asked for its targets and each of those is
// watched. The enabled flag is not tested here but when a death is reported.
void kxEntityKilledEvent::OnTrigger(const std::int32_t* subject)
{
    kxEntityListenerPayload listener;
    listener.listenerId = id;
    kxMessageHandler* entity = Resolve(owner, *subject);
    if (entity != nullptr && kxSend(entity, kxAddEntityListener, listener) != 0)
    {
        watched.push_back(*subject);
        return;
    }
    for (const std::int32_t handle : TargetsOf(owner, *subject))
    {
        watched.push_back(handle);
        if (kxMessageHandler* target = Resolve(owner, handle))
        {
            kxSend(target, kxAddEntityListener, listener);
        }
    }
}

void kxEntityKilledEvent::GetTargets(kxTriggerTargets* targets)
{
    if (lastReported != 0)
    {
        targets->push_back(lastReported);
    }
}

// Strikes the victim off the watch list, then decides whether to fire. With 3 and 5 watched in
// kAllDead mode, the death of 3 leaves 5 and nothing fires; the death of 5 empties the list and
// the links fire.
void kxEntityKilledEvent::OnEntityKilled(const kxEntityKilledPayload* payload)
{
    if (enabled == 0)
    {
        return;
    }
    const auto found = std::find(watched.begin(), watched.end(), payload->killedId);
    if (found != watched.end())
    {
        watched.erase(found);
    }
    // Must be set before the links fire, because the nodes they reach may ask GetTargets for this
    // handle. A value other than 0 or 1 leaves the previous answer in place.
    if (referKiller == 0)
    {
        lastReported = payload->killedId;
    }
    else if (referKiller == 1)
    {
        lastReported = payload->killerId;
    }
    if (fireMode == kEveryDeath || (fireMode == kAllDead && watched.empty()))
    {
        FireOwnLinks(false);
    }
}

void kxModifyPed::Save(kxDumpWriter* writer)
{
    writer->WriteByte(setMode);
    writer->WriteInt32(mode);
    writer->WriteByte(playAnimation);
    writer->WriteString(animationName);
    writer->WriteByte(healthFlag);
    writer->WriteFloat(health);
    writer->WriteByte(maxHealthFlag);
    writer->WriteFloat(maxHealth);
    writer->WriteObject(targetNode);
    writer->WriteObjectList(pedNodes);
    writer->WriteByte(priorityFlag);
    writer->WriteFloat(targetPriority);
    kxTrigger::Save(writer);
}

void kxModifyPed::Load(kxDumpReader* reader)
{
    setMode = reader->ReadByte();
    mode = reader->ReadInt32();
    playAnimation = reader->ReadByte();
    reader->ReadString(animationName);
    healthFlag = reader->ReadByte();
    health = reader->ReadFloat();
    maxHealthFlag = reader->ReadByte();
    maxHealth = reader->ReadFloat();
    targetNode = 0;
    reader->ReadObject(targetNode);
    reader->ReadObjectList(pedNodes);
    // Older data has no priority fields; reading them anyway would shift everything after them. A
    // fresh node then keeps its default priority of 0.35.
    if (reader->version >= kPriorityVersion)
    {
        priorityFlag = reader->ReadByte();
        targetPriority = reader->ReadFloat();
    }
    kxTrigger::Load(reader);
}

void kxModifyPed::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    // A fresh answer from each node: a creating node replaces the list it is handed.
    kxTriggerTargets peds;
    for (const std::int32_t node : pedNodes)
    {
        const kxTriggerTargets targets = TargetsOf(owner, node);
        peds.insert(peds.end(), targets.begin(), targets.end());
    }
    // Also reached when pedNodes is set but none of its nodes named an entity.
    if (peds.empty())
    {
        peds = TargetsOf(owner, *subject);
    }
    for (const std::int32_t handle : peds)
    {
        auto* ped = dynamic_cast<kxScriptPed*>(Resolve(owner, handle));
        // Dead pedestrians are left alone, and the type is needed to load the animation.
        if (ped == nullptr || ped->health == 0.0f || ped->type == nullptr)
        {
            continue;
        }
        // The first usable pedestrian's type decides which animation is loaded; later pedestrians
        // and later triggers share it. After a failed load the pointer stays null, so the next
        // pedestrian tries again.
        if (animation == nullptr && !animationName.empty())
        {
            if (std::unique_ptr<kxAnimation> loaded = LoadPedAnimation(*ped->type, animationName))
            {
                // Take the raw pointer before the move, which leaves loaded empty.
                animation = loaded.get();
                KeptAnimations().push_back(std::move(loaded));
            }
        }
        if (animation != nullptr)
        {
            ped->skeleton->BindAnimation(animation);
        }
        ped->targetPriority = targetPriority;
        // If several targets are named the last one wins; 0 means no target.
        const kxTriggerTargets targets = TargetsOf(owner, targetNode);
        kxPedScriptPayload script = MissionPedScript(setMode, mode, playAnimation, animation, health, maxHealth,
                                                     targets.empty() ? 0 : targets.back());
        kxSend(ped, kxPedScript, script);
        changed.push_back(handle);
    }
    FireOwnLinks(false);
}

// Drops pedestrians that no longer resolve before answering, so the asker gets only handles that
// are still registered.
void kxModifyPed::GetTargets(kxTriggerTargets* targets)
{
    std::erase_if(changed, [this](std::int32_t handle) { return Resolve(owner, handle) == nullptr; });
    targets->insert(targets->end(), changed.begin(), changed.end());
}
