#pragma once
// kxNewCarMPSection: the multiplayer lobby, the select menu's setup screen for a network game. On every
// machine of the game the players choose a car and a colour, see who is in, chat and mark themselves ready;
// the host starts the match. It is a network entity as well: the default receiver of the machine's network
// nodes, so every lobby message of every machine reaches it.
//
// Roles: the host runs the game server and a client connected to it through "localhost"; a joining machine
// has the client only. A client's frame to target 0 reaches the host's lobby with the sending peer's id
// (host role); the host's frame to target 1 reaches every client's lobby, the host's own included, with
// kHostSender (client role). The lobby pumps its network objects itself in Update, and owns them until the
// match starts (then the game state does) or the lobby is left.
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/net/GameServiceClient.h"
#include "engine/net/NetMessages.h"
#include "game/frontend/LobbyMessages.h"
#include "game/frontend/SetupScreen.h"
#include "game/frontend/widgets/List.h"

class kxClientNode;
class kxNetClient;
class kxNetServer;
class kxServerNode;
struct kxMissionRecord;

// One joined player.
struct kxLobbyPlayer
{
    std::int32_t id = 0;
    std::u16string name;
    // The name hash of the player's car type.
    std::int32_t car = 0;
    std::int32_t colour = 0;
    // The car's class, number of colours and place in the car table as its driver's machine tells them.
    std::uint8_t carClass = 0;
    std::uint8_t carColours = 0;
    std::uint8_t carPlace = 0;
    // The host has told the chat that this player joined.
    std::uint8_t announced = 0;
    std::uint8_t ready = 0;
    // Host only: what the player may still relay now (kxNewCarMPSection's rates), and the latest choices
    // that came faster than that, applied once the player may again.
    float choiceAllowance = 0.0f;
    float chatAllowance = 0.0f;
    std::vector<std::uint8_t> heldChoices;
};

// The game's identifier on the local network and at the game service.
constexpr std::int32_t kGameIdentifier = 6710075;

// One parameter object of a match as every machine builds it from the lobby's players and the seed.
struct kxMatchRacer
{
    std::u16string slot;
    std::u16string playerName;
    std::u16string carType;
    std::int32_t colour = 0;
    std::uint8_t ai = 0;
    std::uint8_t local = 1;
    std::uint8_t firstFlag = 1;
    std::int32_t owner = 0;

    bool operator==(const kxMatchRacer&) const = default;
};

struct kxMatchPlan
{
    std::u16string script;
    std::vector<kxMatchRacer> racers;

    bool operator==(const kxMatchPlan&) const = default;
};

// The seeded sequence every machine draws the same values from: x := x * 1664525 + 1013904223, and a drawn
// index is |x| modulo the count.
class kxMatchSequence
{
public:
    explicit kxMatchSequence(std::int32_t seed) : state(static_cast<std::uint32_t>(seed)) {}
    // 0 for a count of 0 or less.
    std::int32_t Draw(std::int32_t count);

private:
    std::uint32_t state;
};

// The match the players and the seed make: the mission record of the group, its script, the players' and
// the computer drivers' parameters. `localId` is this machine's peer id; `optionFlag` the settings' option.
// Car types are looked up by hash in the car-type table; a player's car no type has is drawn among all
// types: from the sequence when no machine told its class, else from a sequence of this machine's own
// (the same seed), which a computer driver's car this machine lacks is drawn from as well. A pool drawn
// empty is filled again as it was.
kxMatchPlan PlanMatch(const std::vector<kxLobbyPlayer>& players, const std::vector<kxMissionRecord>& records,
                      std::int32_t seed, std::int32_t localId, bool host, std::uint8_t optionFlag);

