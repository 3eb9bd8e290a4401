#pragma once
// kxTaxiManager: the node that runs a taxi game. Triggered, it takes the cars to watch (those of its car
// nodes, or its subject's) and gives each its driver: a remote driver for a network player, a race driver
// for a computer player, the local player's human driver otherwise. Every update it keeps the career's
// record of each watched car current, bills and drops a wrecked or empty car in single player (a network
// car is respawned by the host after 5 s), and with Auto Finish wins as soon as a watched car holds the
// target cash: the cash joins the career money and the node's links fire. An empty watch list after a
// removal loses the game: the failure links fire. A reset decides the game at once. It draws the cash panel,
// the fading caption the passengers set and the target line.
//
// Stored after the class: target cash (-1 for none), Auto Finish (data version 38 on), the failure links,
// the car nodes, then the node base.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/mission/core/Trigger.h"
#include "game/taxi/TaxiMessages.h"

class kxCar;
class kxFont;
class kxTexture;

// Shows the text as the game mode's caption; one that comes in the same world step as the caption before
// (a fare that gives up and the next fare its failure brings) waits until that one has faded, rather than
// replacing it unseen.
void ShowTaxiCaption(const std::u16string& text, kxFont* font);

class kxTaxiManager : public kxTrigger
{
    KX_DECLARE_TYPE(kxTaxiManager)
    KX_DECLARE_HANDLERS(kxTaxiManager, kxTrigger, kxOn<kxTriggerReset, &kxTaxiManager::OnTriggerReset>,
                        kxOn<kxTriggerMessage, &kxTaxiManager::OnTrigger>, kxOn<kxUserInput, &kxTaxiManager::Ignore>,
                        kxOn<kxUpdate, &kxTaxiManager::Update>, kxOn<kxRender, &kxTaxiManager::Render>,
                        kxOn<kxTaxiRespawnMessage, &kxTaxiManager::OnRespawn>,
                        kxOn<kxSerializeLoad, &kxTaxiManager::Load>, kxOn<kxSerializeSave, &kxTaxiManager::Save>)

public:
    // The first data version whose files hold Auto Finish.
    static constexpr std::int32_t kAutoFinishVersion = 38;
    // A network car is put back this long after it was wrecked or ran dry.
    static constexpr float kRespawnDelay = 5.0f;
    static constexpr std::int32_t kWonCaption = 99114;
    static constexpr std::int32_t kLostCaption = 99115;

    // The host's respawns reach the peers' managers; nothing else from the network does.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    kxTaxiManager();
    // Gives the panel's picture back to the video device.
    ~kxTaxiManager() override;

    void Ignore() {}
    void OnTrigger(const std::int32_t* subject);
    void OnTriggerReset();
    void Update(const float* dt);
    void Render(const kxRenderPayload* payload);
    void OnRespawn(void* payload, std::int32_t size, std::int32_t sender);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // The car's cash; 0 for a handle that is not a registered car.
    float GetCarCash(std::int32_t car) const;

    std::vector<std::int32_t> watchedNodes;
    kxTexture* hudTexture = nullptr;
    Vec2 panelPosition;
    std::int32_t targetCash = -1;
    std::uint8_t autoFinish = 1;
    std::vector<std::int32_t> failureLinks;
    std::vector<std::int32_t> carNodes;

private:
    void CreateDriver(kxCar& car);
    // Drops the watched node; the game is lost when none is left.
    void Unwatch(std::int32_t node);
    void ShowCaption(std::int32_t key);
    // The local car is among the watched nodes' cars.
    bool WatchesLocalCar() const;
};
