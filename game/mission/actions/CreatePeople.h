#pragma once
// Nodes that put people into a mission. kxCreateCharacter builds an on-foot body from a folder below
// "Player" (placed in the world only when "Spawn" is set; a create-human-driver node binds it to a
// player). kxCreatePed builds an armed script pedestrian, places it and gives it its mode, health, special
// animation and target; on the host of a network game it first tells every peer, through
// kxCreatePedMessage addressed to its own handle, to build the same pedestrian under the same handle.
// Both remember what they made, answer kxGetTriggerTarget with it and delete it when the mission ends.
// kxCreateCharacterAI is the editor's node; the game builds none.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "game/mission/core/Trigger.h"

class kxAnimation;

// 8 bytes: int32 subject (not read by the receivers), int32 handle of the new pedestrian. Only the host
// sends it to the peers.
extern const kxTypeName kxCreatePedMessage;

class kxCreateCharacter : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreateCharacter)
    KX_DECLARE_HANDLERS(kxCreateCharacter, kxTrigger, kxOn<kxTriggerDestroy, &kxCreateCharacter::OnDestroy>,
                        kxOn<kxTriggerMessage, &kxCreateCharacter::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxCreateCharacter::GetTargets>,
                        kxOn<kxTriggerRender, &kxCreateCharacter::OnRenderPreview>,
                        kxOn<kxSerializeLoad, &kxCreateCharacter::Load>,
                        kxOn<kxSerializeSave, &kxCreateCharacter::Save>)

public:
    static constexpr std::int32_t kSpawnVersion = 10;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnDestroy();
    void OnTrigger(const std::int32_t* subject);
    void GetTargets(kxTriggerTargets* targets);
    void OnRenderPreview() {}

    std::vector<std::int32_t> createdCharacters;
    std::u16string name;
    // Saved and read; no effect.
    std::int32_t weaponType = 0;
    float health = 150.0f;
    float maxHealth = 150.0f;
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    // Older scripts never place their characters: the editor's default.
    std::uint8_t spawn = 0;
};

class kxCreatePed : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreatePed)
    KX_DECLARE_HANDLERS(kxCreatePed, kxTrigger, kxOn<kxTriggerDestroy, &kxCreatePed::OnDestroy>,
                        kxOn<kxTriggerMessage, &kxCreatePed::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxCreatePed::GetTargets>,
                        kxOn<kxTriggerOrientation, &kxCreatePed::GetPlacement>,
                        kxOn<kxTriggerRender, &kxCreatePed::DrawPreview>,
                        kxOn<kxCreatePedMessage, &kxCreatePed::OnCreatePedMessage>,
                        kxOn<kxSerializeLoad, &kxCreatePed::Load>, kxOn<kxSerializeSave, &kxCreatePed::Save>)

public:
    // A client takes kxCreatePedMessage from the host; everything else goes by the node base's rule.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    static constexpr std::int32_t kPriorityVersion = 12;
    static constexpr std::int32_t kSkinVersion = 39;

    kxCreatePed();
    ~kxCreatePed() override;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnDestroy();
    void OnTrigger(const std::int32_t* subject);
    void OnCreatePedMessage(void* payload, std::int32_t size, std::int32_t sender);
    void GetTargets(kxTriggerTargets* targets);
    void GetPlacement(kxTriggerOrientationPayload* payload);
    void DrawPreview(const kxTriggerRenderPayload* payload);

    std::vector<std::int32_t> createdPeds;
    // Shared by the node's pedestrians; released with the last of them.
    std::unique_ptr<kxAnimation> specialAnimation;
    std::u16string pedType;
    std::int32_t skin = 0;
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    std::int32_t targetNode = 0;
    std::int32_t mode = 0;
    std::u16string animation;
    float health = 25.0f;
    float maxHealth = 25.0f;
    float targetPriority = 0.35f;

private:
    void BuildPed(std::int32_t handle);
};

class kxCreateCharacterAI : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreateCharacterAI)
    KX_DECLARE_HANDLERS(kxCreateCharacterAI, kxTrigger, kxOn<kxTriggerMessage, &kxCreateCharacterAI::OnTrigger>)

public:
    void OnTrigger() {}
};
