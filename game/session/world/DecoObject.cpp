/*
 * Moves a decorative object from node to node of a path graph and draws its model. A reset puts it
 * on the first node of its route, facing the second; each update then turns it toward the target,
 * moves it along its own forward axis and eases its speed to the target's. Since it moves where it
 * faces, its path curves round the nodes. The graph must exist and the route hold two valid
 * indices before the object enters the scene.
 */
#include "game/session/world/DecoObject.h"

#include <algorithm>

#include "engine/maths/Camera.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/session/world/PathGraph.h"

namespace
{

// The rotation whose forward axis points along `direction` (normalised here), its up hint the world's up.
Quaternion DecoFacingAlong(Vec3 direction)
{
    Matrix4 axes = IdentityMatrix;
    OrientToForwardY(direction.Normalize(), axes);
    Quaternion rotation;
    return rotation.SetFromMatrix(axes);
}

} // namespace

kxDecoObject::kxDecoObject() = default;

kxDecoObject::~kxDecoObject() = default;

void kxDecoObject::OnGameReset(void*)
{
    speed = 0.0f;
    std::vector<kxDecoPathNode>& nodes = DecoPathGraph->nodes;
    position = nodes[static_cast<std::size_t>(route[0])].position;
    // Points into the graph's vector, so the nodes must not be reallocated while objects travel.
    target = &nodes[static_cast<std::size_t>(route[1])];
    orientation = DecoFacingAlong(target->position - position);
}

void kxDecoObject::OnSceneAdd(void*)
{
    std::uint8_t unused = 0;
    OnGameReset(&unused);
}

void kxDecoObject::OnSceneDel(void*) {}

void kxDecoObject::OnUpdate(const float* step)
{
    const float dt = *step;
    // The step itself is the blend fraction: 0.02 covers 2 percent of the remaining turn.
    orientation = orientation.Slerp(DecoFacingAlong(target->position - position), dt);
    position += orientation.ToMatrix().Row(2) * (speed * dt);
    // At speed 50 with half extents (3, 4, 0), the limit below is max(100, 25), so the node counts
    // as reached within 10 units.
    const Vec3 offset = position - target->position;
    const Vec3 half = model != nullptr ? model->box.halfExtents : Vec3{};
    // A squared distance against a speed and a squared size: a faster object or a larger model moves on
    // farther from the node it reaches.
    if (offset.Dot(offset) < std::max(2.0f * speed, half.Dot(half)))
    {
        target = target->PickFreeNeighbour(true);
        if (target == nullptr)
        {
            OnGameReset(nullptr);
        }
    }
    // The clamp keeps a long step from overshooting the target speed. The target is valid here
    // even at a dead end, because the reset has chosen a new one.
    speed += Clamp(kSpeedFollow * dt, 0.0f, 1.0f) * (target->speed - speed);
}

Matrix4 kxDecoObject::DrawingMatrix() const
{
    Matrix4 matrix = orientation.ToMatrix();
    matrix.SetTranslation(position);
    // The half turn affects only drawing and the visibility box; movement uses the unturned
    // orientation.
    return matrix.PreRotate(UpAxis, kPi);
}

void kxDecoObject::OnVisTest(kxVisTestPayload* payload)
{
    const kxCamera* camera = payload->camera;
    const Vec3 offset = position - camera->Position();
    const float reach = camera->far * kViewShare;
    // Returning early leaves the payload's visible flag as the caller set it, false by default.
    if (reach * reach < offset.Dot(offset) || model == nullptr)
    {
        return;
    }
    payload->visible = camera->frustum.IntersectsBox(TransformBox(model->box, DrawingMatrix()));
}

void kxDecoObject::OnRender(const kxRenderPayload* payload)
{
    if (model != nullptr)
    {
        model->Render(DrawingMatrix(), payload->passIndex, payload->styleKey);
    }
}
