/*
 * Places sensor volumes when triggered and relays what they report. A trigger first collects the
 * entities to watch, then builds one volume for a fixed sphere or one for each attach node that
 * answers, and registers them with this node as listener. Their enter and leave reports come back
 * as messages and go out through PassVolumeReport to the matching list. The handles of the volumes
 * are kept so that other nodes can ask for them.
 */
#include "game/mission/logic/VolumeTrigger.h"

#include <memory>

#include "engine/core/EntityManager.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/effects/Detector.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/Trigger.h"

std::unique_ptr<kxMeshInstance> kxVolumeTrigger::markerSphere;

namespace
{

// Builds the shared mesh at the first call, so nothing is loaded until a marker is drawn.
kxMeshInstance* Sphere()
{
    std::unique_ptr<kxMeshInstance>& sphere = kxVolumeTrigger::markerSphere;
    if (sphere == nullptr)
    {
        sphere = std::make_unique<kxMeshInstance>(u"UnitSphere.KXM", u"");
        sphere->SetParent(GameParameters);
    }
    return sphere.get();
}

void DrawSphere(const Vec3& at, float radius, std::int32_t pass)
{
    Matrix4 world = IdentityMatrix;
    // Scaled before it is moved; the other way round, the radius would multiply the position too.
    world.PostScale(Vec3{radius, radius, radius});
    world.PostTranslate(at);
    Sphere()->Draw(&world, 1, pass, 0);
}

} // namespace

void PassVolumeReport(kxEntityManager* manager, const kxTypeName& message, const std::vector<std::int32_t>& list,
                      kxVolumePayload& report)
{
    // A receiving node may pass the report on in its turn, so lists that lead back to each other
    // could nest without end; this guard can refuse the delivery.
    const kxNestedDelivery delivery(u"volume reports");
    if (!delivery.allowed || manager == nullptr)
    {
        return;
    }
    // Goes by index and reads the size anew at each step, because a receiver may change the list
    // while it is being walked.
    for (std::size_t i = 0; i < list.size() && kxNestedDelivery::Step(); ++i)
    {
        if (kxMessageHandler* node = manager->FindEntity(list[i]))
        {
            // The receivers share one report object, so a change made by one is seen by the next.
            kxSend(node, message, report);
        }
    }
}

bool kxVolumeTrigger::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                         std::int32_t sender)
{
    return kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

void kxVolumeTrigger::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0 || owner == nullptr)
    {
        return;
    }
    kxTriggerTargets watched;
    for (const std::int32_t source : filterSources)
    {
        SendGetTriggerTarget(owner, source, watched);
    }
    // The subject counts only when no filter node is set. Filter nodes that answer with nothing
    // leave the watched list empty; the subject does not step in for them.
    if (filterSources.empty())
    {
        SendGetTriggerTarget(owner, *subject, watched);
    }
    std::vector<kxEntityDetector*> made;
    if (attachSources.empty())
    {
        // Handle 0 stands for no followed entity, which makes the centre a place in the world.
        made.push_back(new kxEntityDetector(0, centre, radius, autoDestroy != 0, watched));
    }
    for (const std::int32_t source : attachSources)
    {
        kxTriggerTargets followed;
        // An attach node that answers with no target gets no volume.
        if (SendGetTriggerTarget(owner, source, followed) != 0 && !followed.empty())
        {
            made.push_back(new kxEntityDetector(followed.back(), centre, radius, autoDestroy != 0, watched));
        }
    }
    // Asked once the exact number is known, so either all the volumes are placed or none. They are
    // not registered yet, so this method still owns them and deletes them itself.
    if (!kxNestedDelivery::MayCreate(*this, static_cast<int>(made.size())))
    {
        for (kxEntityDetector* detector : made)
        {
            delete detector;
        }
        return;
    }
    for (kxEntityDetector* detector : made)
    {
        // Set before Add, so the volume is registered with its listener already known.
        detector->listenerId = id;
        owner->Add(detector);
        detectors.push_back(detector->id);
    }
}

void kxVolumeTrigger::GetTargets(kxTriggerTargets* targets)
{
    // Volumes can vanish by themselves, and their handles are dropped here when somebody asks; a
    // trigger only appends to the list.
    std::erase_if(detectors,
                  [this](std::int32_t handle) { return kxEntityManager::FindEntity(owner, handle) == nullptr; });
    targets->insert(targets->end(), detectors.begin(), detectors.end());
}

void kxVolumeTrigger::GetPlacement(kxTriggerOrientationPayload* payload)
{
    payload->position = centre;
}

void kxVolumeTrigger::DrawMarker(const kxTriggerRenderPayload* payload)
{
    if (attachSources.empty())
    {
        DrawSphere(centre, radius, payload->layer);
        return;
    }
    for (const std::int32_t source : attachSources)
    {
        kxTriggerOrientationPayload place;
        if (owner != nullptr && owner->HandleById(source, kxTriggerOrientation, place) != 0)
        {
            Matrix4 frame;
            frame.SetRotationTranslation(place.rotation, place.position);
            // The centre is an offset in the source's frame: (0, 5, 0) from an unturned source at
            // (100, 0, 0) draws the sphere at (100, 5, 0).
            DrawSphere(centre.TransformCoord(frame), radius, payload->layer);
        }
    }
}

void kxVolumeTrigger::OnEnter(kxVolumePayload* report)
{
    PassVolumeReport(owner, kxVolumeEnter, enterLinks, *report);
}

void kxVolumeTrigger::OnLeave(kxVolumePayload* report)
{
    PassVolumeReport(owner, kxVolumeLeave, leaveLinks, *report);
}

void kxVolumeTrigger::Save(kxDumpWriter* writer)
{
    writer->WriteInt32(volumeKind);
    writer->WriteVec3(centre);
    writer->WriteFloat(radius);
    writer->WriteByte(autoDestroy);
    WriteBox(*writer, box);
    // Load reads the lists in this same order. The placed volumes and the enabled flag are not
    // part of the file.
    for (const std::vector<std::int32_t>* list : {&enterLinks, &leaveLinks, &filterSources, &attachSources})
    {
        writer->WriteObjectList(*list);
    }
}

void kxVolumeTrigger::Load(kxDumpReader* reader)
{
    volumeKind = reader->ReadInt32();
    centre = reader->ReadVec3();
    radius = reader->ReadFloat();
    autoDestroy = reader->ReadByte();
    ReadBox(*reader, box);
    for (std::vector<std::int32_t>* list : {&enterLinks, &leaveLinks, &filterSources, &attachSources})
    {
        reader->ReadObjectList(*list);
    }
}
