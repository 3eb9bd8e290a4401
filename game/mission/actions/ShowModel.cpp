/*
 * Draws one mesh either at the node's own transform or on top of what its target nodes point to.
 * The model pointer is the on/off state: a trigger creates the mesh, a reset or destroy message
 * drops it, and OnRender does nothing while it is null. Placements are asked for again at each
 * render, so a marker follows a moving target. DrawMarker is a second path, which needs no trigger
 * and uses the target nodes' own placements.
 */
#include "game/mission/actions/ShowModel.h"

#include "engine/core/EntityManager.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/common/GameMessages.h"

// Defaulted here and not in the header, where kxMeshInstance is incomplete and unique_ptr could
// not delete it.
kxShowModel::kxShowModel() = default;

kxShowModel::~kxShowModel() = default;

Matrix4 kxShowModel::LocalTransform() const
{
    Matrix4 local = IdentityMatrix;
    local.SetRotationTranslation(rotation, offset);
    return local;
}

void kxShowModel::MakeModel()
{
    model = std::make_unique<kxMeshInstance>(modelName, u"");
    model->SetParent(GameWorldParameters);
}

// The offset is added to the target's placement: with no rotations, an offset of (0, 5, 0) on a
// target at (10, 0, 0) draws at (10, 5, 0).
void kxShowModel::Draw(const Matrix4& placement, std::int32_t pass, std::int32_t styleKey)
{
    model->Render(LocalTransform().Multiply(placement), pass, styleKey);
}

void kxShowModel::OnDestroy()
{
    model.reset();
    Destroy(nullptr);
}

void kxShowModel::OnReset()
{
    model.reset();
}

void kxShowModel::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    MakeModel();
    ForwardTrigger(*subject, false);
}

void kxShowModel::OnRender(const kxRenderPayload* payload)
{
    if (model == nullptr || (model->UpdatePassMask(payload->styleKey) & payload->passMask) == 0)
    {
        return;
    }
    if (targetNodes.empty())
    {
        Draw(IdentityMatrix, payload->passIndex, payload->styleKey);
        return;
    }
    // Runs over a copy, because asking a node runs its handlers, which could change the list.
    for (const std::int32_t node : std::vector<std::int32_t>(targetNodes))
    {
        kxTriggerTargets targets;
        SendGetTriggerTarget(owner, node, targets);
        if (targets.empty())
        {
            continue;
        }
        const std::int32_t entity = targets.back();
        Matrix4 placement = IdentityMatrix;
        kxTargetPayload target;
        kxOrientationPayload orientation;
        // The target message is tried first because its answer carries health: 0 of 100 hides the
        // marker, 0 of 0 does not. An entity that answers neither message keeps the identity, so
        // the model stands at the node's own offset.
        if (SendTargetMessage(owner, entity, target, 0) != 0)
        {
            if (target.health == 0.0f && target.maxHealth != 0.0f)
            {
                continue;
            }
            placement.SetRotationTranslation(target.rotation, target.position);
        }
        else if (SendOrientation(owner, entity, orientation, 0) != 0)
        {
            placement.SetRotationTranslation(orientation.rotation, orientation.position);
        }
        Draw(placement, payload->passIndex, payload->styleKey);
        if (model == nullptr)
        {
            // A target's answer reset the node.
            return;
        }
    }
}

void kxShowModel::GetPlacement(kxTriggerOrientationPayload* payload)
{
    payload->position = offset;
    payload->rotation = rotation;
}

void kxShowModel::DrawMarker(const kxTriggerRenderPayload* payload)
{
    if (model == nullptr)
    {
        MakeModel();
    }
    if (targetNodes.empty())
    {
        Draw(IdentityMatrix, payload->layer, 0);
        return;
    }
    for (const std::int32_t node : targetNodes)
    {
        kxTriggerOrientationPayload placement;
        // Another node of this type answers through GetPlacement; a node that gives no answer gets
        // no marker.
        if (owner != nullptr && owner->HandleById(node, kxTriggerOrientation, placement) != 0)
        {
            Matrix4 at = IdentityMatrix;
            at.SetRotationTranslation(placement.rotation, placement.position);
            Draw(at, payload->layer, 0);
        }
    }
}

void kxShowModel::Save(kxDumpWriter* writer)
{
    writer->WriteString(modelName);
    writer->WriteByte(collision);
    writer->WriteInt32(static_cast<std::int32_t>(targetNodes.size()));
    for (const std::int32_t node : targetNodes)
    {
        writer->WriteObject(node);
    }
    for (const float value : {offset.x, offset.y, offset.z, rotation.x, rotation.y, rotation.z, rotation.w})
    {
        writer->WriteFloat(value);
    }
    kxTrigger::Save(writer);
}

void kxShowModel::Load(kxDumpReader* reader)
{
    reader->ReadString(modelName);
    collision = reader->ReadByte();
    // Save always writes the counted form; the version passed here tells the older single
    // reference apart.
    ReadReferenceList(*reader, kTargetListVersion, targetNodes);
    for (float* value : {&offset.x, &offset.y, &offset.z, &rotation.x, &rotation.y, &rotation.z, &rotation.w})
    {
        *value = reader->ReadFloat();
    }
    kxTrigger::Load(reader);
}
