/*
 * Lets the player find, join or create a network game, and opens the lobby with the resulting
 * network objects. The screen owns one connection at a time, for the local network or the game
 * service, and updates it every frame; the connection keeps the hosts found and calls the screen
 * back for rows and status text. Entry i of `hosts` and row i of the list are the same game, so
 * both must change together. A join runs over several frames through BeginJoin and UpdateJoin,
 * hosting begins in StartHosting, and OpenLobby passes ownership on.
 */
#include "game/frontend/MPScreen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/LiveConnection.h"
#include "game/frontend/LobbyMessages.h"
#include "game/frontend/MainMenu.h"
#include "game/frontend/NetworkSettings.h"
#include "game/frontend/NewCarMPSection.h"
#include "game/frontend/SelectMenu.h"
#include "game/session/GameState.h"

namespace
{

constexpr std::int32_t kBackText = 50000;
constexpr std::int32_t kFirstGameListHeaderText = 1100300;

class ConnectConsoleCommand final : public kxConsoleCommand
{
public:
    ConnectConsoleCommand() : kxConsoleCommand(u"CONNECT") {}

    void Execute(const std::u16string& arguments) override
    {
        // The command acts only while this screen is the engine's current one and has a
        // connection; otherwise it is silently ignored.
        auto* screen = dynamic_cast<kxMPScreen*>(gEngine->current);
        if (screen == nullptr || screen->connection == nullptr)
        {
            return;
        }
        std::u16string host;
        int port = 0;
        if (!SplitHostPort(arguments, GamePort(), host, port))
        {
            LogWarning(gLog, "CONNECT: %s is not host[:port]", arguments.c_str());
            return;
        }
        screen->connection->Connect(host, port);
    }
};

void ShowMainMenuFrom()
{
    if (MLP* menu = GetMainMenu())
    {
        gEngine->PushMLP(menu, true);
    }
}

// The picture's size, 0 by 0 without it.
Vec2 TextureSize(const std::u16string& name)
{
    kxVideo* video = gEngine->video.get();
    kxTexture* texture = video != nullptr ? video->GetTexture(name) : nullptr;
    const Vec2 size = texture != nullptr ? Vec2{texture->GetImageWidth(), texture->GetImageHeight()} : Vec2{};
    // The texture is fetched just for its size and belongs to this function; deleting null does
    // nothing.
    delete texture;
    return size;
}

} // namespace

kxConsoleCommand* ConnectCommand()
{
    // One object for the whole run, so the command a screen's destructor removes is the very one
    // its constructor added.
    static ConnectConsoleCommand command;
    return &command;
}

// A connection kind that does not override this ignores the CONNECT command; kxMPScreen_Local
// overrides it.
void kxMPConnection::Connect(const std::u16string& /*host*/, int /*port*/) {}

kxMPConnection::kxMPConnection(kxMPScreen* screen) : owner(screen) {}

kxMPConnection::~kxMPConnection() = default;

// Starts a join and returns at once; UpdateJoin carries it on. Client and node are locals until
// Connect succeeds, so an immediate failure destroys them and leaves `joining` as it was. A
// success replaces an attempt already under way.
bool kxMPConnection::BeginJoin(const std::u16string& host, int port)
{
    auto client = std::make_unique<kxNetClient>();
    auto node = std::make_unique<kxClientNode>();
    node->AttachClient(client.get());
    if (!client->Connect(host, port))
    {
        if (owner != nullptr)
        {
            owner->SetStatus(
                FormatWide("Cannot connect to %s: %hs.", client->Target().c_str(), client->FailureReason()));
        }
        return false;
    }
    joining = std::move(client);
    joiningNode = std::move(node);
    if (owner != nullptr)
    {
        owner->SetStatus(FormatWide("Connecting to %s ...", joining->Target().c_str()));
    }
    return true;
}

