#pragma once
// The nodes of a network match. kxMPCreateCar builds one car per player of its subject (a
// kxScriptMPCarParameter) at its spawn points, under handles the host hands out and sends to the peers,
// gives the local player's car a human driver, keeps its side's score and respawns wrecked cars.
// kxMPAction offers a score action to its receivers (or their targets) and mirrors it to the peers.
// kxMPScoreMenu shows the score table while Tab is held and ends the match when a score reaches its limit.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"
#include "game/mission/core/Trigger.h"

class kxCar;
class kxScriptMPCarParameter;

constexpr std::int32_t kMaxMatchPlayers = 32;

// 260 bytes: the parameter object's handle, then one spawn-point and one car handle per player.
struct kxMPCreateCarPayload
{
    std::int32_t subject = 0;
    std::int32_t spawnPoints[kMaxMatchPlayers] = {};
    std::int32_t cars[kMaxMatchPlayers] = {};
};
static_assert(sizeof(kxMPCreateCarPayload) == 260);

extern const kxTypeName kxMPCreateCarMessage;

class kxMPAction : public kxTrigger
{
    KX_DECLARE_TYPE(kxMPAction)
    KX_DECLARE_HANDLERS(kxMPAction, kxTrigger, kxOn<kxTriggerMessage, &kxMPAction::OnTrigger>,
                        kxOn<kxSerializeLoad, &kxMPAction::Load>, kxOn<kxSerializeSave, &kxMPAction::Save>)

public:
    // From this data version on the receivers are a counted list.
    static constexpr std::int32_t kListVersion = 19;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnTrigger(const std::int32_t* subject);

    std::vector<std::int32_t> targetSources;
    // Asked for the handle sent as the action's parameter.
    std::int32_t parameterSource = 0;
    // 0 add score, 1 del score, 2 add death, 3 del death, 4 add kill, 5 del kill, 6 end game.
    std::int32_t action = 0;
    std::int32_t value = 1;
};

class kxMPCreateCar : public kxTrigger
{
    KX_DECLARE_TYPE(kxMPCreateCar)
    KX_DECLARE_HANDLERS(kxMPCreateCar, kxTrigger, kxOn<kxUpdate, &kxMPCreateCar::OnUpdate>,
                        kxOn<kxTriggerMessage, &kxMPCreateCar::OnTrigger>,
                        kxOn<kxMPCreateCarMessage, &kxMPCreateCar::OnMPCreateCarMessage>,
                        kxOn<kxGetTriggerTarget, &kxMPCreateCar::GetTargets>,
                        kxOn<kxSerializeLoad, &kxMPCreateCar::Load>, kxOn<kxSerializeSave, &kxMPCreateCar::Save>,
                        kxOn<kxMPActionMessage, &kxMPCreateCar::OnMPAction>)

public:
    // A wrecked car comes back after this many seconds.
    static constexpr float kRespawnDelay = 4.0f;

    // A client takes the host's create-car message and score actions; everything else goes by the base.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnUpdate(const float* dt);
    void OnTrigger(const std::int32_t* subject);
    void OnMPCreateCarMessage(void* payload, std::int32_t size, std::int32_t sender);
    void GetTargets(kxTriggerTargets* targets);
    void OnMPAction(const kxMPActionPayload* payload);

    std::vector<std::int32_t> createdCars;
    // Nodes that answer kxOrientation with a placement.
    std::vector<std::int32_t> spawnPoints;
    std::uint8_t randomLocations = 0;
    // The editor writes its speed into z.
    Vec3 velocity;
    float health = 1000.0f;
    float maxHealth = 1000.0f;
    std::uint8_t hornOn = 0;
    std::uint8_t lightsOn = 0;
    std::u16string driverModel;
    float priority = 0.5f;
    // Not saved: the side's name (from the parameter object) and score.
    std::u16string teamName;
    std::int32_t teamScore = 0;

private:
    // The subject as a match parameter with a player count a message can carry; null otherwise.
    kxScriptMPCarParameter* MatchParameter(std::int32_t subject) const;
    // Builds the cars of the match; `message` holds the spawn points and handles when the host chose them.
    void BuildCars(const kxScriptMPCarParameter& parameter, kxMPCreateCarPayload& message, bool fromHost);
    kxCar* BuildCar(std::int32_t typeIndex, std::int32_t skin, std::int32_t spawnPoint, std::int32_t handle);
    void SetUpDriver(kxCar& car, std::int32_t playerId);
};

class kxMPScoreMenu : public kxTrigger
{
    KX_DECLARE_TYPE(kxMPScoreMenu)
    KX_DECLARE_HANDLERS(kxMPScoreMenu, kxTrigger, kxOn<kxMPActionMessage, &kxMPScoreMenu::OnMPAction>,
                        kxOn<kxTriggerMessage, &kxMPScoreMenu::OnTrigger>, kxOn<kxUpdate, &kxMPScoreMenu::OnUpdate>,
                        kxOn<kxRender, &kxMPScoreMenu::OnRender>, kxOn<kxSerializeLoad, &kxMPScoreMenu::Load>,
                        kxOn<kxSerializeSave, &kxMPScoreMenu::Save>)

public:
    // Seconds from the end of the match to the main menu, on the host or outside a network game.
    static constexpr float kEndDelay = 10.0f;

    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnMPAction(const kxMPActionPayload* payload);
    void OnTrigger() {}
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);

    float endTimer = 0.0f;
    std::uint8_t roundOver = 0;
    // The kxMPCreateCar nodes whose cars and scores are shown.
    std::vector<std::int32_t> teams;
    // Not saved; 0 switches the check off.
    std::int32_t scoreLimit = 10;

private:
    void EndRound();
};