class kxNewCarMPSection final : public kxGameSetupScreen, public kxEntity
{
    KX_DECLARE_TYPE(kxNewCarMPSection)
    KX_DECLARE_HANDLERS(kxNewCarMPSection, kxEntity,
                        kxOn<kxServerMessage, &kxNewCarMPSection::OnServerMessage>,
                        kxOn<kxConnectMessage, &kxNewCarMPSection::OnConnect>,
                        kxOn<kxDisconnectMessage, &kxNewCarMPSection::OnDisconnect>,
                        kxOn<kxKickedMessage, &kxNewCarMPSection::OnKicked>,
                        kxOn<kxLogin, &kxNewCarMPSection::OnLogin>,
                        kxOn<kxPlayerMessage, &kxNewCarMPSection::OnPlayerMessage>,
                        kxOn<kxHostMessage, &kxNewCarMPSection::OnHostMessage>,
                        kxOn<kxLobbyPingMessage, &kxNewCarMPSection::OnLobbyPing>,
                        kxOn<kxChatMessage, &kxNewCarMPSection::OnChat>,
                        kxOn<kxStartLoadMessage, &kxNewCarMPSection::OnStartLoad>)

public:
    static constexpr float kPingInterval = 5.0f;
    static constexpr float kPingGiveUp = -5.0f;
    // A machine is given up on once the other has heard nothing at all from it, the transport's keep-alives
    // included, for as long as a player's keep-alive timer runs from its reset to its give-up.
    static constexpr float kSilenceLimit = kPingInterval - kPingGiveUp;
    // A joining machine's keep-alives start once the host has admitted it (its login); a host that has not
    // within this many seconds is given up on, one that closed the connection at once.
    static constexpr float kAdmissionGiveUp = 20.0f;
    static constexpr float kHostUpdateDelay = 0.1f;
    // What a player's machine may make the host relay, as fast as a person clicks and types: choices
    // (car, colour, ready, each edit of the name) and chat lines (a rename's announcement is one), each a
    // rate a second and a burst. Faster choices are held back and only the latest is applied once the
    // rate allows; faster chat lines and announcements are refused. Both are counted.
    static constexpr float kChoicesPerSecond = 10.0f;
    static constexpr float kChoiceBurst = 20.0f;
    static constexpr float kChatLinesPerSecond = 2.0f;
    static constexpr float kChatBurst = 8.0f;

    // A client takes the host's messages, the host its peers' (their connection, not their claims, names
    // them); the server's own notices are local.
    static bool AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                   std::int32_t sender);

    // Builds the widgets onto the select menu (their owner).
    explicit kxNewCarMPSection(kxNewSelectMenu* menu);
    // Closes what it still owns: the client disconnects, the server kicks its peers and stops, a
    // registered game leaves the service.
    ~kxNewCarMPSection() override;

    void Activate() override;
    // The choice goes to the other machines.
    void SelectCar(std::int32_t car, std::int32_t colour) override;
    void SetOption(std::uint8_t flag) override;
    void Refresh() override;
    void HandleInput(kxWidgetContext& context) override;
    void Update(float dt) override;
    void Draw(kxWidgetContext& context) override;

    // The network objects, and this lobby as the default receiver of both nodes.
    void TakeNetwork(kxNetClient* client, kxClientNode* clientNodeIn, kxNetServer* server,
                     kxServerNode* serverNodeIn);
    // A joining machine: no kick button, the ready caption in red, the game name not editable.
    void ConfigureForClient();
    // Host: whether the peer is this machine's own client.
    bool IsOwnPeer(std::int32_t peer) const;

    void PressStart();
    void KickSelected();
    void ToggleCarMode();
    void Leave();
    void SendChat();
    // Peer 0 without force only arms the countdown (one send for changes within 0.1 s).
    void SendHostMessage(std::int32_t peer, bool force);
    void SendPlayerMessage();
    void BroadcastChatLine(const std::u16string& line);
    void SendStartLoad();

    void OnServerMessage(void* payload, std::int32_t size, std::int32_t sender);
    void OnConnect(void* payload, std::int32_t size, std::int32_t sender);
    void OnDisconnect(void* payload, std::int32_t size, std::int32_t sender);
    void OnKicked(void* payload, std::int32_t size, std::int32_t sender);
    void OnLogin(void* payload, std::int32_t size, std::int32_t sender);
    void OnPlayerMessage(void* payload, std::int32_t size, std::int32_t sender);
    void OnHostMessage(void* payload, std::int32_t size, std::int32_t sender);
    void OnLobbyPing(void* payload, std::int32_t size, std::int32_t sender);
    void OnChat(void* payload, std::int32_t size, std::int32_t sender);
    void OnStartLoad(void* payload, std::int32_t size, std::int32_t sender);

    // The select menu the lobby belongs to (the base's owner; the receiver's owner is a manager).
    kxNewSelectMenu* Menu() const { return kxGameSetupScreen::owner; }
    kxLobbyPlayer* FindPlayer(std::int32_t id);
    // This machine's peer id: the host's own id on the host, the client's on a joining machine.
    std::int32_t LocalId() const;
    bool Hosting() const { return netServer != nullptr; }
    bool EveryoneReady() const;
    // The current `kxHostMessage` as this lobby would send it.
    kxHostSettings HostSettings() const;
    // Lines of the chat list, oldest first.
    std::vector<std::u16string> ChatLines() const;

    std::int32_t gameId = kGameIdentifier;
    Vec2 panelPosition;
    std::vector<kxLobbyPlayer> players;
    std::int32_t ownId = -1;
    std::uint8_t ready = 0;
    std::uint8_t registered = 0;
    float pingCountdown = 0.0f;
    std::uint8_t pingSent = 0;
    // Seconds a joining machine has waited for the host's login.
    float admissionSeconds = 0.0f;
    kxNetClient* netClient = nullptr;
    kxClientNode* clientNode = nullptr;
    kxNetServer* netServer = nullptr;
    kxServerNode* serverNode = nullptr;
    std::uint8_t host = 0;
    std::uint8_t carMode = 0;
    float hostUpdateCountdown = -1.0f;
    // Host: relays refused or held back because a player sent faster than a person can.
    std::int64_t refusedRelays = 0;
    // Host: peers refused a seat because the lobby was full.
    std::int32_t refusedSeats = 0;
    // Reports to the log only; the service's answers to the host's updates need nothing.
    kxGameServiceClient service;

    kxNewPanel lobbyPanel;
    // "MS_Main3.kxt", "MS_Main1.kxt", "MS_Main2.kxt"; the fourth picture is the base's second label.
    kxLabel pictures[3];
    kxButton modeButton;
    kxLabel chatPrompt;
    kxTextEntry chatEntry;
    kxTextList chatList;
    kxNewPanel playerPanel;
    kxListBox playerList{3};
    kxButton kickButton;
    kxLabel gameNameLabel;
    kxEditBox gameNameBox;
    kxNewPanel carPanel;