// Returns true only when the lobby has been opened. The connection may be gone by then, so the
// caller must return without touching a member.
bool kxMPConnection::UpdateJoin(float dt)
{
    if (joining == nullptr)
    {
        return false;
    }
    if (!joining->AdvanceConnect(dt))
    {
        // AdvanceConnect returns false both while the connection is pending and when it has
        // failed; only the state tells them apart.
        if (joining->GetState() == kxNetClient::State::Failed)
        {
            if (owner != nullptr)
            {
                owner->SetStatus(
                    FormatWide("Cannot connect to %s: %hs.", joining->Target().c_str(), joining->FailureReason()));
            }
            // With `joining` null the next updates return at the top, so the failure text stays on
            // the screen instead of being overwritten by the countdown.
            joining.reset();
            joiningNode.reset();
        }
        else if (owner != nullptr)
        {
            // Rounded up, so the countdown does not reach 0 while time is left: 4.2 seconds read
            // 5, and 0.3 read 1.
            owner->SetStatus(FormatWide("Connecting to %s ... %d", joining->Target().c_str(),
                                        static_cast<int>(std::ceil(joining->ConnectSecondsLeft()))));
        }
        return false;
    }
    // Opening the lobby ends the screen and this connection with it: the last thing done here.
    kxNetClient* client = joining.release();
    // Both are released before the lobby opens; otherwise destroying this connection would delete
    // objects the lobby already uses.
    kxClientNode* node = joiningNode.release();
    OpenLobby(false, client, node, nullptr, nullptr, 0);
    return true;
}

// Builds the lobby's menu state without pushing it. Callers first fill `menu->lobby` with the
// network objects and then push the state themselves, so the lobby is never shown without them.
kxSelectMenuState* NewLobbyMenu(bool host)
{
    auto* state = new kxSelectMenuState(1);
    kxNewSelectMenu& menu = *state->menu;
    menu.SetSinglePlayer(0);
    menu.SetHost(host ? 1 : 0);
    menu.OpenSetupScreen();
    return state;
}

// Takes over the raw pointers, which the callers have released from their owners. A joined lobby
// passes null for both server objects; a hosting one passes all four, as the host plays through a
// client of its own.
void OpenLobby(bool host, kxNetClient* client, kxClientNode* clientNode, kxNetServer* server,
               kxServerNode* serverNode, std::uint8_t registered)
{
    kxSelectMenuState* state = NewLobbyMenu(host);
    kxNewCarMPSection& lobby = *state->menu->lobby;
    lobby.registered = registered;
    // A hosting machine has both nodes, but only the server's is adopted; the client's is adopted
    // when there is no hosting.
    if (host && serverNode != nullptr)
    {
        AdoptNetworkNode(*serverNode);
    }
    else if (clientNode != nullptr)
    {
        AdoptNetworkNode(*clientNode);
    }
    lobby.TakeNetwork(client, clientNode, server, serverNode);
    lobby.ConfigureForClient();
    LogMessage(gLog, "kxMPScreen: the lobby opens (%hs)", host ? "hosting" : "joined");
    // Pushed, so that the screen under it is released.
    gEngine->PushMLP(state, true);
}

// Starts a server and connects this machine to it as a client. `client` and `clientNode` may come
// in null or already in use; they are created only if missing. On failure the server pair is null
// again while the client pair stays, which kxMPScreen_Local::Create relies on to go back to
// listening.
bool StartHosting(std::unique_ptr<kxNetServer>& server, std::unique_ptr<kxServerNode>& serverNode,
                  std::unique_ptr<kxNetClient>& client, std::unique_ptr<kxClientNode>& clientNode)
{
    server = std::make_unique<kxNetServer>();
    serverNode = std::make_unique<kxServerNode>();
    serverNode->AttachServer(server.get());
    if (const std::u16string address = BroadcastAddress(); !address.empty())
    {
        server->SetBroadcastAddress(address, 0);
    }
    const int port = GamePort();
    if (!server->Start(u"", port, true))
    {
        LogWarning(gLog, "kxMPScreen: cannot host on port %d", port);
        server.reset();
        serverNode.reset();
        return false;
    }
    if (client == nullptr)
    {
        client = std::make_unique<kxNetClient>();
    }
    if (clientNode == nullptr)
    {
        clientNode = std::make_unique<kxClientNode>();
    }
    // Done for a node passed in as well as for a new one, so that node and client belong together
    // whichever of the two was created here.
    clientNode->AttachClient(client.get());
    // The connection itself goes on in the background: the lobby's updates take it the rest of the way.
    if (!client->Connect(u"localhost", port))
    {
        // A server nobody plays on would announce a game no one answers for.
        LogWarning(gLog, "kxMPScreen: cannot join the own game on port %d", port);
        server.reset();
        serverNode.reset();
        return false;
    }
    return true;
}

// ---- the local network ----

kxMPScreen_Local::kxMPScreen_Local(kxMPScreen* screen) : kxMPConnection(screen)
{
    client = std::make_unique<kxNetClient>();
    node = std::make_unique<kxClientNode>();
    node->AttachClient(client.get());
    // Messages the node leaves to its default handler come to this object, which is how
    // announcements reach OnServerMessage.
    node->defaultHandler = this;
    client->ListenForServers(GamePort());
}

