#pragma once
// The pedestrians that people the streets. kxAmbientPed walks the city's pedestrian graph and takes fright
// at danger (the detectors a dying pedestrian or gunfire leaves): it runs off to another part of the graph,
// turns back, or, once it has been chased around too often, kneels and prays facing the danger.
// kxHookerPed stands at her corner showing off; frightened she runs or prays (she never turns back), and a
// game reset sends her home instead of deleting her.
#include <cstdint>
#include <memory>

#include "game/common/OcclusionMessages.h"
#include "game/vehicles/people/PedPathNode.h"
#include "game/vehicles/people/Pedestrian.h"

class kxAmbientPed : public kxSmartPed
{
    KX_DECLARE_TYPE(kxAmbientPed)
    KX_DECLARE_HANDLERS(kxAmbientPed, kxSmartPed, kxOn<kxCollision, &kxAmbientPed::OnCollision>)

public:
    // Re-routes after which a frightened pedestrian gives up running and prays.
    static constexpr std::int32_t kFleeLimit = 25;
    // Category bit of the danger detectors.
    static constexpr std::uint32_t kDangerCategory = 8192;

    // The length of the last world step, as the game state sends it with kxUserInput; fear grows by it.
    static inline float StepLength = 1.0f / 75.0f;

    explicit kxAmbientPed(kxPedType* pedType);

    // Walks from the node to its first neighbour, `offset` to the side of the path, and joins the scene.
    void SpawnOnPath(kxPedPathNode* node, float offset);
    ::Box GetBoundingBox() const { return box.GetBoundingBox(); }

    void OnSceneAdd() override;
    void OnFloorContact(const Vec3& normal, float distance) override;
    void OnUpdate(const float* dt) override;
    void OnDamage(kxDamagePayload* payload) override;
    virtual void OnCollision(kxCollisionPayload* payload);

    float fearTimer = 0.0f;
    std::int32_t fleeCount = 0;
    Vec3 dangerPoint;
    std::uint8_t praysWhenFrightened = 0;
    std::uint8_t facesDanger = 0;

protected:
    // For the hooker, who loads her type herself.
    kxAmbientPed() = default;
    void LoadAmbient(kxPedType* pedType);
    // A node of the graph 100 to 1000 units away to run to; null when there is none or only the node just
    // left.
    kxPedPathNode* PickEscapeNode() const;
    // Re-routes to an escape node; false when there is none.
    bool RunToEscapeNode();
    void RunBack();
    // The reaction when re-routing is not taken or fails.
    void GiveUp(const Vec3& danger);
};

class kxHookerPed : public kxAmbientPed
{
    KX_DECLARE_TYPE(kxHookerPed)
    KX_DECLARE_HANDLERS(kxHookerPed, kxAmbientPed, kxOn<kxOcclusionData, &kxHookerPed::OnOcclusionData>,
                        kxOn<kxOcclusionRender, &kxHookerPed::OnOcclusionRender>)

public:
    static constexpr float kHealth = 5.0f;

    explicit kxHookerPed(kxPedType* pedType);
    ~kxHookerPed() override;

    // Stands at the first point facing the second and joins the game's registry.
    void Place(const Vec3& point, const Vec3& secondPoint);
    void OnGameReset() override;
    void OnSceneAdd() override;
    // She hides what lies behind her corner: her type's box at home, counted to half the view distance.
    void OnOcclusionData(kxOcclusionDataPayload* payload);
    // Drawn as a box twice her type's size where she stands now.
    void OnOcclusionRender(kxOcclusionRenderPayload* payload);

    Vec3 home;
    Quaternion homeRotation = IdentityQuaternion;
    kxPedPathNode homeNode;
    kxPedPathNode facingNode;

private:
    void Show();

    // "Models\UnitBox.KXM", made the first time she is drawn as an occluder.
    std::unique_ptr<kxMeshInstance> occluderBox;
};
