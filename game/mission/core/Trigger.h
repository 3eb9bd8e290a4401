#pragma once
// kxTrigger: the base of every mission-script node. A mission is a graph of nodes registered in the game's
// entity manager; a node points to the nodes it fires through `links`, a list of handles, and fires them by
// sending kxTriggerMessage to each. The base keeps the editor's box, the enabled flag and the links, saves
// and loads them (derived fields first, the base last), and switches, answers and destroys itself.
//
// Firing goes in two passes: nodes that answer the kxTriggerDelay probe (kxDelayTrigger) come after their
// siblings. On a network client links do not fire unless forced: the host runs the graph and relays each
// trigger that must also run on the clients (RelayTrigger).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/TriggerMessages.h"

class kxEntityManager;
struct kxLogSource;

// The mission file whose nodes run now, as the game loaded it (empty when none). What running nodes log about
// what their file asks (a car type it names that is not there, more cars than a pool holds) counts against
// that file, however many of its nodes or triggers ask it.
extern std::u16string RunningMissionFile;
// The source for such a line: the running mission file, unless another source is in force already (the line
// is then about a peer's frame, and counts against that peer), or none.
kxLogSource MissionFileSource();

class kxTrigger : public kxEntity
{
    KX_DECLARE_TYPE(kxTrigger)
    KX_DECLARE_HANDLERS(kxTrigger, kxEntity, kxOn<kxTriggerDestroy, &kxTrigger::Destroy>,
                        kxOn<kxTriggerEnable, &kxTrigger::Enable>, kxOn<kxTriggerDisable, &kxTrigger::Disable>,
                        kxOn<kxTriggerEnabled, &kxTrigger::IsEnabled>, kxOn<kxSerializeLoad, &kxTrigger::Load>,
                        kxOn<kxSerializeSave, &kxTrigger::Save>)

public:
    // Nodes are driven by their own machine only: a frame that a peer addresses to a node would run the
    // mission on the peer's say, or read its bytes as a reader or a target list. Logged and dropped; only
    // the triggers the host relays reach a client's nodes.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    kxTrigger() = default;

    virtual void Enable();
    virtual void Disable();
    virtual void IsEnabled(std::uint8_t* answer);
    // The box, then the live links, each as an object reference (a linked node is written in full at its
    // first reference). Derived classes write their own fields first and call this last.
    virtual void Save(kxDumpWriter* writer);
    // The box, the link count and the links. Derived classes read their own fields first and call this last.
    virtual void Load(kxDumpReader* reader);

    // One int32 or one string, then the base fields: the shape of many nodes' files.
    void LoadWithInt(kxDumpReader& reader, std::int32_t& value);
    void LoadWithString(kxDumpReader& reader, std::u16string& value);

    // The node's own links, its own handle as the subject.
    void FireOwnLinks(bool force);
    // The node's own links, passing a received subject on.
    void ForwardTrigger(std::int32_t subject, bool force);
    // Another list of the node's, its own handle as the subject.
    void FireLinkList(const std::vector<std::int32_t>& list, bool force);
    void FireAlternateLinkList(const std::vector<std::int32_t>& list, bool force);

    // Left, top, right, bottom in the editor's graph view; kept so that a script keeps its layout.
    std::int32_t box[4] = {};
    std::uint8_t enabled = 1;
    // Handles of the nodes this one fires. A 0 or a node that is gone is skipped when firing and dropped
    // when saving.
    std::vector<std::int32_t> links;
};

// The editor's box: four int32, left, top, right, bottom.
void WriteBox(kxDumpWriter& writer, const std::int32_t (&box)[4]);
void ReadBox(kxDumpReader& reader, std::int32_t (&box)[4]);
// A list of object references that files from `listVersion` on hold counted, and older ones as a single
// reference (a list of one unless it is null). Replaces `out`; a count the file cannot hold fails the read.
void ReadReferenceList(kxDumpReader& reader, std::int32_t listVersion, std::vector<std::int32_t>& out);

// Nodes that reach each other in a circle would nest without end, and nodes that link onward more than
// once would fan out without end. So every stretch of deliveries one node makes (firing its links, picking
// at random, asking for targets, spreading a reset) is a nested delivery, refused past kMaxTriggerDepth of
// them; and the steps they take (each link looked at, each delivery) are counted from the outermost one
// on, past kMaxCascadeSteps the cascade stops. Either is logged once per cascade. What a cascade builds is
// bounded too: past kMaxCascadeCreations entities made by the nodes it reaches, a node that would make more
// makes nothing and fires nothing (logged once per cascade).
constexpr int kMaxTriggerDepth = 1024;
constexpr int kMaxCascadeSteps = 200000;
constexpr int kMaxCascadeCreations = 1024;
class kxNestedDelivery
{
public:
    // `what` names the deliveries in the log line ("triggers").
    explicit kxNestedDelivery(const char16_t* what);
    ~kxNestedDelivery();
    kxNestedDelivery(const kxNestedDelivery&) = delete;
    kxNestedDelivery& operator=(const kxNestedDelivery&) = delete;

    // One step of the running cascade; false once it has taken all it may.
    static bool Step();
    // Whether `node` may make `count` more entities in the running cascade; they are counted when it may.
    static bool MayCreate(const kxMessageHandler& node, int count = 1);

    const bool allowed;
};

// Delivers a trigger (kxTriggerMessage or kxTriggerAlternateMessage) with the subject to one node, as a
// step of the cascade; 0 when the node did not handle it or the cascade is spent.
int SendTrigger(kxMessageHandler* node, const kxTypeName& message, std::int32_t subject);

// Sends kxTriggerMessage with the subject to every node of the list that is registered in the manager:
// first to those that do not answer kxTriggerDelay, then to those that do. Nothing on a network client
// unless forced. The list is read afresh at every step, so handlers may add to it or shorten it, and
// deletions wait until both passes are done.
void FireLinks(kxEntityManager* manager, std::int32_t subject, const std::vector<std::int32_t>& links, bool force);
// The same with kxTriggerAlternateMessage.
void FireAlternateLinks(kxEntityManager* manager, std::int32_t subject, const std::vector<std::int32_t>& links,
                        bool force);
// Delivers a one-byte message whose value is not read (a reset, a switch) to every registered node of the
// list, each a step of the cascade.
void SendToLinks(kxEntityManager* manager, const std::vector<std::int32_t>& links, const kxTypeName& message,
                 std::uint8_t value);
// On the host, sends the trigger to every peer, addressed to the node's handle (the same on every machine
// that loaded the script); nothing elsewhere and nothing locally.
void RelayTrigger(std::int32_t node, std::int32_t subject);
// Asks the node for its targets, which it appends to `targets`, as a nested delivery; 0 when it is not
// registered, does not answer or was refused.
int SendGetTriggerTarget(kxEntityManager* manager, std::int32_t node, kxTriggerTargets& targets);

// The links as the dump's object list, leaving out nodes that are gone (read back with
// kxDumpReader::ReadObjectList). A class's own handle lists keep such entries as null references
// (kxDumpWriter::WriteObjectList).
void SaveNodeList(kxDumpWriter& writer, kxEntityManager* manager, const std::vector<std::int32_t>& list);
// Each node's targets in turn, appended; unregistered nodes add nothing.
kxTriggerTargets GatherTargets(kxEntityManager* manager, const std::vector<std::int32_t>& nodes);
// A create node's answer: forgets the handles of what it made that are no longer registered, then appends
// the rest, oldest first, to what the asker already holds (several nodes may answer into one list).
void AnswerCreated(kxEntityManager* manager, std::vector<std::int32_t>& made, kxTriggerTargets& targets);
