#pragma once
// A decorative model (a blimp, say) that wanders through the city along the decoration graph, taking no
// part in physics or play. It starts at its route's first node facing the second, turns smoothly towards
// the node it heads for, moves forward at a speed that eases towards that node's speed, and on reaching it
// picks a free neighbour; with none it starts again from its route's start. It is drawn through the
// visibility manager, as every entity that answers kxVisTest.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"

class kxMeshInstance;
struct kxDecoPathNode;

class kxDecoObject : public kxEntity
{
    KX_DECLARE_TYPE(kxDecoObject)
    KX_DECLARE_HANDLERS(kxDecoObject, kxEntity, kxOn<kxGameReset, &kxDecoObject::OnGameReset>,
                        kxOn<kxSceneAdd, &kxDecoObject::OnSceneAdd>,
                        kxOn<kxSceneDel, &kxDecoObject::OnSceneDel>, kxOn<kxUpdate, &kxDecoObject::OnUpdate>,
                        kxOn<kxVisTest, &kxDecoObject::OnVisTest>, kxOn<kxRender, &kxDecoObject::OnRender>)

public:
    // How fast the speed follows the target node's speed, per second.
    static constexpr float kSpeedFollow = 2.5f;
    // Share of the camera's far distance within which the object can be seen.
    static constexpr float kViewShare = 0.25f;

    kxDecoObject();
    // The model goes with the object.
    ~kxDecoObject() override;

    // Back at the route's start, facing its second node, at rest.
    virtual void OnGameReset(void* payload);
    virtual void OnSceneAdd(void* payload);
    virtual void OnSceneDel(void* payload);
    virtual void OnUpdate(const float* dt);
    // Sets the visible flag when in view; the draw flag stays.
    virtual void OnVisTest(kxVisTestPayload* payload);
    virtual void OnRender(const kxRenderPayload* payload);

    // The model turned half a turn about its vertical axis, then rotated and placed.
    Matrix4 DrawingMatrix() const;

    Vec3 position;
    Quaternion orientation = IdentityQuaternion;
    // World units per second.
    float speed = 0.0f;
    // In the decoration graph's node list.
    kxDecoPathNode* target = nullptr;
    std::unique_ptr<kxMeshInstance> model;
    // Indices into the decoration graph's nodes: the start, then the first target; the rest are not used.
    std::vector<std::int32_t> route;
};
