/*
 * Handles the trigger messages that act on the running session, through the global MissionGame or
 * through the entity manager that owns the node. A mission change can join two nodes:
 * kxScriptClean fires its links between its two phases, so a script link among them reads the next
 * script while the old links still exist. On a client the host's message enters the same script
 * link, setting the handle count first and then sending an ordinary trigger. Where a link or
 * destroy message can end the running node, later steps work from local copies.
 */
#include "game/mission/actions/SessionNodes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/net/NetNode.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameMessages.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/core/ScriptLoader.h"

const kxTypeName kxScriptLinkMessage("kxScriptLinkMessage");

bool IsScriptDataName(const char16_t* nodeClass, const std::u16string& name)
{
    // front() needs a non-empty string, so the folder test has to stand first and be the one that
    // refuses an empty name.
    if (kxFileSystem::IsInsideGameFolder(name) && name.front() != u'\\' && name.front() != u'/')
    {
        return true;
    }
    LogMessage(gLog, "%s: the name \"%s\" leaves the game's folders; refused", nodeClass, name.c_str());
    return false;
}

void kxEndGame::OnTrigger(const std::int32_t* subject)
{
    // The relay goes out before StopServer, while there is still a session to carry it.
    RelayTrigger(id, *subject);
    if (MissionGame != nullptr)
    {
        MissionGame->StopServer();
    }
    GameConfig.ResetCareer();
    if (MissionGame != nullptr)
    {
        MissionGame->ShowEndCredits();
    }
    ForwardTrigger(*subject, false);
}

void kxEndGame::Save(kxDumpWriter* writer)
{
    writer->WriteByte(success);
    writer->WriteByte(silent);
    kxTrigger::Save(writer);
}

void kxEndGame::Load(kxDumpReader* reader)
{
    success = reader->ReadByte();
    silent = reader->ReadByte();
    kxTrigger::Load(reader);
}

void kxScriptClean::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0 || owner == nullptr)
    {
        return;
    }
    // This node may be destroyed in phase two: nothing of it is touched after that.
    const std::int32_t self = id;
    if (*subject != 1)
    {
        RelayTrigger(self, 0);
        PhaseOne();
        FireOwnLinks(false);
    }
    if (*subject != 0)
    {
        RelayTrigger(self, 1);
        PhaseTwo();
    }
}

void kxScriptClean::PhaseOne()
{
    if (cleanWorld != 0)
    {
        std::uint8_t newGame = 1;
        KX_RECORD_ID_NAME(kxGameReset);
        owner->Broadcast(kxGameReset, newGame);
    }
    // The list is taken before the links fire, so entities that the next script creates between
    // the phases are not on it and phase two passes them by. With destroy at 0 nothing is
    // collected.
    if (destroy != 0)
    {
        std::vector<kxMessageHandler*> accepting;
        owner->CollectAccepting(static_cast<std::int32_t>(kxTriggerDestroy.Id()), accepting);
        for (const kxMessageHandler* entity : accepting)
        {
            collected.push_back(entity->id);
        }
    }
    // A second phase one before its phase two keeps the one raise.
    if (raised == nullptr)
    {
        raised = owner;
        raised->BeginDispatch();
    }
    DestroyListed(false);
}

void kxScriptClean::PhaseTwo()
{
    DestroyListed(true);
    // The member is copied and cleared before the node destroys itself: EndDispatch is still due
    // when the member may no longer be readable, and a second phase two must not lower the depth
    // again.
    kxEntityManager* const manager = raised;
    raised = nullptr;
    if (destroy != 0)
    {
        std::uint8_t unused = 0;
        kxSend(this, kxTriggerDestroy, unused);
    }
    // Without a phase one before it there is nothing to lower.
    if (manager != nullptr)
    {
        manager->EndDispatch();
    }
}

// onLinks chooses between the collected entities outside `links` and those in it. The node's own
// handle is passed over both times, because PhaseTwo destroys the node last.
void kxScriptClean::DestroyListed(bool onLinks)
{
    KX_RECORD_ID_NAME(kxTriggerDestroy);
    for (const std::int32_t handle : collected)
    {
        const bool linked = std::find(links.begin(), links.end(), handle) != links.end();
        kxMessageHandler* entity = kxEntityManager::FindEntity(owner, handle);
        if (handle == id || linked != onLinks || entity == nullptr)
        {
            continue;
        }
        std::uint8_t unused = 0;
        kxSend(entity, kxTriggerDestroy, unused);
    }
}

