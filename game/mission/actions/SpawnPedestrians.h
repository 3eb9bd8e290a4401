#pragma once
// The node that keeps the pavements peopled: it builds a fixed pool of street pedestrians when loaded and,
// once triggered, moves them in and out of the scene as the viewers move. New ones appear on the pedestrian
// graph in a ring around every viewer and inside its (widened) camera view; ones far off and out of every
// view go back to the pool. The viewers are the targets of the referenced nodes, or the game camera when
// the list is empty. Each machine runs its own: pedestrians are never sent to the peers.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/mission/core/Trigger.h"
#include "game/vehicles/SpawnView.h"

class kxAmbientPed;
class kxCamera;

class kxSpawnPedestrians : public kxTrigger
{
    KX_DECLARE_TYPE(kxSpawnPedestrians)
    KX_DECLARE_HANDLERS(kxSpawnPedestrians, kxTrigger, kxOn<kxUpdate, &kxSpawnPedestrians::OnUpdate>,
                        kxOn<kxTriggerDestroy, &kxEntity::Destroy>,
                        kxOn<kxTriggerMessage, &kxSpawnPedestrians::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxSpawnPedestrians::GetTargets>,
                        kxOn<kxSerializeLoad, &kxSpawnPedestrians::Load>,
                        kxOn<kxSerializeSave, &kxSpawnPedestrians::Save>,
                        kxOn<kxCollisionCull, &kxSpawnPedestrians::OnCollisionCull>)

public:
    // A file asking for more is refused: the pool is built in one go at load.
    static constexpr std::int32_t kMostPedestrians = 1024;
    // How much wider than the camera's the view is where pedestrians may not pop up.
    static constexpr float kGameCameraWidening = 1.5f;
    static constexpr float kTargetCameraWidening = 1.25f;
    // Refills after the first appear this far out, as a share of the outer radius.
    static constexpr float kRefillRing = 0.75f;

    kxSpawnPedestrians();
    // Deletes the pooled pedestrians; those in the scene are the scene's to clean up.
    ~kxSpawnPedestrians() override;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnUpdate(const float* dt);
    void OnTrigger(const std::int32_t* subject);
    void GetTargets(kxTriggerTargets* targets);
    void OnCollisionCull(kxCollisionCullPayload* payload);

    // The spawn views of the moment; in start mode the ring reaches in to the inner radius.
    void RebuildViews(bool startMode);
    // One pedestrian onto a free node that every view accepts; false when none was placed.
    bool SpawnOne();

    std::vector<std::int32_t> references;
    float outerRadius = 3000.0f;
    float innerRadius = 1000.0f;
    float keepRadius = 3500.0f;
    std::int32_t pedestrianCount = 64;
    // Saved and loaded; nothing uses them.
    std::int32_t spareValue = 0;
    std::uint8_t fillAtStart = 1;
    std::uint8_t spareFlag = 1;

    std::uint8_t active = 0;
    std::vector<kxAmbientPed*> idle;
    std::vector<kxAmbientPed*> inScene;
    std::vector<SpawnView> views;
    kxCollisionSphere clearance{1.0f};
    std::int32_t hits = 0;

private:
    void AddCameraView(const kxCamera& camera, float widening, float innerSquared);
    // Into the clearance sphere's space (the game's physics) once there is one.
    void PrepareClearance();
};
