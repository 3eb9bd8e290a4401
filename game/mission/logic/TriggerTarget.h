#pragma once
// kxTriggerTarget: a marker node, a place and rotation in the world, or in the frame of the entity it is
// attached to so that it moves with it. Nodes take it as their target (it answers with its own handle),
// and as an entity it answers where it is (kxOrientation) and the weapons' target query, so anything that
// aims at an entity can aim at the marker. Its own offset is turned by the attached entity's rotation,
// and its rotation comes first, then the entity's.
#include <cstdint>

#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"
#include "game/mission/core/Trigger.h"

class kxTriggerTarget : public kxTrigger
{
    KX_DECLARE_TYPE(kxTriggerTarget)
    KX_DECLARE_HANDLERS(kxTriggerTarget, kxTrigger, kxOn<kxTriggerMessage, &kxTriggerTarget::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxTriggerTarget::GetTargets>,
                        kxOn<kxTriggerOrientation, &kxTriggerTarget::GetPlacement>,
                        kxOn<kxTriggerRender, &kxTriggerTarget::DrawMarker>,
                        kxOn<kxOrientation, &kxTriggerTarget::OnOrientation>,
                        kxOn<kxTargetMessage, &kxTriggerTarget::OnTargetMessage>,
                        kxOn<kxSerializeLoad, &kxTriggerTarget::Load>, kxOn<kxSerializeSave, &kxTriggerTarget::Save>)

public:
    static constexpr std::int32_t kRotationVersion = 15;

    // Passes the trigger on with its subject.
    void OnTrigger(const std::int32_t* subject);
    void GetTargets(kxTriggerTargets* targets);
    // The stored place, attached or not.
    void GetPlacement(kxTriggerOrientationPayload* payload);
    void DrawMarker(const kxTriggerRenderPayload* payload);
    void OnOrientation(kxOrientationPayload* payload);
    void OnTargetMessage(kxTargetPayload* payload);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    std::int32_t attached = 0;
};