kxMPScreen_Local::~kxMPScreen_Local()
{
    // The node is null once Create has given it to the lobby. Otherwise the handler is cleared, so
    // that the node does not keep a pointer to an object being destroyed.
    if (node != nullptr && node->defaultHandler == this)
    {
        node->defaultHandler = nullptr;
    }
}

void kxMPScreen_Local::Update(float dt)
{
    // True means that the lobby has replaced the screen, and this object may no longer exist.
    if (UpdateJoin(dt))
    {
        return;
    }
    // The frame's time runs out of every record before the announcements that came in it are heard: a host
    // heard during a long frame stays listed.
    for (kxHostRecord& record : hosts)
    {
        record.timeToLive -= dt;
    }
    if (client != nullptr)
    {
        client->Update(dt, true);
    }
    // Backwards, so that an erased entry does not shift the ones still to be checked: with 1 and 3
    // expired, 3 goes first and 1 keeps its index. Record and row go in the same step, which keeps
    // the indices of both lists equal.
    for (std::size_t i = hosts.size(); i-- > 0;)
    {
        if (hosts[i].timeToLive < 0.0f)
        {
            hosts.erase(hosts.begin() + static_cast<std::ptrdiff_t>(i));
            if (kxMPConnection::owner != nullptr)
            {
                kxMPConnection::owner->RemoveHostRow(static_cast<std::int32_t>(i));
            }
        }
    }
}

// Forgets the hosts and starts listening afresh. The rows are not touched here: the caller must
// clear the list as well, as the refresh button and SetConnectionMode do.
void kxMPScreen_Local::Refresh()
{
    hosts.clear();
    if (client != nullptr)
    {
        client->Disconnect();
        client->ListenForServers(GamePort());
    }
}

void kxMPScreen_Local::Connect(const std::u16string& host, int port)
{
    BeginJoin(host, port);
}

void kxMPScreen_Local::Join(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= hosts.size())
    {
        return;
    }
    // A copy, so that the address passed on by reference does not depend on an entry of `hosts`.
    const kxServerMessagePayload message = hosts[static_cast<std::size_t>(index)].message;
    Connect(message.address, message.port);
}

void kxMPScreen_Local::Create()
{
    std::unique_ptr<kxNetServer> server;
    std::unique_ptr<kxServerNode> serverNode;
    // Unhooked before the node may pass to the lobby, so that it does not call back into this
    // object afterwards. If hosting fails, the handler is set again and listening resumes with the
    // same client.
    node->defaultHandler = nullptr;
    if (!StartHosting(server, serverNode, client, node))
    {
        node->defaultHandler = this;
        client->ListenForServers(GamePort());
        return;
    }
    // All four objects change hands here, leaving `client` and `node` null; Update and the
    // destructor check for that.
    OpenLobby(true, client.release(), node.release(), server.release(), serverNode.release(), 0);
}

