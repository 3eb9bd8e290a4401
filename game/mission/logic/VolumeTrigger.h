#pragma once
// kxVolumeTrigger watches a sphere in the world. Each trigger places new sensor volumes (kxEntityDetector)
// that watch the targets of its filter nodes (or of the trigger's subject) and report to it; it passes
// their enter and leave reports on to its enter and leave links. The sphere is fixed in the world, or
// follows the last target of each of its attach nodes (one volume each), its centre then an offset in that
// entity's frame.
//
// It is not a kxTrigger: its four lists are its own, its table has no fall-back, so enable and disable
// nodes cannot switch it, and it never fires links of its own. Its file holds its own fields, then its box
// and the four lists; there are no base fields.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/TriggerMessages.h"

class kxMeshInstance;

class kxVolumeTrigger : public kxEntity
{
    KX_DECLARE_TYPE(kxVolumeTrigger)
    KX_DECLARE_HANDLERS(kxVolumeTrigger, kxEntity, kxOn<kxTriggerDestroy, &kxVolumeTrigger::Destroy>,
                        kxOn<kxTriggerMessage, &kxVolumeTrigger::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxVolumeTrigger::GetTargets>,
                        kxOn<kxTriggerOrientation, &kxVolumeTrigger::GetPlacement>,
                        kxOn<kxTriggerRender, &kxVolumeTrigger::DrawMarker>,
                        kxOn<kxVolumeEnter, &kxVolumeTrigger::OnEnter>, kxOn<kxVolumeLeave, &kxVolumeTrigger::OnLeave>,
                        kxOn<kxSerializeLoad, &kxVolumeTrigger::Load>, kxOn<kxSerializeSave, &kxVolumeTrigger::Save>)

public:
    // Only the local machine drives it (it has no relay).
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    void OnTrigger(const std::int32_t* subject);
    // The sensor volumes that still live.
    void GetTargets(kxTriggerTargets* targets);
    void GetPlacement(kxTriggerOrientationPayload* payload);
    void DrawMarker(const kxTriggerRenderPayload* payload);
    void OnEnter(kxVolumePayload* report);
    void OnLeave(kxVolumePayload* report);
    void Save(kxDumpWriter* writer);
    void Load(kxDumpReader* reader);

    std::int32_t box[4] = {};
    // Tested by the trigger; no message changes it.
    std::uint8_t enabled = 1;
    std::vector<std::int32_t> detectors;
    // The editor's sphere, box or plane; the game always builds a sphere.
    std::int32_t volumeKind = 0;
    Vec3 centre;
    float radius = 10.0f;
    // Handed to each volume: it goes when the entity it follows is gone.
    std::uint8_t autoDestroy = 1;
    std::vector<std::int32_t> attachSources;
    std::vector<std::int32_t> filterSources;
    std::vector<std::int32_t> enterLinks;
    std::vector<std::int32_t> leaveLinks;

    // One sphere mesh for every volume trigger's marker, loaded with the first marker drawn.
    static std::unique_ptr<kxMeshInstance> markerSphere;
};

// Delivers a report, as the same message, to every registered node of the list, in order.
void PassVolumeReport(kxEntityManager* manager, const kxTypeName& message, const std::vector<std::int32_t>& list,
                      kxVolumePayload& report);
