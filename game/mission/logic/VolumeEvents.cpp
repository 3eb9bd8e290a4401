/*
 * Handles sensor reports for the event nodes and for the player-car trigger. An event stores one
 * entity handle from the report and then fires its links, whose nodes can ask for that handle
 * while they run. The player-car trigger stores nothing and hands the report itself to one of
 * three lists.
 */
#include "game/mission/logic/VolumeEvents.h"

#include "game/mission/core/Dump.h"
#include "game/mission/logic/VolumeTrigger.h"

void kxVolumeEvent::OnReport(const kxVolumePayload* report)
{
    if (enabled == 0)
    {
        return;
    }
    if (referToTarget == kReportedEntity)
    {
        remembered = report->entityId;
    }
    else if (referToTarget == kVolumeOwner)
    {
        remembered = report->volumeOwnerId;
    }
    // Comes after the handle is stored, as the fired nodes may call GetTargets before this
    // returns.
    FireOwnLinks(false);
}

void kxVolumeEvent::GetTargets(kxTriggerTargets* targets)
{
    // Zero means no entity yet, so before the first report the answer adds nothing.
    if (remembered != 0)
    {
        targets->push_back(remembered);
    }
}

void kxVolumeEvent::Save(kxDumpWriter* writer)
{
    writer->WriteInt32(referToTarget);
    kxTrigger::Save(writer);
}

void kxVolumeEvent::Load(kxDumpReader* reader)
{
    LoadWithInt(*reader, referToTarget);
}

bool kxPlayerCarTrigger::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                            std::int32_t sender)
{
    return kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

void kxPlayerCarTrigger::OnEnter(kxVolumePayload* report)
{
    PassVolumeReport(owner, kxVolumeEnter, enterLinks, *report);
}

void kxPlayerCarTrigger::OnNear(kxVolumePayload* report)
{
    PassVolumeReport(owner, kxVolumeNear, nearLinks, *report);
}

void kxPlayerCarTrigger::OnLeave(kxVolumePayload* report)
{
    PassVolumeReport(owner, kxVolumeLeave, leaveLinks, *report);
}

void kxPlayerCarTrigger::Save(kxDumpWriter* writer)
{
    WriteBox(*writer, box);
    // Load walks the same four lists in this order, and both must change together; the enabled
    // flag is not written.
    for (const std::vector<std::int32_t>* list : {&enterLinks, &leaveLinks, &nearLinks, &links})
    {
        writer->WriteObjectList(*list);
    }
}

void kxPlayerCarTrigger::Load(kxDumpReader* reader)
{
    ReadBox(*reader, box);
    for (std::vector<std::int32_t>* list : {&enterLinks, &leaveLinks, &nearLinks, &links})
    {
        reader->ReadObjectList(*list);
    }
}