void kxMPScreen_Local::OnServerMessage(void* payload, std::int32_t size, std::int32_t sender)
{
    // The payload is read as a kxServerMessagePayload, so a message of another size must be
    // dropped before the cast.
    if (sender != 0 || payload == nullptr || size != static_cast<std::int32_t>(sizeof(kxServerMessagePayload)))
    {
        return;
    }
    const auto& message = *static_cast<const kxServerMessagePayload*>(payload);
    if (message.gameId != kGameIdentifier)
    {
        return;
    }
    // A game is known by game id, session id, address and port together. If one of them differs,
    // the announcement counts as another game and the earlier entry stays until its time runs out.
    auto found = std::find_if(hosts.begin(), hosts.end(), [&](const kxHostRecord& r) {
        return r.message.gameId == message.gameId && r.message.sessionId == message.sessionId &&
               r.message.address == message.address && r.message.port == message.port;
    });
    if (found == hosts.end())
    {
        // The limit for one address is checked before the limit for the whole list, so a single
        // machine announcing many games cannot push out those of others.
        const auto fromSender = std::count_if(hosts.begin(), hosts.end(), [&](const kxHostRecord& r) {
            return r.message.address == message.address;
        });
        if (static_cast<std::size_t>(fromSender) >= kMaxHostsPerAddress)
        {
            LogWarning(gLog, "kxMPScreen_Local: %s announces more than %d games; another is left out",
                       message.address.c_str(), static_cast<int>(kMaxHostsPerAddress));
            return;
        }
        if (hosts.size() >= kxHostRecord::kMaxHosts)
        {
            // The game silent longest makes room, unless every game is still announcing.
            const auto silent = std::min_element(hosts.begin(), hosts.end(), [](const kxHostRecord& a, const kxHostRecord& b) {
                return a.timeToLive < b.timeToLive;
            });
            // Every announcement sets the time back to kTimeToLive, so a larger rest than this
            // means the host was heard within the last kSilentSeconds. If that holds even for the
            // longest silent one, no entry gives way and the newcomer is dropped.
            if (silent->timeToLive > kxHostRecord::kTimeToLive - kSilentSeconds)
            {
                LogWarning(gLog, "kxMPScreen_Local: %d games are listed, an announcement of another is left out",
                           static_cast<int>(hosts.size()));
                return;
            }
            // Taken before the erase, which invalidates the iterator; the same index then names
            // the row to remove.
            const auto index = silent - hosts.begin();
            hosts.erase(silent);
            if (kxMPConnection::owner != nullptr)
            {
                kxMPConnection::owner->RemoveHostRow(static_cast<std::int32_t>(index));
            }
        }
        hosts.emplace_back();
        // Set before AddHostRow, because WriteHostRow reads the texts from this entry.
        hosts.back().message = message;
        if (kxMPConnection::owner != nullptr)
        {
            kxMPConnection::owner->AddHostRow(static_cast<std::int32_t>(hosts.size()) - 1);
        }
        // emplace_back may have moved the vector's storage, so the old iterator must not be used
        // any more.
        found = hosts.end() - 1;
    }
    found->message = message;
    found->timeToLive = kxHostRecord::kTimeToLive;
    // The row says what the host says now: a game that filled up reads full, one a player left has a seat again.
    if (kxMPConnection::owner != nullptr)
    {
        kxMPConnection::owner->UpdateHostRow(static_cast<std::int32_t>(found - hosts.begin()));
    }
}

// ---- the panel ----

void kxMPPanel::OnItemClicked(const kxItemPayload* payload)
{
    kxMPScreen& screen = *owner;
    const std::int32_t id = payload->id;
    if (id == screen.createButton.GetId() && screen.connection != nullptr)
    {
        screen.connection->Create();
    }
    else if (id == screen.refreshButton.GetId() && screen.connection != nullptr)
    {
        // Refresh empties only `hosts`; rows left standing would no longer match its indices.
        screen.hostList.Clear();
        screen.connection->Refresh();
    }
    else if (id == screen.switchButton.GetId())
    {
        screen.SetConnectionMode(screen.connectionMode != 0 ? 0 : 1);
    }
    else if (id == screen.backButton.GetId())
    {
        ShowMainMenuFrom();
    }
}

void kxMPPanel::OnItemDoubleClicked(const kxItemPayload* payload)
{
    kxMPScreen& screen = *owner;
    if (payload->id != screen.hostList.GetId() || screen.connection == nullptr)
    {
        return;
    }
    const std::int32_t row = screen.hostList.GetSelected();
    const std::vector<kxHostRecord>& hosts = screen.connection->hosts;
    // Guards against a list without a selection and against a row with no host behind it.
    if (row < 0 || static_cast<std::size_t>(row) >= hosts.size())
    {
        return;
    }
    const kxHostDataSummary summary = ReadHostData(hosts[static_cast<std::size_t>(row)].message.details);
    // A full game does not react to the double click: 3 of 4 players joins, 4 of 4 does nothing.
    // The numbers are those of the host's latest announcement.
    if (summary.players < summary.maxPlayers)
    {
        screen.connection->Join(row);
    }
}

// ---- the screen ----

kxMPScreen::kxMPScreen() : kxMenuScreen(u"MPMenu", u"MPJoin.KXT")
{
    AddCommand(ConnectCommand());
}

kxMPScreen::~kxMPScreen()
{
    RemoveCommand(ConnectCommand());
}

kxWidgetContext kxMPScreen::Context()
{
    return kxWidgetContext{&focus, gEngine->frameTime};
}

