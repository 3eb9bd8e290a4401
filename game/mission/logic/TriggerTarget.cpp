/*
 * Answers where a marker stands, combining its stored offset with the place of the entity it is
 * attached to. The orientation and target queries ask that entity through the payload itself and
 * fall back to the stored values when it gives no answer. Drawing asks it as well, but by the
 * trigger graph's own orientation message.
 */
#include "game/mission/logic/TriggerTarget.h"

#include "engine/core/EntityManager.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/mission/core/Dump.h"

namespace
{

// Turns the offset first and moves it second; the other order would swing the origin round the
// world's zero. Without rotation, offset (0, 0, 5) at origin (10, 0, 0) gives (10, 0, 5).
Vec3 Offset(const Vec3& offset, const Quaternion& rotation, const Vec3& origin)
{
    return offset.TransformNormal(rotation.ToMatrix()).Add(origin);
}

} // namespace

void kxTriggerTarget::OnTrigger(const std::int32_t* subject)
{
    if (enabled != 0)
    {
        ForwardTrigger(*subject, false);
    }
}

void kxTriggerTarget::GetTargets(kxTriggerTargets* targets)
{
    targets->push_back(id);
}

void kxTriggerTarget::GetPlacement(kxTriggerOrientationPayload* payload)
{
    payload->position = position;
    payload->rotation = rotation;
}

void kxTriggerTarget::OnOrientation(kxOrientationPayload* payload)
{
    payload->position = position;
    payload->rotation = rotation;
    if (SendOrientation(owner, attached, *payload, 0) == 0)
    {
        // Written again because the failed query was handed the payload and may have changed it.
        payload->position = position;
        payload->rotation = rotation;
        return;
    }
    const Quaternion entity = payload->rotation;
    payload->position = Offset(position, entity, payload->position);
    payload->rotation = rotation.Multiply(entity);
}

void kxTriggerTarget::OnTargetMessage(kxTargetPayload* payload)
{
    if (SendTargetMessage(owner, attached, *payload, 0) != 0)
    {
        payload->position = Offset(position, payload->rotation, payload->position);
    }
    else
    {
        payload->position = position;
    }
    // These overwrite what the attached entity filled in, so the asker gets a point to aim at and
    // not that entity's geometry or health.
    payload->geometry = nullptr;
    payload->health = 1.0f;
    payload->maxHealth = 0.0f;
    payload->priority = 1.0f;
}

void kxTriggerTarget::DrawMarker(const kxTriggerRenderPayload*)
{
    kxVideo* video = gEngine != nullptr ? gEngine->video.get() : nullptr;
    if (video == nullptr)
    {
        return;
    }
    Vec3 point = position;
    kxTriggerOrientationPayload place;
    if (owner != nullptr && attached != 0 && owner->HandleById(attached, kxTriggerOrientation, place) != 0)
    {
        point = Offset(position, place.rotation, place.position);
    }
    const Colour white{1.0f, 1.0f, 1.0f, 1.0f};
    const Matrix4 axes = rotation.ToMatrix();
    video->DrawLine(point, point.Add(Vec3{0.0f, 10.0f, 0.0f}), white);
    // Row 2 of the matrix is the marker's own z axis, drawn 10 units long.
    video->DrawLine(point, point.Add(Vec3{axes.m[2][0], axes.m[2][1], axes.m[2][2]}.Scale(10.0f)), white);
}

void kxTriggerTarget::Save(kxDumpWriter* writer)
{
    writer->WriteVec3(position);
    writer->WriteQuaternion(rotation);
    writer->WriteObject(attached);
    kxTrigger::Save(writer);
}

void kxTriggerTarget::Load(kxDumpReader* reader)
{
    position = reader->ReadVec3();
    // Older files hold no rotation; reading one would shift the attached handle and all that
    // follows.
    if (reader->version >= kRotationVersion)
    {
        rotation = reader->ReadQuaternion();
    }
    reader->ReadObject(attached);
    kxTrigger::Load(reader);
}
