#pragma once
// The nodes that put drivers into cars other nodes made. kxCreateAIDriver gives the car each of its car
// sources (or its subject) names last a computer driver that hunts what its target sources name.
// kxCreateHumanDriver makes the local player: a new player slot holding the car and/or the character its
// sources (or its subject) name, driven by a human driver that the game's camera follows. Both run only
// where the mission runs; the peers see the cars through the cars' own messages.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/physics/PhysicsWorld.h"
#include "game/mission/core/Trigger.h"

class kxCar;
class kxEntityManager;
class kxHumanDriver;

// The last handle the node answers with when asked for its targets; 0 for none (or for node 0).
std::int32_t LastNodeTarget(kxEntityManager* manager, std::int32_t node);
// The car's old driver loses the car and goes (deleted through the manager when registered there).
void DropDriver(kxEntityManager* manager, kxCar& car);

// The local player: a new player slot holding the car and/or the character (0 for none), driven by a new
// human driver that the game's camera follows and snaps to; the slot becomes the game's local player and,
// with `tracked`, the car joins the game's tracked entities. Returns the driver.
kxHumanDriver* MakeLocalPlayer(kxEntityManager& owner, std::int32_t car, std::int32_t character, bool tracked);

class kxCreateAIDriver : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreateAIDriver)
    KX_DECLARE_HANDLERS(kxCreateAIDriver, kxTrigger, kxOn<kxTriggerMessage, &kxCreateAIDriver::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxCreateAIDriver::GetTargets>,
                        kxOn<kxSerializeLoad, &kxCreateAIDriver::Load>,
                        kxOn<kxSerializeSave, &kxCreateAIDriver::Save>,
                        kxOn<kxCollisionCull, &kxCreateAIDriver::OnCollisionCull>)

public:
    // The first data versions that hold these fields.
    static constexpr std::int32_t kSpeedVersion = 3;
    static constexpr std::int32_t kCarListVersion = 5;
    static constexpr std::int32_t kControlVersion = 7;
    static constexpr std::int32_t kModelVersion = 8;
    static constexpr std::int32_t kPriorityVersion = 11;
    static constexpr std::int32_t kCrushVersion = 20;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnTrigger(const std::int32_t* subject);
    void GetTargets(kxTriggerTargets* targets);
    // A pair the node is asked about is never collided.
    void OnCollisionCull(kxCollisionCullPayload* payload);

    std::vector<std::int32_t> createdCars;
    std::vector<std::int32_t> carSources;
    std::vector<std::int32_t> targetSources;
    // Saved for the editor; the drivers do not use them.
    std::uint8_t followPath = 0;
    std::u16string firstPathNode;
    std::int32_t weaponLevel = 0;
    std::uint8_t spawnNearTarget = 0;
    std::uint8_t respawnNearTarget = 0;
    std::uint8_t spawnRockets = 0;
    std::uint8_t hornOn = 0;
    std::uint8_t lightsOn = 0;
    std::uint8_t nonAggressive = 0;
    std::uint8_t allowWeaponControl = 1;
    std::uint8_t allowBoostControl = 1;
    std::uint8_t crushTraffic = 0;
    float maxVelocity = 1000000.0f;
    float maxAcceleration = 1.0f;
    std::u16string driverModel;
    float priority = 0.5f;
};

class kxCreateHumanDriver : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreateHumanDriver)
    KX_DECLARE_HANDLERS(kxCreateHumanDriver, kxTrigger, kxOn<kxTriggerReset, &kxCreateHumanDriver::OnReset>,
                        kxOn<kxTriggerMessage, &kxCreateHumanDriver::OnTrigger>,
                        kxOn<kxGetTriggerTarget, &kxCreateHumanDriver::GetTargets>,
                        kxOn<kxSerializeLoad, &kxCreateHumanDriver::Load>,
                        kxOn<kxSerializeSave, &kxCreateHumanDriver::Save>)

public:
    // Version 1 holds one source, 2 to 8 two, from 9 a counted list.
    static constexpr std::int32_t kListVersion = 9;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnReset();
    void OnTrigger(const std::int32_t* subject);
    void GetTargets(kxTriggerTargets* targets);

    std::int32_t driverHandle = 0;
    std::vector<std::int32_t> sources;
};