void kxScriptClean::Save(kxDumpWriter* writer)
{
    writer->WriteByte(cleanWorld);
    writer->WriteByte(destroy);
    kxTrigger::Save(writer);
}

void kxScriptClean::Load(kxDumpReader* reader)
{
    cleanWorld = reader->ReadByte();
    destroy = reader->ReadByte();
    kxTrigger::Load(reader);
}

bool kxScriptLink::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                      std::int32_t sender)
{
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxScriptLinkMessage, kxPeerFrom::Host, 8, 8},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender) ||
           kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

void kxScriptLink::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    kxServerNode* server = MissionGame != nullptr ? MissionGame->ServerNode() : nullptr;
    if (server != nullptr && owner != nullptr)
    {
        // nextId has to be read before ReadScript creates nodes and moves it on, since a peer must
        // number its nodes from the same start. The message goes out even if the script is then
        // refused or missing.
        const std::int32_t message[2] = {owner->nextId, *subject};
        KX_RECORD_ID_NAME(kxScriptLinkMessage);
        server->Send(id, kxScriptLinkMessage.Id(), message, static_cast<std::int32_t>(sizeof message), 0);
    }
    if (IsScriptDataName(u"kxScriptLink", scriptName))
    {
        const std::u16string path = u"Scripts\\" + scriptName + u".kxScript";
        if (!kxFileSystem::Exists(path))
        {
            LogMessage(gLog, "kxScriptLink: there is no %s", path.c_str());
        }
        // A script that could not be read leaves the running level as it was. Before the roots run: a race
        // the script starts looks up its best times under the level's name.
        std::vector<std::int32_t> roots;
        if (ReadScript(owner, path, roots, 1))
        {
            if (MissionGame != nullptr)
            {
                MissionGame->EnterLevel(path);
            }
            TriggerRoots(owner, roots);
        }
    }
    FireOwnLinks(false);
    if (gEngine != nullptr)
    {
        gEngine->timer.Reset();
    }
}

void kxScriptLink::OnLinkMessage(void* payload, std::int32_t size, std::int32_t)
{
    std::int32_t message[2] = {};
    if (payload == nullptr || size < static_cast<std::int32_t>(sizeof message))
    {
        LogWarning(gLog, "kxScriptLink: node %d: a script-link message of %d bytes dropped", id, size);
        return;
    }
    std::memcpy(message, payload, sizeof message);
    kxClientNode* client = MissionGame != nullptr ? MissionGame->ClientNode() : nullptr;
    // The host's next handle lies above every shared one here (local entities count up from the lowest
    // int32): anything at or below a handle in use would give the next script's nodes handles that are taken.
    if (client != nullptr && owner != nullptr)
    {
        // lower_bound looks for a handle at or above the proposed one. If the highest handle here
        // is 41, a next handle of 42 is taken and 41 is refused.
        if (message[0] <= 0 || owner->entities.lower_bound(message[0]) != owner->entities.end())
        {
            LogWarning(gLog, "kxScriptLink: node %d: next handle %d from the host is in use; dropped", id,
                       message[0]);
            return;
        }
        owner->nextId = message[0];
    }
    // The trigger can destroy this node, so its manager and handle are saved first; the client's
    // count returns to the lowest int32 only if the node is still found.
    kxEntityManager* manager = owner;
    const std::int32_t self = id;
    std::int32_t subject = message[1];
    kxSend(this, kxTriggerMessage, subject);
    if (client != nullptr && kxEntityManager::FindEntity(manager, self) != nullptr)
    {
        client->nextId = std::numeric_limits<std::int32_t>::min();
    }
}

void kxScriptLink::Save(kxDumpWriter* writer)
{
    writer->WriteString(scriptName);
    kxTrigger::Save(writer);
}

void kxScriptLink::Load(kxDumpReader* reader)
{
    LoadWithString(*reader, scriptName);
}

void kxResetTrigger::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    // The guard has to be a named local to last for the whole send. When it refuses, the links get
    // no reset, although the trigger was already relayed.
    const kxNestedDelivery delivery(u"resets");
    if (delivery.allowed)
    {
        KX_RECORD_ID_NAME(kxTriggerReset);
        SendToLinks(owner, links, kxTriggerReset, 0);
    }
}

namespace
{

void SetTimeScale(float scale)
{
    if (MissionGame != nullptr)
    {
        MissionGame->SetTimeScale(scale);
    }
}

float TimeScale()
{
    return MissionGame != nullptr ? MissionGame->TimeScale() : 1.0f;
}

} // namespace

