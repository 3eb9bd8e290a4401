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
#include "game/mission/actions/Spawner.h"

class kxAmbientPed;
class kxCamera;

class kxSpawnPedestrians : public kxSpawner
{
    KX_DECLARE_TYPE(kxSpawnPedestrians)
    KX_DECLARE_HANDLERS(kxSpawnPedestrians, kxTrigger, kxOn<kxUpdate, &kxSpawnPedestrians::OnUpdate>,
                        kxOn<kxTriggerDestroy, &kxEntity::Destroy>,
                        kxOn<kxTriggerMessage, &kxSpawnPedestrians::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxSpawnPedestrians::GetTargets>,
                        kxOn<kxSerializeLoad, &kxSpawnPedestrians::Load>,
                        kxOn<kxSerializeSave, &kxSpawnPedestrians::Save>,
                        kxOn<kxCollisionCull, &kxSpawner::OnCollisionCull>)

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

    void Load(kxDumpReader* reader) override;
    void OnUpdate(const float* dt);
    void OnTrigger(const std::int32_t* subject);
    void GetTargets(kxTriggerTargets* targets);

    // The spawn views of the moment; in start mode the ring reaches in to the inner radius.
    void RebuildViews(bool startMode);
    // One pedestrian onto a free node that every view accepts; false when none was placed.
    bool SpawnOne();

    std::vector<kxAmbientPed*> idle;
    std::vector<kxAmbientPed*> inScene;

private:
    void AddCameraView(const kxCamera& camera, float widening, float innerSquared);
};
