#pragma once
// The nodes that turn a sensor volume's reports into triggers of the graph. An enter, leave or near event
// remembers the entity of the report (or the entity the volume follows) and fires its links with itself as
// the subject, so the fired nodes can ask it for that entity. The player-car trigger only passes each kind
// of report on to its own list.
//
// The near event and the player-car trigger have no row in the class factory: the editor makes them, and a
// game script that holds one stops at an unknown class. Their files are laid out here so that editor and
// game keep one format.
#include <cstdint>
#include <vector>

#include "game/common/GameMessages.h"
#include "game/mission/core/Trigger.h"

// The shared body of the three events; Message is the report each one reacts to.
class kxVolumeEvent : public kxTrigger
{
public:
    // 0 remembers the entity that entered, left or came near; 1 the entity the volume follows.
    enum Refer : std::int32_t
    {
        kReportedEntity,
        kVolumeOwner,
    };

    // Only while enabled: remembers (any other refer value keeps what it had) and fires, without relay.
    void OnReport(const kxVolumePayload* report);
    // The remembered entity, enabled or not.
    void GetTargets(kxTriggerTargets* targets);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    std::int32_t remembered = 0;
    std::int32_t referToTarget = kReportedEntity;
};

class kxEnterEvent : public kxVolumeEvent
{
    KX_DECLARE_TYPE(kxEnterEvent)
    KX_DECLARE_HANDLERS(kxEnterEvent, kxTrigger, kxOn<kxVolumeEnter, &kxVolumeEvent::OnReport>,
                        kxOn<kxGetTriggerTarget, &kxVolumeEvent::GetTargets>,
                        kxOn<kxSerializeLoad, &kxVolumeEvent::Load>, kxOn<kxSerializeSave, &kxVolumeEvent::Save>)
};

class kxLeaveEvent : public kxVolumeEvent
{
    KX_DECLARE_TYPE(kxLeaveEvent)
    KX_DECLARE_HANDLERS(kxLeaveEvent, kxTrigger, kxOn<kxVolumeLeave, &kxVolumeEvent::OnReport>,
                        kxOn<kxGetTriggerTarget, &kxVolumeEvent::GetTargets>,
                        kxOn<kxSerializeLoad, &kxVolumeEvent::Load>, kxOn<kxSerializeSave, &kxVolumeEvent::Save>)
};

class kxNearEvent : public kxVolumeEvent
{
    KX_DECLARE_TYPE(kxNearEvent)
    KX_DECLARE_HANDLERS(kxNearEvent, kxTrigger, kxOn<kxVolumeNear, &kxVolumeEvent::OnReport>,
                        kxOn<kxGetTriggerTarget, &kxVolumeEvent::GetTargets>,
                        kxOn<kxSerializeLoad, &kxVolumeEvent::Load>, kxOn<kxSerializeSave, &kxVolumeEvent::Save>)
};

// Passes enter, near and leave reports to the nodes of the matching list. Not a kxTrigger: a message outside
// its table is not handled, and its plain link list is kept but never fired.
class kxPlayerCarTrigger : public kxEntity
{
    KX_DECLARE_TYPE(kxPlayerCarTrigger)
    KX_DECLARE_HANDLERS(kxPlayerCarTrigger, kxEntity, kxOn<kxTriggerMessage, &kxPlayerCarTrigger::OnTrigger>,
                        kxOn<kxVolumeEnter, &kxPlayerCarTrigger::OnEnter>,
                        kxOn<kxVolumeNear, &kxPlayerCarTrigger::OnNear>,
                        kxOn<kxVolumeLeave, &kxPlayerCarTrigger::OnLeave>,
                        kxOn<kxSerializeLoad, &kxPlayerCarTrigger::Load>,
                        kxOn<kxSerializeSave, &kxPlayerCarTrigger::Save>)

public:
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    void OnTrigger() {}
    void OnEnter(kxVolumePayload* report);
    void OnNear(kxVolumePayload* report);
    void OnLeave(kxVolumePayload* report);
    // The box, then the enter, leave, near and plain lists.
    void Save(kxDumpWriter* writer);
    void Load(kxDumpReader* reader);

    std::int32_t box[4] = {};
    std::uint8_t enabled = 1;
    std::vector<std::int32_t> links;
    std::vector<std::int32_t> enterLinks;
    std::vector<std::int32_t> leaveLinks;
    std::vector<std::int32_t> nearLinks;
};