void kxMPScreen::BuildWidgets()
{
    panel = std::make_unique<kxMPPanel>(this);
    kxMPPanel& root = *panel;
    root.SetPosition(0.0f, 0.0f);
    root.SetSize(800.0f, 600.0f);
    root.background.SetVisible(0);
    root.frame.SetVisible(0);
    root.drawFrame = 0;
    // Cleared first, so that building the widgets again leaves the new panel as the only entry and
    // none of an earlier one.
    focus.clear();
    focus.push_back(&root);

    // All three buttons take the size of this one picture; without it they are 0 by 0.
    const Vec2 buttonSize = TextureSize(u"MPCreate.KXT");
    const struct
    {
        kxButton* button;
        float x;
        const char16_t* texture;
    } buttons[] = {{&createButton, 450.0f, u"MPCreate.KXT"},
                   {&refreshButton, 620.0f, u"MPRefresh.KXT"},
                   {&switchButton, 535.0f, nullptr}};
    for (const auto& b : buttons)
    {
        b.button->SetPosition(b.x, 50.0f);
        b.button->SetSize(buttonSize.x, buttonSize.y);
        // The switch button has no picture yet: SetConnectionMode chooses it by the mode.
        if (b.texture != nullptr)
        {
            b.button->background.SetTexture(b.texture);
        }
        b.button->SetOwner(&root);
        root.AddWidget(b.button);
    }

    hostList.SetPosition(100.0f, 200.0f);
    hostList.SetSize(600.0f, 280.0f);
    const float widths[] = {280.0f, 200.0f, 110.0f};
    // The three columns match the three cells of AddHostRow and the three texts of WriteHostRow; a
    // further column needs a change in all of them. Their headers are consecutive texts, 1100300
    // to 1100302.
    for (std::int32_t c = 0; c < 3; ++c)
    {
        kxListColumn& column = *hostList.GetColumn(c);
        column.header.SetText(LanguageText(kFirstGameListHeaderText + c));
        column.header.SetFont(HudFont(12));
        column.quad.SetVisible(0);
        column.width = widths[c];
    }
    // Rows of 14 in a content height of 280 show 20 games at once.
    hostList.SetRowHeight(14.0f);
    hostList.SetContentHeight(280.0f);
    hostList.background.SetVisible(0);
    hostList.frame.SetVisible(0);
    hostList.header.SetVisible(0);
    hostList.selection.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    StyleListScrollBar(hostList);
    hostList.SetOwner(&root);
    root.AddWidget(&hostList);

    statusLabel.SetPosition(100.0f, 490.0f);
    statusLabel.SetSize(600.0f, 20.0f);
    statusLabel.caption.SetFont(HudFont(10));
    statusLabel.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    statusLabel.caption.SetText(u"");
    statusLabel.background.SetVisible(0);
    statusLabel.SetOwner(&root);
    root.AddWidget(&statusLabel);

    backButton.caption.SetText(LanguageText(kBackText));
    backButton.caption.SetFont(HudFont(15));
    backButton.caption.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    backButton.caption.SetPositionInLine(Vec2{20.0f, 0.0f}, 30.0f);
    // The caption's width moves the button to the left: a caption 60 wide puts it at 690. Text and
    // font must therefore be set before this line.
    backButton.SetPosition(750.0f - backButton.caption.Width(), 550.0f);
    backButton.SetSize(200.0f, 30.0f);
    backButton.background.SetVisible(0);
    backButton.SetOwner(&root);
    root.AddWidget(&backButton);
}

namespace
{
// Kept outside the screen, so that a notice can be set before the screen that will show it exists.
std::u16string& PendingNotice()
{
    static std::u16string notice;
    return notice;
}
} // namespace

void SetConnectNotice(const std::u16string& text)
{
    // Holds one notice: a second call before the screen is shown replaces the first.
    PendingNotice() = text;
}

void kxMPScreen::SetStatus(const std::u16string& text)
{
    // UpdateJoin sets the status every frame, while its text changes only about once a second; an
    // equal text is not set again.
    if (text != statusLabel.caption.GetText())
    {
        statusLabel.caption.SetText(text);
    }
}

void kxMPScreen::Activate()
{
    BuildWidgets();
    // Set even when there is no notice: an empty one clears the line. The notice is emptied below,
    // so it appears on one activation only.
    SetStatus(PendingNotice());
    if (!PendingNotice().empty())
    {
        LogMessage(gLog, "kxMPScreen: says \"%s\"", PendingNotice().c_str());
    }
    PendingNotice().clear();
    startUpCountdown = kStartUpDelay;
    kxMenuScreen::Activate();
    // Brings back the mode used last, which SetConnectionMode keeps in the configuration. It comes
    // after BuildWidgets because it works on the list and the switch button.
    SetConnectionMode(GameConfig.connectionMode != 0 ? 1 : 0);
    alpha = 1.5f;
    LogMessage(gLog, "kxMPScreen: shown (%hs)", GameConfig.connectionMode != 0 ? "local network" : "game service");
}

