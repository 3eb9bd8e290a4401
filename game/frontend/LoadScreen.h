#pragma once
// The loading screen between the menus and the game: a random loading picture with a progress bar while
// the world and the mission script are loaded in small steps, one per frame, then a fade to black and the
// game. In a network game it also keeps the machines in step: every client reports its progress to the
// host twice a second, the host passes each report on to every peer and tells them all when to load the
// script and when to start.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/net/NetMessages.h"
#include "engine/runtime/menu/MenuScreen.h"

class kxTexture;

// A machine's loading progress, as reported (12 bytes on the wire).
extern const kxTypeName kxLoadingMessage;
// The host's next entity identifier: load the script now and number entities from there (4 bytes).
extern const kxTypeName kxLoadScript;
// Every machine is ready (1 byte, not read).
extern const kxTypeName kxStartGame;

// What the multiplayer screen says to a player whose host never started the match (kClientStartDeadline).
constexpr const char16_t* kMatchNotStartedNotice = u"The host did not start the match.";

// One player of a network game as the load screen follows it.
struct kxLoadingPlayer
{
    std::int32_t peerId = 0;
    std::u16string name;
    float progress = 0.0f;
    std::uint8_t loaded = 0;
    // Seconds since the player's last report; a player silent for 10 seconds is not waited for.
    float silence = 0.0f;
    // Not ready when the start's deadline passed: not waited for any more, whatever it reports.
    bool givenUp = false;
    // On the host: seconds the player has had both the order to load the script and its world loaded
    // without reporting the script loaded.
    float scriptWait = 0.0f;
    // Left the match or was dropped while it loaded: not waited for, and its cars go once the match starts.
    bool left = false;
};

class kxLoadScreen final : public kxMenuScreen, public kxEntity
{
    KX_DECLARE_TYPE(kxLoadScreen)
    KX_DECLARE_HANDLERS(kxLoadScreen, kxEntity, kxOn<kxLoadingMessage, &kxLoadScreen::OnLoading>,
                        kxOn<kxLoadScript, &kxLoadScreen::OnLoadScript>,
                        kxOn<kxStartGame, &kxLoadScreen::OnStartGame>,
                        kxOn<kxDisconnectMessage, &kxLoadScreen::OnDisconnect>,
                        kxOn<kxConnectMessage, &kxLoadScreen::OnConnect>)

public:
    static constexpr std::int32_t kLoadingSize = 12;
    static constexpr float kReportInterval = 0.5f;
    static constexpr float kSilenceLimit = 10.0f;
    // The host waits this long, from its Start and whatever steps the load has, for players that keep
    // reporting without getting ready; then it goes on without them, as without a silent one, so that no
    // player can hold the start for ever.
    static constexpr float kStartDeadline = 60.0f;
    // Past the deadline, a player that has loaded its world is loading the script: its report is waited for
    // this long of its own (from when it had the order and its world), then it is not waited for either.
    static constexpr float kScriptReportWait = 10.0f;
    // A client leaves a match its host has not started this long after the start order: past all that an
    // honest host waits for (the deadline, then the script reports), and as long again as a silent host is
    // waited for, so that such a host decides first unless its own load takes longer than that.
    static constexpr float kClientStartDeadline = kStartDeadline + kScriptReportWait + kSilenceLimit;
    static constexpr std::int32_t kStageCount = 10;

    // Reports come from any machine; only the host says when to load and to start, and who left. A peer's
    // leaving (its own word, or the server's notice of its connection gone) speaks for that peer alone.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    // Takes the game state's network references away (the lobby hands them back) and numbers the game's
    // entities from where the last world load left them.
    explicit kxLoadScreen(int flags);
    // Leaves the network nodes.
    ~kxLoadScreen() override;

    // In a network game Escape leaves the match for the multiplayer screen: a client as a player who leaves
    // (the host and the others told), the host as a host who leaves.
    void HandleInput() override;
    void Update() override;
    // Also the default receiver of the game state's network nodes, so frames to the host or client reach it.
    void Activate() override;
    // Deletes the screen.
    void Release() override;
    // The background, the progress bar and the fade to black.
    void DrawContents() override;

    // Once: the session loads and starts the script. It takes the network nodes' frames when the game
    // state is pushed.
    void FinishLoading();
    void OnLoading(void* payload, std::int32_t size, std::int32_t sender);
    void OnLoadScript(void* payload, std::int32_t size, std::int32_t sender);
    void OnStartGame(void* payload, std::int32_t size, std::int32_t sender);
    // A player who leaves while the match loads: the host drops the peer and tells every machine (its own
    // too); every machine stops waiting for the player, and its cars leave the match once it starts.
    void OnDisconnect(void* payload, std::int32_t size, std::int32_t sender);
    // The host's server admits a machine that connects while the match loads: it is turned away.
    void OnConnect(void* payload, std::int32_t size, std::int32_t sender);

    kxTexture* progressBar = nullptr;
    float fadeOut = 0.0f;
    float reportCountdown = 0.0f;
    float progress = 0.0f;
    std::int32_t firstStage = 0;
    std::int32_t secondStage = 0;
    std::uint8_t scriptLoaded = 0;
    std::uint8_t started = 0;
    std::u16string scriptPath;
    std::u16string worldPath = u"Maps\\World.KXW";
    std::vector<kxLoadingPlayer> players;
    // Seconds since the Start, in a network game: on the host since its Start (see kStartDeadline), on a
    // client since the start order came (see kClientStartDeadline).
    float waited = 0.0f;
    // The host's order to load the script, with the entity number to go on from; taken once the world is
    // loaded.
    bool scriptOrdered = false;
    std::int32_t orderedNextId = 0;

private:
    void RunFirstStage(std::int32_t stage);
    void RunSecondStage(std::int32_t stage);
    // The host's check after a report: load the script, or start, once everyone is ready or silent.
    void CheckEveryoneReady();
    // Whether the host goes on without the player not yet ready: it left, fell silent or was given up. Never
    // the host's own player, whose load is the host's whatever its own frames took.
    bool GoesOnWithout(const kxLoadingPlayer& player) const;
    // Past the deadline: the players not ready for the current step are not waited for any more (the
    // host's own player, whose load is the host's, always is). A player who has loaded its world is
    // waited for its script kScriptReportWait of its own.
    void GiveUpOnLatePlayers();
    // This machine leaves the match for the multiplayer screen, saying `notice` (nothing when null): a client
    // tells the host that its player leaves, a host's server ends with the game.
    void LeaveMatch(const char16_t* notice);
    // Numbers the entities from the host's order and loads the script.
    void TakeScriptOrder();
    void FadeOut(float dt);
    void SetNodeHandlers(kxMessageHandler* handler);

    bool refusedLogged = false;
    // This machine has left the match (its host lost, its player gone): nothing more happens here.
    bool leftMatch = false;
};

// "LOADSCRIPT <name>" (test mode): loads "Scripts\<name>.kxScript" on the city.
kxConsoleCommand* LoadScriptCommand();