private:
    void BuildLayout();
    void ShowMode();
    // The host's part of a new connection: the newcomer learns who is in, everyone learns of it; past the
    // player limit the newcomer is told the game is full and let go.
    void LoginPeer(std::int32_t peer);
    // Host: the player's choices as they came from its machine (the id already its own), relayed and applied.
    void ApplyPlayerMessage(std::uint8_t* bytes, bool fromPeer);
    // Host: counts one relay against the allowance; false (counted) when the player has none left.
    bool Spend(float& allowance);
    void RefillAllowances(float dt);
    // The player leaves the list and the list box.
    void RemovePlayer(std::int32_t id);
    // How the host lets a player's connection go: at once (the player said it leaves, or the transport dropped
    // it and tells it so), or once what is queued for it has gone (a kick).
    enum class Release
    {
        Now,
        OnceSent,
    };
    // Host: the player is removed, its connection let go, and everyone is told.
    void DropPlayer(std::int32_t id, Release release);
    void AddPlayerRow(std::int32_t id);
    void UpdatePlayerRow(const kxLobbyPlayer& player);
    void SendToHost(const kxTypeName& message, const void* payload, std::int32_t size);
    void SendToPeer(const kxTypeName& message, const void* payload, std::int32_t size, std::int32_t peer);
    void AppendChatLine(const std::u16string& line);
    void PaintStartCaption(bool green);
    // Back to the connect screen, as the select menu's Back does.
    void LeaveToConnectScreen();
    // The keep-alive clocks run and the client's keep-alive goes out.
    void UpdateNetwork(float dt);
    // After the frame's network traffic has been read: the client leaves when the host dropped it or is silent
    // for the limit. Bytes that arrived during a long frame count. (A silent player is the transport's to drop,
    // with its word, in the lobby as in the match; the lobby hears of it as of any player gone.)
    void GiveUpOnSilence();
    // A joining machine the host has logged in.
    bool Admitted() const;
    // Host: tells the server which connection is this machine's own client.
    void KnowOwnClient();
    // Logs a refused frame at most once per message.
    void Refuse(const char* what, std::int32_t size, std::int32_t sender);
    // The client node and the server node, either of them null.
    std::array<kxEntityManager*, 2> Nodes() const;

    std::set<std::string> refusedKinds;
    // Host: the players as they were when the start went out. Every other machine builds the match from
    // its list as the start finds it; a player who leaves before the start comes back here leaves the match.
    std::vector<kxLobbyPlayer> startPlayers;
    bool startSent = false;
};

// Makes `node` the game state's entity registry: the entities move to it and the old registry goes.
void AdoptNetworkNode(kxEntityManager& node);

// The lists of the multiplayer screens: thumb black, track white, arrows black, brighter under the mouse.
void StyleListScrollBar(kxScrollPanel& list);