void kxMPScreen::SetConnectionMode(std::uint8_t local)
{
    // The old connection must end before the new one is built. Assigning alone would construct the
    // new one first, and for a moment two local connections could listen on the same port.
    connection.reset();
    connectionMode = local;
    if (local != 0)
    {
        connection = std::make_unique<kxMPScreen_Local>(this);
    }
    else
    {
        connection = std::make_unique<kxLiveConnection>(this);
    }
    switchButton.background.SetTexture(local != 0 ? u"MPConnect_Local.KXT" : u"MPConnect_Live.KXT");
    GameConfig.connectionMode = local;
    GameConfig.Save();
    // Rows of the former connection mean nothing to the new one, whose `hosts` starts over.
    hostList.Clear();
    connection->Refresh();
}

// Fills the cells from `hosts` and returns false, leaving the row unchanged, if there is no such
// host. Adding and updating a row share it, so both show the same texts, such as "3 (4)" for three
// players of at most four.
bool kxMPScreen::WriteHostRow(std::int32_t index, kxListRow& row) const
{
    if (connection == nullptr || index < 0 || static_cast<std::size_t>(index) >= connection->hosts.size())
    {
        return false;
    }
    const kxServerMessagePayload& message = connection->hosts[static_cast<std::size_t>(index)].message;
    const kxHostDataSummary summary = ReadHostData(message.details);
    const std::u16string texts[] = {message.sessionName,
                                    AnsiToWide(summary.text.c_str(), static_cast<std::int32_t>(summary.text.size())),
                                    FormatWide("%d (%d)", summary.players, summary.maxPlayers)};
    for (std::size_t c = 0; c < 3 && c < row.cells.size(); ++c)
    {
        row.cells[c].text.SetText(texts[c]);
        row.cells[c].text.SetFont(HudFont(10));
    }
    return true;
}

// The row is always appended, so `index` has to be that of the last host; any other would break
// the match between rows and hosts.
void kxMPScreen::AddHostRow(std::int32_t index)
{
    kxListRow row(3);
    if (!WriteHostRow(index, row))
    {
        return;
    }
    hostList.AddRow(std::move(row));
    LogMessage(gLog, "kxMPScreen: %s is listed", connection->hosts[static_cast<std::size_t>(index)].message.sessionName.c_str());
}

void kxMPScreen::UpdateHostRow(std::int32_t index)
{
    // An index without a row is ignored.
    if (kxListRow* row = hostList.GetRow(index))
    {
        WriteHostRow(index, *row);
    }
}

// Removes the row only; the caller erases the matching entry of `hosts` itself.
void kxMPScreen::RemoveHostRow(std::int32_t index)
{
    hostList.RemoveRow(index);
}

void kxMPScreen::HandleInput()
{
    kxMenuScreen::HandleInput();
    if (panel != nullptr)
    {
        kxWidgetContext context = Context();
        panel->HandleInput(context);
    }
    if (gEngine->input != nullptr && gEngine->input->WasPressed(kxKey::Escape))
    {
        ShowMainMenuFrom();
    }
}

void kxMPScreen::Update()
{
    kxMenuScreen::Update();
    const float dt = gEngine->frameTime;
    if (panel != nullptr)
    {
        kxWidgetContext context = Context();
        panel->Update(context);
    }
    if (connection != nullptr)
    {
        connection->Update(dt);
    }
    // Ends a game state that is still there, once kStartUpDelay has passed since Activate. After
    // that the countdown is no longer above zero, so this happens at most once for each
    // activation.
    if (startUpCountdown > 0.0f)
    {
        startUpCountdown -= dt;
        if (startUpCountdown <= 0.0f && GameState != nullptr)
        {
            GameState->EndGame();
        }
    }
}

void kxMPScreen::DrawContents()
{
    DrawBackground();
    if (panel != nullptr)
    {
        kxWidgetContext context = Context();
        panel->Draw(context);
    }
}

void kxMPScreen::Deactivate()
{
    kxMenuScreen::Deactivate();
    // Gives up a join still in progress and stops looking for hosts as soon as the screen is no
    // longer active.
    connection.reset();
}

void kxMPScreen::Release()
{
    kxMenuScreen::Release();
    // The screen is created with new in ShowMPScreen and deletes itself here; nothing may use it
    // after this call.
    delete this;
}

void ShowMPScreen()
{
    gEngine->PushMLP(new kxMPScreen(), true);
}
