#pragma once
// kxMPScreen: the engine state in which the player finds, creates or joins a multiplayer game. It lists the
// hosted games and has four buttons: create, refresh, switch between the local network and the Internet,
// back. A connection object does the work: kxMPScreen_Local finds hosts by their announcements on the local
// network, kxLiveConnection (LiveConnection.h) asks the game service. Creating or joining a game opens the
// select menu as the lobby and hands it the network objects.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/net/NetMessages.h"
#include "engine/runtime/menu/MenuScreen.h"
#include "game/frontend/widgets/Button.h"
#include "game/frontend/widgets/List.h"

class kxClientNode;
class kxMPScreen;
class kxNetClient;
class kxNetServer;
class kxSelectMenuState;
class kxServerNode;

// A hosted game as the screen lists it; `timeToLive` runs down between a local host's announcements.
struct kxHostRecord
{
    static constexpr float kTimeToLive = 10.0f;
    // A list no player reads to its end: anything announced or listed past it is left out.
    static constexpr std::size_t kMaxHosts = 256;

    kxServerMessagePayload message;
    float timeToLive = kTimeToLive;
};

// What the two kinds of connection share, a join under way among it: its client connects in the
// background while the screen shows how long it may still take, and the lobby opens once it is through.
class kxMPConnection
{
public:
    explicit kxMPConnection(kxMPScreen* screen);
    virtual ~kxMPConnection();
    kxMPConnection(const kxMPConnection&) = delete;
    kxMPConnection& operator=(const kxMPConnection&) = delete;

    virtual void Update(float dt) = 0;
    virtual void Refresh() = 0;
    // Nothing here: only the local network takes an address typed in.
    virtual void Connect(const std::u16string& host, int port);
    virtual void Join(std::int32_t index) = 0;
    virtual void Create() = 0;

    // Connects a new client to the host; false (shown) when it cannot even begin.
    bool BeginJoin(const std::u16string& host, int port);
    // Moves a join on: the screen shows it, the lobby opens once it is through, a failure is shown. True
    // when the lobby opened, which ends this connection: the caller returns at once.
    bool UpdateJoin(float dt);
    bool Joining() const { return joining != nullptr; }

    std::vector<kxHostRecord> hosts;
    kxMPScreen* owner = nullptr;

private:
    std::unique_ptr<kxNetClient> joining;
    std::unique_ptr<kxClientNode> joiningNode;
};

// The local network: hosts found by their UDP announcements, which age out 10 seconds after the last one.
// One sender address lists kMaxHostsPerAddress games at most, and a full list makes room for a newcomer
// by dropping the game that has been silent longest, never one that keeps announcing.
class kxMPScreen_Local final : public kxMPConnection, public kxEntity
{
    KX_DECLARE_TYPE(kxMPScreen_Local)
    KX_DECLARE_HANDLERS(kxMPScreen_Local, kxEntity, kxOn<kxServerMessage, &kxMPScreen_Local::OnServerMessage>)

public:
    static constexpr std::size_t kMaxHostsPerAddress = 8;
    // A game not heard for this long may give its place in a full list to a newcomer.
    static constexpr float kSilentSeconds = 2.0f;

    // Announcements are the client's own records (sender 0): it declares no frame, so none reaches it.

    // Listens for announcements on the game port.
    explicit kxMPScreen_Local(kxMPScreen* screen);
    ~kxMPScreen_Local() override;

    void Update(float dt) override;
    void Refresh() override;
    // Joins the host at the address: the lobby opens once connected.
    void Connect(const std::u16string& host, int port) override;
    void Join(std::int32_t index) override;
    // Hosts a game: a server on the game port and this client connected to it.
    void Create() override;
    void OnServerMessage(void* payload, std::int32_t size, std::int32_t sender);

    std::unique_ptr<kxNetClient> client;
    std::unique_ptr<kxClientNode> node;
};

// The panel of the screen's widgets, which receives their clicks.
class kxMPPanel final : public kxNewPanel
{
    KX_DECLARE_TYPE(kxMPPanel)
    KX_DECLARE_HANDLERS(kxMPPanel, kxNewPanel, kxOn<kxItemClicked, &kxMPPanel::OnItemClicked>,
                        kxOn<kxItemDoubleClicked, &kxMPPanel::OnItemDoubleClicked>)

public:
    explicit kxMPPanel(kxMPScreen* screen) : owner(screen) {}

    void OnItemClicked(const kxItemPayload* payload);
    void OnItemDoubleClicked(const kxItemPayload* payload);

    kxMPScreen* owner = nullptr;
};

class kxMPScreen final : public kxMenuScreen, public kxEntity
{
    KX_DECLARE_TYPE(kxMPScreen)

public:
    static constexpr float kStartUpDelay = 0.1f;

    kxMPScreen();
    ~kxMPScreen() override;

    // Builds the widgets, then the connection of the stored mode; shown at once.
    void Activate() override;
    void HandleInput() override;
    // A game still running ends once the start-up countdown runs out.
    void Update() override;
    void DrawContents() override;
    // The connection goes.
    void Deactivate() override;
    // Deletes the screen.
    void Release() override;

    // 1 the local network, 0 the Internet: a new connection, the switch button's picture, the settings
    // saved, an empty list and a refresh.
    void SetConnectionMode(std::uint8_t local);
    // A row for host record i: its name, the host data's text, "players (maximum)".
    void AddHostRow(std::int32_t index);
    // Row i shows host record i as it is now.
    void UpdateHostRow(std::int32_t index);
    void RemoveHostRow(std::int32_t index);
    // The line under the list that says how a join goes or why the last one ended.
    void SetStatus(const std::u16string& text);
    const std::u16string& Status() const { return statusLabel.caption.GetText(); }

    std::unique_ptr<kxMPConnection> connection;
    std::uint8_t connectionMode = 1;
    float startUpCountdown = 0.0f;
    std::unique_ptr<kxMPPanel> panel;
    kxButton createButton;
    kxButton refreshButton;
    kxButton switchButton;
    kxButton backButton;
    kxListBox hostList{3};
    kxLabel statusLabel;
    kxFocusStack focus;

private:
    void BuildWidgets();
    kxWidgetContext Context();
    // Host record i's texts into the row's cells; false when there is no such record.
    bool WriteHostRow(std::int32_t index, kxListRow& row) const;
};

// Makes a new multiplayer screen current.
void ShowMPScreen();
// Why the player is back on the multiplayer screen (the game was full, the host is gone): the next screen
// shown says so.
void SetConnectNotice(const std::u16string& text);

// A new multiplayer select menu showing its lobby, for the host or a joining machine; not yet current.
kxSelectMenuState* NewLobbyMenu(bool host);
// The select menu opened as the lobby with the network objects (the lobby owns them from now on); the
// machine's node becomes the game's entity registry. `registered`: the game is listed by the service.
void OpenLobby(bool host, kxNetClient* client, kxClientNode* clientNode, kxNetServer* server,
               kxServerNode* serverNode, std::uint8_t registered);
// A server on the game port announcing the game, and a client of this machine connected to it, both with
// their nodes; false, with nothing left open, when either fails.
bool StartHosting(std::unique_ptr<kxNetServer>& server, std::unique_ptr<kxServerNode>& serverNode,
                  std::unique_ptr<kxNetClient>& client, std::unique_ptr<kxClientNode>& clientNode);

// "CONNECT host[:port]" (port 24958 when none is given): the current screen's connection joins that host.
kxConsoleCommand* ConnectCommand();
