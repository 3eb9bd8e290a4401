/*
 * Passes triggers along the links between mission nodes and keeps one cascade of them within
 * bounds. A node fires its list through FireLinks or FireAlternateLinks, both of which run
 * FireWith, and handlers may fire further lists from inside that call. The counters in this file
 * are shared by all of these calls: they limit nesting depth, steps and created entities, and
 * start again when no delivery is open. The rest reads and writes link lists, gathers target
 * entities and relays triggers from the host.
 */
#include "game/mission/core/Trigger.h"

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/net/NetNode.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/MissionGame.h"

std::u16string RunningMissionFile;

kxLogSource MissionFileSource()
{
    // A source that is already in scope wins, so the mission file is named only when nothing
    // closer to the message is.
    if (RunningMissionFile.empty() || kxLogSourceScope::Current() != nullptr)
    {
        return kxLogSource{};
    }
    return kxLogSource::File(RunningMissionFile);
}

kxMissionGame* MissionGame = nullptr;

bool MayFireLinks()
{
    // On a client of a network game there is no server node and IsNetworkGame is true, so this is
    // false and its links wait for the host.
    return MissionGame == nullptr || MissionGame->ServerNode() != nullptr || !MissionGame->IsNetworkGame();
}

bool kxTrigger::AcceptsPeerMessage(kxMessageHandler* /*receiver*/, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender)
{
    // The host relays the triggers that run on every machine; the subject is its one int32.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxTriggerMessage, kxPeerFrom::Host, 4, 4},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender);
}

void kxTrigger::Enable()
{
    enabled = 1;
}

void kxTrigger::Disable()
{
    enabled = 0;
}

void kxTrigger::IsEnabled(std::uint8_t* answer)
{
    *answer = enabled;
}

void WriteBox(kxDumpWriter& writer, const std::int32_t (&box)[4])
{
    for (const std::int32_t side : box)
    {
        writer.WriteInt32(side);
    }
}

void ReadBox(kxDumpReader& reader, std::int32_t (&box)[4])
{
    for (std::int32_t& side : box)
    {
        side = reader.ReadInt32();
    }
}

void kxTrigger::Save(kxDumpWriter* writer)
{
    // Fields carry no names in the dump, so Load must read in this same order: four box values,
    // then the links.
    WriteBox(*writer, box);
    SaveNodeList(*writer, owner, links);
}

void kxTrigger::Load(kxDumpReader* reader)
{
    ReadBox(*reader, box);
    reader->ReadObjectList(links);
}

// Reads a field that began as one reference and later became a list. With a listVersion of 30, a
// version 29 file holds a single reference here and a version 30 file a count followed by
// references. Either way the old contents of the list go first.
void ReadReferenceList(kxDumpReader& reader, std::int32_t listVersion, std::vector<std::int32_t>& out)
{
    out.clear();
    if (reader.version < listVersion)
    {
        // Must start at 0: ReadObject leaves it alone for an unknown class, and the test below
        // then keeps the list empty.
        std::int32_t single = 0;
        if (reader.ReadObject(single) != 0)
        {
            out.push_back(single);
        }
        return;
    }
    reader.ReadObjectList(out);
}

kxTriggerTargets GatherTargets(kxEntityManager* manager, const std::vector<std::int32_t>& nodes)
{
    kxTriggerTargets targets;
    for (const std::int32_t node : nodes)
    {
        SendGetTriggerTarget(manager, node, targets);
    }
    return targets;
}

// Also prunes the caller's own list, so handles of vanished entities do not pile up there: {5, 0,
// 7} with 7 gone becomes {5}, and only 5 is added to the targets.
void AnswerCreated(kxEntityManager* manager, std::vector<std::int32_t>& made, kxTriggerTargets& targets)
{
    std::erase_if(made, [manager](std::int32_t handle) {
        return handle == 0 || kxEntityManager::FindEntity(manager, handle) == nullptr;
    });
    targets.insert(targets.end(), made.begin(), made.end());
}

void kxTrigger::LoadWithInt(kxDumpReader& reader, std::int32_t& value)
{
    value = reader.ReadInt32();
    // Qualified, so the base fields are read here even when the object's class has a Load of its
    // own. The value comes before them in the file.
    kxTrigger::Load(&reader);
}

void kxTrigger::LoadWithString(kxDumpReader& reader, std::u16string& value)
{
    reader.ReadString(value);
    kxTrigger::Load(&reader);
}

