/*
 * Spawn takes a debris object from the pool, fills it with randomly thrown pieces and registers it
 * with the game's entities; from then on the update and render messages drive it until its
 * lifetime runs out and Release pools it again. A piece names its model by index into the shared
 * model list, so that list must stay unchanged while pieces refer to it. The models are loaded by
 * the first constructor that finds the list empty and are deleted by a callback at the video
 * device's closing.
 */
#include "game/effects/marks/RockDebris.h"

#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/EntityManager.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/Camera.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Video.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/common/VolumeGroups.h"
#include "game/effects/EffectObjects.h"
#include "platform/core/Rand.h"

std::vector<kxMeshInstance*> DebrisModels;
std::vector<kxRockDebris*> RockDebrisPool;

namespace
{

constexpr float kGravityShare = 0.25f;
// Radians a second of a unit spin component.
constexpr float kTurnRate = 5.0f;

void LoadDebrisModels()
{
    // The models are the video device's: they go as it closes, and the next device loads them anew.
    if (gVideo != nullptr)
    {
        gVideo->AtClose([] {
            for (kxMeshInstance* model : DebrisModels)
            {
                delete model;
            }
            // Emptying the list is what lets a later constructor see that the models must be
            // loaded again.
            DebrisModels.clear();
        });
    }
    std::vector<std::u16string> names;
    kxFileSystem::FindFiles(names, u"Models\\Debris*.kxm", false, true);
    for (const std::u16string& name : names)
    {
        auto* model = new kxMeshInstance(u"Models\\" + name, u"");
        model->SetParent(GameWorldParameters);
        DebrisModels.push_back(model);
    }
}

Quaternion Normalized(Quaternion q)
{
    // Four random components can all be zero; the identity then stands in for a division by zero.
    const float length = std::sqrt(q.Dot(q));
    if (length == 0.0f)
    {
        return IdentityQuaternion;
    }
    return Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
}

// x, y and z drawn in the order z, y, x.
Vec3 DrawZYX(float low, float high)
{
    // Separate statements fix the order of the draws, and with it which random number lands in
    // which component.
    const float z = RandomFloat(low, high);
    const float y = RandomFloat(low, high);
    const float x = RandomFloat(low, high);
    return Vec3{x, y, z};
}

} // namespace

kxRockDebris::kxRockDebris()
{
    if (DebrisModels.empty())
    {
        LoadDebrisModels();
    }
}

kxRockDebris* kxRockDebris::Spawn(const Vec3& position, float lifetime, std::int32_t minimumCount,
                                  std::int32_t maximumCount, float speed, bool playSound,
                                  const std::u16string& sound)
{
    // Taken before the check on the models, because constructing a debris object is what loads
    // them. On failure the object goes straight to the pool.
    kxRockDebris* debris = TakeLastOrNew(RockDebrisPool);
    if (DebrisModels.empty() || GameEntities == nullptr)
    {
        GiveBack(RockDebrisPool, debris);
        return nullptr;
    }
    GameEntities->Add(debris);
    // The cast drops the fraction: between 5 and 8, a draw of 7.9 gives 7 pieces.
    const auto count = static_cast<std::int32_t>(
        RandomFloat(static_cast<float>(minimumCount), static_cast<float>(maximumCount)));
    // A pooled object still holds the pieces of its last use.
    debris->pieces.clear();
    const auto models = static_cast<std::int32_t>(DebrisModels.size());
    for (std::int32_t i = 0; i < count; ++i)
    {
        Piece piece;
        // The early return above rules out a division by zero models here.
        piece.model = platform::Rand() % models;
        piece.position = position;
        const float w = RandomFloat(0.0f, 1.0f) - 0.5f;
        const float z = RandomFloat(0.0f, 1.0f) - 0.5f;
        const float y = RandomFloat(0.0f, 1.0f) - 0.5f;
        const float x = RandomFloat(0.0f, 1.0f) - 0.5f;
        piece.rotation = Normalized(Quaternion{x, y, z, w});
        const float vz = RandomFloat(-0.25f, 0.25f);
        const float vy = RandomFloat(0.02f, 0.2f);
        const float vx = RandomFloat(-0.25f, 0.25f);
        // Normalizing leaves the ranges to set the direction alone. A draw of (0, 0.02, 0.25) at
        // speed 100 becomes about (0, 8, 99.7), a nearly flat path; y is above zero in every draw,
        // so pieces start upwards.
        piece.velocity = Vec3{vx, vy, vz}.Normalize() * speed;
        // Subtracting a half centres the draws on zero, so a piece can turn either way about each
        // axis.
        piece.spin = (DrawZYX(0.0f, 1.0f) - Vec3{0.5f, 0.5f, 0.5f}).Normalize();
        debris->pieces.push_back(piece);
    }
    debris->lifetime = lifetime;
    if (playSound && gEngine->audio != nullptr)
    {
        gEngine->audio->PlaySound(sound, WorldSoundGroup.GetEffectiveGain(), nullptr);
    }
    return debris;
}

void kxRockDebris::Release()
{
    // Pooled only when the entities really gave it up, so an unregistered object does not enter
    // the pool through here.
    if (owner != nullptr && owner->Remove(this))
    {
        GiveBack(RockDebrisPool, this);
    }
}

void kxRockDebris::OnUpdate(const float* dt)
{
    const float step = *dt;
    const Vec3 gravity = GamePhysics != nullptr ? GamePhysics->GetGravity() * kGravityShare : Vec3{};
    const Vec3 xAxis{1.0f, 0.0f, 0.0f};
    for (Piece& piece : pieces)
    {
        // A spin component of 0.6 in a step of 1/60 second turns the piece by 0.6 * 5 / 60 = 0.05
        // radians. The three turns do not commute, so their order is part of the motion.
        const float turn = kTurnRate * step;
        piece.rotation = piece.rotation.Multiply(Quaternion::FromAxisAngle(UpAxis, piece.spin.x * turn))
                             .Multiply(Quaternion::FromAxisAngle(ZAxis, piece.spin.y * turn))
                             .Multiply(Quaternion::FromAxisAngle(xAxis, -piece.spin.z * turn));
        // Velocity is advanced first and the new value moves the piece. Without physics, gravity
        // is zero and the path is straight.
        piece.velocity += gravity * step;
        piece.position += piece.velocity * step;
    }
    lifetime -= step;
    // Comes after the loop because Release hands the object back to the pool; nothing may use the
    // pieces after it.
    if (lifetime <= 0.0f)
    {
        Release();
    }
}

void kxRockDebris::OnRender(const kxRenderPayload* payload)
{
    if (payload->camera == nullptr)
    {
        return;
    }
    for (const Piece& piece : pieces)
    {
        kxMeshInstance* model = DebrisModels[static_cast<std::size_t>(piece.model)];
        if ((model->passMask & payload->passMask) == 0)
        {
            continue;
        }
        // A copy, since the model and its box are shared by every piece that uses them.
        Box box = model->box;
        box.centre += piece.position;
        if (!payload->camera->frustum.IntersectsBox(box))
        {
            continue;
        }
        Matrix4 matrix = IdentityMatrix;
        matrix.SetRotationTranslation(piece.rotation, piece.position);
        model->Render(matrix, payload->passIndex, payload->styleKey);
    }
}
