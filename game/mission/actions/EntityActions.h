#pragma once
// Nodes that act on the entities other nodes made. Each finds its entities by asking nodes for their
// targets (kxGetTriggerTarget) and skips handles that are 0, unregistered or without a receiver.
//   - kxDestroyEntity deletes the targets of each linked node (relayed: the peers delete them too).
//   - kxDestroyAIDriver deletes the drivers of the linked nodes' cars, optionally leaving the car.
//   - kxHurtEntity sends one forced damage message to the targets of its target nodes (or the subject's).
//   - kxEntityKilledEvent listens to entities and fires when one dies (mode 0) or all have (mode 1).
//   - kxModifyPed gives script pedestrians a new mode, animation, health, priority and target.
//   - kxModifyCharacter is kept for the editor's scripts and does nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "game/common/GameMessages.h"
#include "game/mission/core/Trigger.h"

class kxAnimation;

class kxDestroyEntity : public kxTrigger
{
    KX_DECLARE_TYPE(kxDestroyEntity)
    KX_DECLARE_HANDLERS(kxDestroyEntity, kxTrigger, kxOn<kxTriggerMessage, &kxDestroyEntity::OnTrigger>)

public:
    void OnTrigger(const std::int32_t* subject);
};

class kxDestroyAIDriver : public kxTrigger
{
    KX_DECLARE_TYPE(kxDestroyAIDriver)
    KX_DECLARE_HANDLERS(kxDestroyAIDriver, kxTrigger, kxOn<kxTriggerMessage, &kxDestroyAIDriver::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxDestroyAIDriver::Load>,
                        kxOn<kxSerializeSave, &kxDestroyAIDriver::Save>)

public:
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnTrigger(const std::int32_t* subject);

    std::uint8_t keepCar = 0;
};

class kxHurtEntity : public kxTrigger
{
    KX_DECLARE_TYPE(kxHurtEntity)
    KX_DECLARE_HANDLERS(kxHurtEntity, kxTrigger, kxOn<kxTriggerMessage, &kxHurtEntity::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxHurtEntity::Load>, kxOn<kxSerializeSave, &kxHurtEntity::Save>)

public:
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnTrigger(const std::int32_t* subject);

    std::vector<std::int32_t> targetNodes;
    std::int32_t attackerNode = 0;
    std::int32_t damageKind = kxDamagePayload::kMelee;
    float amount = 0.0f;
};

class kxEntityKilledEvent : public kxTrigger
{
    KX_DECLARE_TYPE(kxEntityKilledEvent)
    KX_DECLARE_HANDLERS(kxEntityKilledEvent, kxTrigger, kxOn<kxTriggerMessage, &kxEntityKilledEvent::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxEntityKilledEvent::GetTargets>,
                        kxOn<kxEntityKilled, &kxEntityKilledEvent::OnEntityKilled>,
                        kxOn<kxSerializeLoad, &kxEntityKilledEvent::Load>,
                        kxOn<kxSerializeSave, &kxEntityKilledEvent::Save>)

public:
    static constexpr std::int32_t kEveryDeath = 0;
    static constexpr std::int32_t kAllDead = 1;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnTrigger(const std::int32_t* subject);
    void GetTargets(kxTriggerTargets* targets);
    void OnEntityKilled(const kxEntityKilledPayload* payload);

    // 0 reports the victim, 1 the killer.
    std::int32_t referKiller = 0;
    std::int32_t fireMode = kEveryDeath;
    std::vector<std::int32_t> watched;
    std::int32_t lastReported = 0;
};

class kxModifyPed : public kxTrigger
{
    KX_DECLARE_TYPE(kxModifyPed)
    KX_DECLARE_HANDLERS(kxModifyPed, kxTrigger, kxOn<kxTriggerMessage, &kxModifyPed::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxModifyPed::GetTargets>,
                        kxOn<kxSerializeLoad, &kxModifyPed::Load>, kxOn<kxSerializeSave, &kxModifyPed::Save>)

public:
    static constexpr std::int32_t kPriorityVersion = 12;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnTrigger(const std::int32_t* subject);
    void GetTargets(kxTriggerTargets* targets);

    std::uint8_t setMode = 0;
    std::int32_t mode = 0;
    std::uint8_t playAnimation = 0;
    std::u16string animationName;
    // Saved and read; the values are always applied.
    std::uint8_t healthFlag = 0;
    float health = 25.0f;
    std::uint8_t maxHealthFlag = 0;
    float maxHealth = 25.0f;
    std::int32_t targetNode = 0;
    std::vector<std::int32_t> pedNodes;
    std::uint8_t priorityFlag = 0;
    float targetPriority = 0.35f;

    // Loaded once, kept for the run: pedestrians may still play it after the node has gone.
    kxAnimation* animation = nullptr;
    std::vector<std::int32_t> changed;
};

class kxModifyCharacter : public kxTrigger
{
    KX_DECLARE_TYPE(kxModifyCharacter)
    KX_DECLARE_HANDLERS(kxModifyCharacter, kxTrigger, kxOn<kxTriggerMessage, &kxModifyCharacter::OnTrigger>)

public:
    void OnTrigger() {}
};