void kxTrigger::FireOwnLinks(bool force)
{
    // The node's own id goes out as the subject, whereas ForwardTrigger hands on the subject it
    // was given.
    FireLinks(owner, id, links, force);
}

void kxTrigger::ForwardTrigger(std::int32_t subject, bool force)
{
    FireLinks(owner, subject, links, force);
}

void kxTrigger::FireLinkList(const std::vector<std::int32_t>& list, bool force)
{
    FireLinks(owner, id, list, force);
}

void kxTrigger::FireAlternateLinkList(const std::vector<std::int32_t>& list, bool force)
{
    FireAlternateLinks(owner, id, list, force);
}

namespace
{

// Main thread only, like every node.
int deliveryDepth = 0;
int cascadeSteps = 0;
// Shared by the depth and the step limit, so a cascade that hits both logs one line.
bool cascadeReported = false;
int cascadeCreations = 0;
bool creationsReported = false;

// A step or a delivery from outside every nested one begins a new cascade.
void BeginCascadeIfOutside()
{
    // With no delivery open, each Step begins a cascade of its own and leaves the counter at 1.
    // Code that wants one budget for several sends holds a kxNestedDelivery around them, as
    // TriggerRoots does.
    if (deliveryDepth == 0)
    {
        cascadeSteps = 0;
        cascadeReported = false;
        cascadeCreations = 0;
        creationsReported = false;
    }
}

bool EnterNested(const char16_t* what)
{
    BeginCascadeIfOutside();
    if (deliveryDepth >= kMaxTriggerDepth)
    {
        if (!cascadeReported)
        {
            cascadeReported = true;
            LogMessage(gLog, "kxTrigger: %s nested more than %d deep are dropped", what, kMaxTriggerDepth);
        }
        return false;
    }
    ++deliveryDepth;
    return true;
}

} // namespace

kxNestedDelivery::kxNestedDelivery(const char16_t* what) : allowed(EnterNested(what)) {}

kxNestedDelivery::~kxNestedDelivery()
{
    // A refused delivery never raised the depth, so lowering it here would upset the count for
    // those still open.
    if (allowed)
    {
        --deliveryDepth;
    }
}

bool kxNestedDelivery::Step()
{
    BeginCascadeIfOutside();
    if (cascadeSteps >= kMaxCascadeSteps)
    {
        if (!cascadeReported)
        {
            cascadeReported = true;
            LogMessage(gLog, "kxTrigger: a cascade of more than %d steps from one trigger is cut short",
                       kMaxCascadeSteps);
        }
        return false;
    }
    ++cascadeSteps;
    return true;
}

bool kxNestedDelivery::MayCreate(const kxMessageHandler& node, int count)
{
    BeginCascadeIfOutside();
    // Compares with what is left instead of adding, so a huge count cannot overflow the sum. If
    // the limit were 100 with 98 made, 2 would pass and 3 would be refused whole. A refusal is not
    // counted, so a smaller request may still pass later.
    if (count > kMaxCascadeCreations - cascadeCreations)
    {
        if (!creationsReported)
        {
            creationsReported = true;
            std::u16string name;
            LogMessage(gLog, "kxTrigger: a cascade made %d entities; %s %d makes no more", cascadeCreations,
                       node.GetTypeName(name).c_str(), node.id);
        }
        return false;
    }
    cascadeCreations += count;
    return true;
}

int SendTrigger(kxMessageHandler* node, const kxTypeName& message, std::int32_t subject)
{
    // A result of 0 can also mean that the cascade has no steps left and nothing was sent.
    return kxNestedDelivery::Step() ? kxSend(node, message, subject) : 0;
}