kxTimeScalar::~kxTimeScalar()
{
    if (Running())
    {
        SetTimeScale(1.0f);
    }
}

// With fades of 0.5 and a wait of 10, timer 0.25 gives 0.5, timer 5 gives 1 and timer 10.75 gives
// 1 - 0.25 / 0.5 = 0.5. While the timer is not negative, a fade of length 0 fails its own test and
// is not divided by.
float kxTimeScalar::Factor() const
{
    float f = 0.0f;
    if (timer < fadeIn)
    {
        f = timer / fadeIn;
    }
    else if (timer - fadeIn < wait)
    {
        f = 1.0f;
    }
    else if (timer - fadeIn - wait < fadeOut)
    {
        f = 1.0f - (timer - fadeIn - wait) / fadeOut;
    }
    return std::clamp(f, 0.0f, 1.0f);
}

// At exactly fadeIn + wait the next OnUpdate no longer counts as waiting, which keeps the links
// silent. The scale is set to 1 here because with a fadeOut of 0 no update would follow to do it.
void kxTimeScalar::OnReset()
{
    if (Running())
    {
        SetTimeScale(1.0f);
    }
    timer = fadeIn + wait;
}

void kxTimeScalar::OnTrigger(const std::int32_t*)
{
    if (enabled != 0)
    {
        timer = 0.0f;
    }
}

void kxTimeScalar::OnUpdate(const float* dt)
{
    if (!Running())
    {
        return;
    }
    // At a scale of 0.25 a dt of 0.005 counts as 0.02. The floor keeps a scale of 0 from being
    // divided by.
    const float realTime = *dt / std::max(TimeScale(), kSlowestScale);
    // Taken before the timer moves, so that the links fire only on the step that crosses the end
    // of the wait.
    const bool waiting = timer < fadeIn + wait;
    timer += realTime;
    if (waiting && timer >= fadeIn + wait)
    {
        // A linked node may destroy this one: the fade below runs only on a live node.
        kxEntityManager* manager = owner;
        const std::int32_t self = id;
        if (manager != nullptr)
        {
            // The raised depth puts off deletion until FireOwnLinks has returned. EndDispatch may
            // then delete the node, so the lookup after it uses the locals.
            manager->BeginDispatch();
        }
        FireOwnLinks(false);
        if (manager != nullptr)
        {
            manager->EndDispatch();
            if (manager->FindEntity(self) != this)
            {
                return;
            }
        }
    }
    // A scalar of 0.2 at factor 0.5 gives 1 - 0.8 * 0.5 = 0.6. On the step that passes the end
    // Factor returns 0, so this same line restores normal speed.
    const float scale = std::max(1.0f + (scalar - 1.0f) * Factor(), kSlowestScale);
    SetTimeScale(scale);
    // Five lines every world step: at the trace level, not in the player's console.
    LogTrace(gLog, "Timer = %.2f", static_cast<double>(timer));
    LogTrace(gLog, "Fadein = %.2f", static_cast<double>(fadeIn));
    LogTrace(gLog, "Wait = %.2f", static_cast<double>(wait));
    LogTrace(gLog, "Fadeout = %.2f", static_cast<double>(fadeOut));
    LogTrace(gLog, "%.2f", static_cast<double>(scale));
}

void kxTimeScalar::Save(kxDumpWriter* writer)
{
    for (const float value : {scalar, fadeIn, wait, fadeOut})
    {
        writer->WriteFloat(value);
    }
    kxTrigger::Save(writer);
}

void kxTimeScalar::Load(kxDumpReader* reader)
{
    for (float* value : {&scalar, &fadeIn, &wait, &fadeOut})
    {
        *value = reader->ReadFloat();
    }
    // The default timer of 11 would count as running after loading a wait of 20; the sum leaves
    // the node idle whatever lengths were read.
    timer = fadeIn + wait + fadeOut;
    kxTrigger::Load(reader);
}

void kxLoadSky::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    // A refused name leaves the sky as it is, but the links below still fire.
    if (MissionGame != nullptr && IsScriptDataName(u"kxLoadSky", skyName))
    {
        MissionGame->LoadSky(u"Skies\\" + skyName);
    }
    FireOwnLinks(false);
}

void kxLoadSky::Save(kxDumpWriter* writer)
{
    writer->WriteString(skyName);
    kxTrigger::Save(writer);
}

void kxLoadSky::Load(kxDumpReader* reader)
{
    LoadWithString(*reader, skyName);
}
