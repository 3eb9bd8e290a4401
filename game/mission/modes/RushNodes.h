#pragma once
// The rush mode's nodes. A kxRushCreatePlayer stands for one player position ("Player 1"): it finds the
// rush parameters of that position, lets them configure and fire the create-car nodes on its links, and
// marks the car built as that player's. kxRushStart puts a driver into every player car (the local player's
// own, a race driver for a computer player, a remote driver for another machine's player), holds them for
// a three-second countdown and then lets them go. kxRushEndGame shows the score screen, waits for a key and
// then applies the race to the career and leaves the mission. On a network client the host's relays and
// kxRushEndAction messages drive them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "game/mission/core/Trigger.h"

class kxCar;
class kxRushCreatePlayerParameter;
class kxScoreScreen;
class kxTexture;

// int32 phase: 0 show the scores, 1 conclude the race. Addressed to the end node.
extern const kxTypeName kxRushEndAction;
// Two int32: the game's next entity handle and a subject. Only this machine sends it.
extern const kxTypeName kxDeadSequence;

struct kxDeadSequencePayload
{
    std::int32_t nextHandle = 0;
    std::int32_t subject = 0;
};

class kxRushCreatePlayer : public kxTrigger
{
    KX_DECLARE_TYPE(kxRushCreatePlayer)
    KX_DECLARE_HANDLERS(kxRushCreatePlayer, kxTrigger, kxOn<kxGetTriggerTarget, &kxRushCreatePlayer::GetTargets>,
                        kxOn<kxTriggerReset, &kxRushCreatePlayer::OnReset>,
                        kxOn<kxTriggerMessage, &kxRushCreatePlayer::OnTrigger>,
                        kxOn<kxRender, &kxRushCreatePlayer::OnRender>,
                        kxOn<kxSerializeLoad, &kxRushCreatePlayer::Load>,
                        kxOn<kxSerializeSave, &kxRushCreatePlayer::Save>)

public:
    static constexpr std::int32_t kCarSelectVersion = 24;
    static constexpr std::int32_t kAINameVersion = 32;

    kxRushCreatePlayer();
    ~kxRushCreatePlayer() override;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    // The car this node marked last, when it is still there.
    void GetTargets(kxTriggerTargets* targets);
    void OnReset() {}
    // The subject doubles as the phase on a client: 0 builds the cars, 1 marks them.
    void OnTrigger(const std::int32_t* subject);
    void OnRender(const kxRenderPayload* payload);

    kxTexture* radarIcon = nullptr;
    // The car this node configured last; 0 before.
    std::int32_t car = 0;
    std::u16string name = u"Player 1";
    std::uint8_t allowAI = 1;
    std::uint8_t allowCarSelect = 1;
    // Language text of a computer player's racer name.
    std::int32_t aiName = 0;

private:
    // The listed rush parameters of this position that this node takes.
    std::vector<kxRushCreatePlayerParameter*> MatchingParameters() const;
    void MarkCar(kxRushCreatePlayerParameter& parameter);
};

class kxRushStart : public kxTrigger
{
    KX_DECLARE_TYPE(kxRushStart)
    KX_DECLARE_HANDLERS(kxRushStart, kxTrigger, kxOn<kxTriggerMessage, &kxRushStart::OnTrigger>,
                        kxOn<kxUpdate, &kxRushStart::OnUpdate>, kxOn<kxRender, &kxRushStart::OnRender>,
                        kxOn<kxSerializeLoad, &kxRushStart::Load>, kxOn<kxSerializeSave, &kxRushStart::Save>)

public:
    static constexpr float kCountdown = 3.0f;
    static constexpr std::int32_t kFirstCountText = 60000;

    kxRushStart();
    ~kxRushStart() override;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnTrigger(const std::int32_t* subject);
    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);
    // The start at once, without the countdown: the drivers are made and let go, the links fired.
    void StartNow();
    // The text shown for the countdown's value; 0 for none.
    static std::int32_t CountdownText(float countdown);

    // Seconds to the start; idle at -1 and below.
    float countdown = -1.0f;
    // Handles of the drivers made by the last trigger.
    std::vector<std::int32_t> drivers;
    // Nodes asked for the player cars.
    std::vector<std::int32_t> carSources;

private:
    void CreateDriver(kxCar& car);
    void EnableDrivers();
};

class kxRushEndGame : public kxTrigger
{
    KX_DECLARE_TYPE(kxRushEndGame)
    KX_DECLARE_HANDLERS(kxRushEndGame, kxTrigger, kxOn<kxTriggerDestroy, &kxRushEndGame::OnDestroy>,
                        kxOn<kxTriggerMessage, &kxRushEndGame::OnTrigger>,
                        kxOn<kxDeadSequence, &kxRushEndGame::OnDeadSequence>,
                        kxOn<kxUserInput, &kxRushEndGame::OnUserInput>,
                        kxOn<kxRushEndAction, &kxRushEndGame::OnEndAction>,
                        kxOn<kxSerializeLoad, &kxRushEndGame::Load>, kxOn<kxSerializeSave, &kxRushEndGame::Save>)

public:
    static constexpr std::int32_t kFlagsVersion = 37;

    // A client takes the host's end actions; nobody else reaches the node.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    kxRushEndGame();
    ~kxRushEndGame() override;

    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;
    void OnDestroy();
    void OnTrigger();
    void OnDeadSequence(const kxDeadSequencePayload* payload);
    void OnUserInput();
    void OnEndAction(void* payload, std::int32_t size, std::int32_t sender);

    // Set when an end of race begins, cleared by every new end node: only the first triggered one acts.
    static bool endStarted;

    kxScoreScreen* singleScreen = nullptr;
    kxScoreScreen* multiScreen = nullptr;
    // The handle of the screen in the scene; 0 before it joins.
    std::int32_t screenId = 0;
    std::uint8_t waiting = 0;
    // Set once the race has concluded: the host's word arriving after a client concluded on its own trigger
    // (or a second word) would leave the mission again, from a lobby that already holds the network.
    std::uint8_t concluded = 0;
    std::int32_t respect = 0;
    std::int32_t money = 0;
    // Kept and saved; the game does not use it.
    std::int32_t contacts = 0;
    std::vector<std::u16string> loseCars;
    std::vector<std::u16string> earnCars;
    std::uint8_t showHighScores = 1;
    std::uint8_t endGame = 0;

private:
    // Sends the phase to the peers when hosting, then runs it here.
    void Act(std::int32_t phase);
    void ShowScores();
    void Conclude();
    kxScoreScreen* Screen() const;
    void DeleteScreens();
};
