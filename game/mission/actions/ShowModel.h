#pragma once
// The node that shows a model in the world, by default "Models\Arrow.KXM" (the sample scripts name their
// 20-unit marker "Models\Marker.KXM"), to mark what the player must reach or watch: placed by its own
// offset and rotation in world space, or on top of the last target of each of its target nodes. A dead
// target (health 0 of a non-zero maximum) shows no marker. A trigger makes the model, a reset or the node's
// end takes it away.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/mission/core/Trigger.h"

class kxMeshInstance;

class kxShowModel : public kxTrigger
{
    KX_DECLARE_TYPE(kxShowModel)
    KX_DECLARE_HANDLERS(kxShowModel, kxTrigger, kxOn<kxTriggerDestroy, &kxShowModel::OnDestroy>,
                        kxOn<kxTriggerReset, &kxShowModel::OnReset>,
                        kxOn<kxTriggerMessage, &kxShowModel::OnTrigger>,
                        kxOn<kxRender, &kxShowModel::OnRender>,
                        kxOn<kxTriggerOrientation, &kxShowModel::GetPlacement>,
                        kxOn<kxTriggerRender, &kxShowModel::DrawMarker>,
                        kxOn<kxSerializeLoad, &kxShowModel::Load>, kxOn<kxSerializeSave, &kxShowModel::Save>)

public:
    // From this data version on the target nodes are a counted list; before it a single reference.
    static constexpr std::int32_t kTargetListVersion = 16;

    kxShowModel();
    ~kxShowModel() override;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnDestroy();
    void OnReset();
    void OnTrigger(const std::int32_t* subject);
    void OnRender(const kxRenderPayload* payload);
    void GetPlacement(kxTriggerOrientationPayload* payload);
    void DrawMarker(const kxTriggerRenderPayload* payload);

    // The offset and rotation as one transform.
    Matrix4 LocalTransform() const;

    std::u16string modelName = u"Models\\Arrow.KXM";
    // Saved; nothing uses it.
    std::uint8_t collision = 0;
    std::vector<std::int32_t> targetNodes;
    Vec3 offset;
    Quaternion rotation = IdentityQuaternion;
    // Present while shown.
    std::unique_ptr<kxMeshInstance> model;

private:
    void MakeModel();
    void Draw(const Matrix4& placement, std::int32_t pass, std::int32_t styleKey);
};
