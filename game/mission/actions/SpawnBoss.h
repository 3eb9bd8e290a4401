#pragma once
// The node that brings a boss into the world: a chopper ("Chopper") or a tank ("Tank"), names compared
// exactly; any other kind is kept but spawns nothing. It takes the boss's handle itself, so that the nodes
// that follow find the boss by asking it for its target, and on the host of a network game it first tells
// every peer, through kxSpawnBossMessage addressed to its own handle, to make the same boss under the same
// handle. Every trigger makes a further boss; the node never deletes one.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "game/mission/core/Trigger.h"

// 8 bytes: int32 subject (not read by the receivers), int32 boss handle. Only the host sends it.
extern const kxTypeName kxSpawnBossMessage;

class kxSpawnBoss : public kxTrigger
{
    KX_DECLARE_TYPE(kxSpawnBoss)
    KX_DECLARE_HANDLERS(kxSpawnBoss, kxTrigger, kxOn<kxTriggerDestroy, &kxEntity::Destroy>,
                        kxOn<kxTriggerMessage, &kxSpawnBoss::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxSpawnBoss::GetTargets>,
                        kxOn<kxSpawnBossMessage, &kxSpawnBoss::OnSpawnBoss>,
                        kxOn<kxTriggerRender, &kxSpawnBoss::DrawMarker>,
                        kxOn<kxSerializeLoad, &kxSpawnBoss::Load>, kxOn<kxSerializeSave, &kxSpawnBoss::Save>)

public:
    // A client takes kxSpawnBossMessage from the host; everything else goes by the node base's rule.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    // From this data version on the target sources are a counted list; before it a single reference.
    static constexpr std::int32_t kSourceListVersion = 29;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnTrigger(const std::int32_t* subject);
    void OnSpawnBoss(void* payload, std::int32_t size, std::int32_t sender);
    void GetTargets(kxTriggerTargets* targets);
    void DrawMarker(const kxTriggerRenderPayload* payload);

    std::u16string kind = u"Chopper";
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    // Kept and saved; nothing uses it.
    std::int32_t spare = 0;
    std::vector<std::int32_t> targetSources;
    // The newest boss this node made; not saved.
    std::int32_t bossId = 0;

private:
    // Makes the boss of the kind under the handle; the boss handle names it when one was made.
    void SpawnAs(std::int32_t handle);
};