namespace
{

// The delay probe: whether the node answers it. Its payload is the firer's force flag.
bool AnswersDelay(kxMessageHandler* node, bool force)
{
    KX_RECORD_ID_NAME(kxTriggerDelay);
    std::uint8_t forceByte = force ? 1 : 0;
    return kxSend(node, kxTriggerDelay, forceByte) != 0;
}

// Fires the list in two passes: first the nodes that do not answer the delay probe, then those
// that do. For links {4, 5, 6} where only 5 answers, the order is 4, 6, 5. Force skips the check
// of the network role, but not the depth and step limits.
void FireWith(const kxTypeName& message, kxEntityManager* manager, std::int32_t subject,
              const std::vector<std::int32_t>& links, bool force)
{
    if ((!force && !MayFireLinks()) || manager == nullptr)
    {
        return;
    }
    const kxNestedDelivery delivery(u"triggers");
    if (!delivery.allowed)
    {
        return;
    }
    // A linked node may destroy the node whose list this is: it stays alive until both passes are done.
    manager->BeginDispatch();
    // Goes by index and asks for the size each time, because a handler may change this very list,
    // which would invalidate an iterator. A live link normally costs three steps, one in each pass
    // and one for its trigger, so ten links use 30 besides what their nodes spend.
    for (std::size_t i = 0; i < links.size() && kxNestedDelivery::Step(); ++i)
    {
        kxMessageHandler* node = manager->FindEntity(links[i]);
        if (node == nullptr || AnswersDelay(node, force))
        {
            continue;
        }
        // The probe ran a handler: look again.
        if (i < links.size() && (node = manager->FindEntity(links[i])) != nullptr)
        {
            SendTrigger(node, message, subject);
        }
    }
    // Probes afresh instead of remembering the first pass, since the triggers sent there may have
    // changed the list or removed nodes.
    for (std::size_t i = 0; i < links.size() && kxNestedDelivery::Step(); ++i)
    {
        kxMessageHandler* node = manager->FindEntity(links[i]);
        if (node != nullptr && AnswersDelay(node, force))
        {
            SendTrigger(node, message, subject);
        }
    }
    // Closes the BeginDispatch above. The loops have no return between the two, and an early exit
    // added there would have to call this first.
    manager->EndDispatch();
}

} // namespace

void FireLinks(kxEntityManager* manager, std::int32_t subject, const std::vector<std::int32_t>& links, bool force)
{
    KX_RECORD_ID_NAME(kxTriggerMessage);
    FireWith(kxTriggerMessage, manager, subject, links, force);
}

void FireAlternateLinks(kxEntityManager* manager, std::int32_t subject, const std::vector<std::int32_t>& links,
                        bool force)
{
    KX_RECORD_ID_NAME(kxTriggerAlternateMessage);
    FireWith(kxTriggerAlternateMessage, manager, subject, links, force);
}

void SendToLinks(kxEntityManager* manager, const std::vector<std::int32_t>& links, const kxTypeName& message,
                 std::uint8_t value)
{
    // Opens no delivery of its own: inside a running cascade these sends draw on its steps. There
    // is no delay pass and no check of the network role.
    for (std::size_t i = 0; i < links.size() && kxNestedDelivery::Step(); ++i)
    {
        if (kxMessageHandler* node = kxEntityManager::FindEntity(manager, links[i]))
        {
            // A fresh copy for each link, so a handler that alters its payload does not affect the
            // next node's.
            std::uint8_t payload = value;
            kxSend(node, message, payload);
        }
    }
}

void RelayTrigger(std::int32_t node, std::int32_t subject)
{
    kxServerNode* server = MissionGame != nullptr ? MissionGame->ServerNode() : nullptr;
    if (server == nullptr)
    {
        return;
    }
    KX_RECORD_ID_NAME(kxTriggerMessage);
    // The payload is the four-byte subject, the size AcceptsPeerMessage declares for this message;
    // the two have to change together.
    server->Send(node, kxTriggerMessage.Id(), &subject, static_cast<std::int32_t>(sizeof(subject)), 0);
}

int SendGetTriggerTarget(kxEntityManager* manager, std::int32_t node, kxTriggerTargets& targets)
{
    kxMessageHandler* receiver = kxEntityManager::FindEntity(manager, node);
    if (receiver == nullptr)
    {
        return 0;
    }
    KX_RECORD_ID_NAME(kxGetTriggerTarget);
    const kxNestedDelivery delivery(u"target requests");
    // The depth is tested first, so a request refused for nesting uses up no step.
    return delivery.allowed && kxNestedDelivery::Step() ? kxSend(receiver, kxGetTriggerTarget, targets) : 0;
}

// Leaves out handles that are gone, where WriteObjectList alone would write a null for each: {3,
// 8, 9} with 8 gone is saved as a count of 2. The list in memory stays as it is.
void SaveNodeList(kxDumpWriter& writer, kxEntityManager* manager, const std::vector<std::int32_t>& list)
{
    std::vector<std::int32_t> live;
    live.reserve(list.size());
    for (const std::int32_t node : list)
    {
        if (kxEntityManager::FindEntity(manager, node) != nullptr)
        {
            live.push_back(node);
        }
    }
    writer.WriteObjectList(live);
}
