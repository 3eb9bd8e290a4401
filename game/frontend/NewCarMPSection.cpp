/*
 * Runs the multiplayer lobby for both the host and its clients. The host's machine normally has a
 * client of its own beside the server, so its player's choices travel like everyone else's:
 * SendPlayerMessage() sends them to the host, OnPlayerMessage() puts the sender's id on them, and
 * ApplyPlayerMessage() relays and stores them. The host fills its player list in LoginPeer(), a
 * client from the notices it is sent. A sender above 0 marks a message from a peer. TakeNetwork()
 * must precede Activate() for the peers already connected to be logged in, and Update() then
 * drives the timers and both connections.
 */
#include "game/frontend/NewCarMPSection.h"

#include <algorithm>
#include <cstring>

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/frontend/MPScreen.h"
#include "game/frontend/NetworkSettings.h"
#include "game/frontend/SelectMenu.h"
#include "game/session/GameState.h"
#include "game/session/ScriptGame.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/core/Rand.h"

namespace
{

constexpr std::int32_t kModeText = 1100317;
// Both texts are formats: the first takes the player's name, the second the old name and then the
// new one, so a translation has to keep that order.
constexpr std::int32_t kJoinedText = 1100400;
constexpr std::int32_t kRenamedText = 1100401;
// A host's notices cannot grow a client's list past what a transport serves.
constexpr std::size_t kMaxListedPlayers = 32;
// A silent host is given up on in the lobby as in the match.
static_assert(kxNewCarMPSection::kSilenceLimit == kHostSilenceLimit);

std::int32_t Id(const kxTypeName& message)
{
    return static_cast<std::int32_t>(message.Id());
}

std::u16string Widen(const std::string& text)
{
    return AnsiToWide(text.c_str(), static_cast<std::int32_t>(text.size()));
}

// A colour the car type does not have becomes its first.
std::int32_t ColourInRange(std::int32_t car, std::int32_t colour)
{
    const std::int32_t index = FindCarTypeByHash(car, false);
    // An unknown car, or one without skins, counts as having one colour. With 4 skins, colour 3
    // stays, while 4 and -1 become 0.
    const std::int32_t colours =
        index >= 0 ? std::max(static_cast<std::int32_t>(CarTypes[static_cast<std::size_t>(index)]->skins.size()), 1) : 1;
    return colour >= 0 && colour < colours ? colour : 0;
}

// Two bytes for each UTF-16 unit, low byte first, without a length or terminator: "ok" becomes 6F
// 00 6B 00. OnChat() reverses it and takes the length from the message's size.
std::vector<std::uint8_t> ChatBytes(const std::u16string& line)
{
    std::vector<std::uint8_t> bytes(line.size() * 2);
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        StoreLE16(bytes.data() + 2 * i, static_cast<std::uint16_t>(line[i]));
    }
    return bytes;
}

} // namespace

bool kxNewCarMPSection::AcceptsPeerMessage(kxMessageHandler* /*receiver*/, std::int32_t messageId,
                                           std::int32_t size, std::int32_t sender)
{
    // A client hears the host (its own lobby's sends and its relays); the host hears from each peer its own
    // choices, keep-alive, chat and leaving, and the server's notices of that peer's connection (records
    // the transport makes, never frames: a peer's connect frame is dropped as local-only). The handlers
    // then speak for the sender, never for the id a payload names.
    constexpr auto kConnectRecord = static_cast<std::int32_t>(sizeof(kxConnectMessagePayload));
    // A message that travels both ways has a row for each direction, with its own size range. Chat
    // needs this because a peer sends bare text, while the host's line also carries the player's
    // name in front.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxLogin, kxPeerFrom::Host, kLoginSize, kLoginSize},
        {&kxHostMessage, kxPeerFrom::Host, kHostMessageSize, kHostMessageSize},
        {&kxStartLoadMessage, kxPeerFrom::Host, kStartLoadSize, kStartLoadSize},
        {&kxKickedMessage, kxPeerFrom::Host, kKickedSize, kKickedSize},
        {&kxConnectMessage, kxPeerFrom::Host, kConnectRecord, kConnectRecord},
        {&kxDisconnectMessage, kxPeerFrom::Host, kDisconnectSize, kDisconnectSize},
        {&kxPlayerMessage, kxPeerFrom::Host, kPlayerMessageSize, kPlayerMessageSize},
        {&kxLobbyPingMessage, kxPeerFrom::Host, kLobbyPingSize, kLobbyPingSize},
        {&kxChatMessage, kxPeerFrom::Host, 0, kMaxChatLineBytes},
        {&kxPlayerMessage, kxPeerFrom::AnyPeer, kPlayerMessageSize, kPlayerMessageSize},
        {&kxLobbyPingMessage, kxPeerFrom::AnyPeer, kLobbyPingSize, kLobbyPingSize},
        {&kxChatMessage, kxPeerFrom::AnyPeer, 0, 2 * kMaxChatCharacters},
        {&kxDisconnectMessage, kxPeerFrom::AnyPeer, kDisconnectSize, kDisconnectSize},
        {&kxConnectMessage, kxPeerFrom::AnyPeer, kConnectRecord, kConnectRecord},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender);
}

kxNewCarMPSection::kxNewCarMPSection(kxNewSelectMenu* menu) : kxGameSetupScreen(menu)
{
    panelPosition = Vec2{};
    players.clear();
    BuildLayout();
    ready = 0;
    pingSent = 0;
    pingCountdown = 0.0f;
    ownId = -1;
    // A value of 0 or less means that no host message is pending; UpdateNetwork() counts down only
    // from above 0.
    hostUpdateCountdown = -1.0f;
    gameId = kGameIdentifier;
    service.gameId = gameId;
}

// The section owns the client and server it was given and deletes them here. Each node is released
// after the connection that used it is gone.
kxNewCarMPSection::~kxNewCarMPSection()
{
    kxEntityManager* current = GameState != nullptr ? GameState->entities : nullptr;
    if (netClient != nullptr)
    {
        netClient->Disconnect();
        delete netClient;
        netClient = nullptr;
        ReleaseNetworkNode(clientNode, current);
    }
    if (netServer != nullptr)
    {
        // Nobody was sent away: the host left.
        const std::uint8_t kicked = kKickedHostLeft;
        // The reason has to go out before Stop(), while the peers can still be reached; OnKicked()
        // on their side then tells a closed game from a kick.
        for (const auto& peer : netServer->Peers())
        {
            if (!peer->removed)
            {
                netServer->Send(kClientTarget, Id(kxKickedMessage), &kicked, kKickedSize, peer->peerId);
            }
        }
        netServer->Stop();
        delete netServer;
        netServer = nullptr;
        ReleaseNetworkNode(serverNode, current);
    }
    // A node that outlives the lobby (the game's registry) must not keep it as its receiver.
    for (kxEntityManager* node : Nodes())
    {
        // Only the node that is the game's own registry is written to, so the comparison with
        // `current` stands before the dereference. Without a GameState `current` is null and no
        // node matches.
        if (node != nullptr && node == current && node->defaultHandler == this)
        {
            node->defaultHandler = nullptr;
        }
    }
    if (registered != 0)
    {
        service.DestroyHost();
    }
}

// A client's machine passes no server, so any of these may be null. Ownership of the client and
// the server passes to this section, and becoming the nodes' default handler is what brings their
// messages here.
void kxNewCarMPSection::TakeNetwork(kxNetClient* client, kxClientNode* clientNodeIn, kxNetServer* server,
                                    kxServerNode* serverNodeIn)
{
    netClient = client;
    clientNode = clientNodeIn;
    netServer = server;
    serverNode = serverNodeIn;
    KnowOwnClient();
    for (kxEntityManager* node : Nodes())
    {
        if (node != nullptr)
        {
            node->defaultHandler = this;
        }
    }
}

// Without a client this is -1 until a login has set `ownId`.
std::int32_t kxNewCarMPSection::LocalId() const
{
    return netClient != nullptr ? netClient->peerId : ownId;
}

// The pointer leads into `players`, so it must not be kept across adding or removing a player.
kxLobbyPlayer* kxNewCarMPSection::FindPlayer(std::int32_t id)
{
    const auto found = std::find_if(players.begin(), players.end(), [id](const kxLobbyPlayer& p) { return p.id == id; });
    return found != players.end() ? &*found : nullptr;
}

// True for an empty list as well. The host's own player does not hold this up, because
// SendPlayerMessage() sets `ready` on a host.
bool kxNewCarMPSection::EveryoneReady() const
{
    return std::all_of(players.begin(), players.end(), [](const kxLobbyPlayer& p) { return p.ready != 0; });
}

// insert() tells whether the kind is new, so only the first refusal of a kind is logged, with its
// size and sender; a stream of bad messages does not fill the log.
void kxNewCarMPSection::Refuse(const char* what, std::int32_t size, std::int32_t sender)
{
    if (refusedKinds.insert(what).second)
    {
        LogWarning(gLog, "kxNewCarMPSection: refused %hs of %d bytes from %d", what, size, sender);
    }
}

std::array<kxEntityManager*, 2> kxNewCarMPSection::Nodes() const
{
    return {clientNode, serverNode};
}

void kxNewCarMPSection::SendToHost(const kxTypeName& message, const void* payload, std::int32_t size)
{
    if (clientNode != nullptr)
    {
        clientNode->Send(kServerTarget, Id(message), payload, size);
    }
}

// The callers pass peer 0 for what the whole lobby is to get, and a peer's id for an answer to
// that peer alone. Without a server node nothing is sent.
void kxNewCarMPSection::SendToPeer(const kxTypeName& message, const void* payload, std::int32_t size,
                                   std::int32_t peer)
{
    if (serverNode != nullptr)
    {
        serverNode->Send(kClientTarget, Id(message), payload, size, peer);
    }
}

void kxNewCarMPSection::Activate()
{
    panelPosition = Vec2{300.0f, 0.0f};
    lobbyPanel.SetPosition(panelPosition.x, panelPosition.y);
    previewShown = Vec2{};
    // Set before the toggle so that ToggleCarMode() starts from the same mode whatever the screen
    // was left in.
    carMode = 1;
    ToggleCarMode();
    if (registered != 0)
    {
        const std::u16string serviceHost = GameServiceHost();
        service.SetServer(serviceHost, GameServicePort());
    }
    if (netServer != nullptr)
    {
        hostUpdateCountdown = kHostUpdateDelay;
        // Logs the host's own client in and, after a match, every returning player.
        std::vector<std::int32_t> peers;
        // The ids are copied first because a login can turn a peer away through CloseOnceSent(),
        // and the server's list should not be walked while that happens.
        for (const auto& peer : netServer->Peers())
        {
            if (!peer->removed && peer->active)
            {
                peers.push_back(peer->peerId);
            }
        }
        for (const std::int32_t peer : peers)
        {
            kxConnectMessagePayload notice;
            notice.peerId = peer;
            OnConnect(&notice, sizeof notice, peer);
        }
    }
}

// The base class goes first: SendPlayerMessage() reads the current car type and the preview's
// colour, which must already be the new ones.
void kxNewCarMPSection::SelectCar(std::int32_t car, std::int32_t colour)
{
    kxGameSetupScreen::SelectCar(car, colour);
    SendPlayerMessage();
}

void kxNewCarMPSection::OnServerMessage(void* payload, std::int32_t size, std::int32_t sender)
{
    // The server's own announcement record, filled in this process; never a frame.
    if (sender != 0 || payload == nullptr || size != static_cast<std::int32_t>(sizeof(kxServerMessagePayload)))
    {
        Refuse("an announcement record", size, sender);
        return;
    }
    // The answer is written into the caller's record in place, with the session's name and player
    // count as they are at this moment.
    auto& record = *static_cast<kxServerMessagePayload*>(payload);
    record.gameId = gameId;
    record.sessionName = gameNameBox.GetText();
    const kxMissionSection* section = Menu() != nullptr ? Menu()->missionSection.get() : nullptr;
    WriteHostData(record.details, WideToAnsi(LanguageText(kModeText)), section != nullptr ? section->selectedGroup : 0,
                  GameConfig.missionCounter, static_cast<std::int32_t>(players.size()));
}

void kxNewCarMPSection::OnConnect(void* payload, std::int32_t size, std::int32_t sender)
{
    // The transport's record: the nodes turn the notice of the network into it.
    if (payload == nullptr || size != static_cast<std::int32_t>(sizeof(kxConnectMessagePayload)))
    {
        Refuse("a connect notice", size, sender);
        return;
    }
    const std::int32_t peer = static_cast<const kxConnectMessagePayload*>(payload)->peerId;
    // On the host the connection itself counts, so `sender` is logged in and the id in the payload
    // goes unused. A client does the opposite: the host tells it of other players, and the payload
    // names them.
    if (Hosting())
    {
        if (sender > 0)
        {
            LoginPeer(sender);
        }
        return;
    }
    if (FindPlayer(peer) != nullptr || players.size() >= kMaxListedPlayers)
    {
        return;
    }
    kxLobbyPlayer player;
    player.id = peer;
    players.push_back(player);
    AddPlayerRow(peer);
}

// `ownId` decides only while the server has no client of its own on record. On a machine without a
// server the answer is false for every peer.
bool kxNewCarMPSection::IsOwnPeer(std::int32_t peer) const
{
    if (netServer == nullptr)
    {
        return false;
    }
    // Without a client of its own to recognise, the first to log in is the host's.
    return netServer->HasOwnClient() ? netServer->IsOwnPeer(peer) : ownId == -1 || ownId == peer;
}

// Seats a peer on the host or turns it away with a reason. All refusals come before the login is
// sent, so a peer turned away gets no id and no other player hears of it. A peer already seated is
// left alone, which lets Activate() go through all connected peers again.
void kxNewCarMPSection::LoginPeer(std::int32_t peer)
{
    if (FindPlayer(peer) != nullptr)
    {
        return;
    }
    const bool own = IsOwnPeer(peer);
    const kxNetPeer* connection = netServer->FindPeer(peer);
    // The test goes by the machine's address, so a player sent away is refused on a new connection
    // too. The host's own client is exempt from this check and from the two below.
    if (!own && connection != nullptr && netServer->IsSentAway(connection->ip))
    {
        LogMessage(gLog, "kxNewCarMPSection: peer %d comes from a machine the host sent away; it is turned away", peer);
        const std::uint8_t why = kKickedByHost;
        SendToPeer(kxKickedMessage, &why, kKickedSize, peer);
        netServer->CloseOnceSent(peer);
        return;
    }
    if (!own && startSent)
    {
        // The match is built from the players at the Start: a newcomer would have no car in it.
        LogMessage(gLog, "kxNewCarMPSection: the match has started; peer %d is turned away", peer);
        const std::uint8_t why = kKickedMatchStarted;
        SendToPeer(kxKickedMessage, &why, kKickedSize, peer);
        netServer->CloseOnceSent(peer);
        return;
    }
    // The host's own player always has a seat; the others take what is left of the limit.
    const bool ownSeated = ownId != -1 && FindPlayer(ownId) != nullptr;
    // If the limit were 8, the others could fill 7 places while the host's own player is not yet
    // listed. Once it is, it counts in players.size() and the full 8 apply.
    const std::size_t seats = static_cast<std::size_t>(kMaxLobbyPlayers) - (ownSeated ? 0 : 1);
    if (!own && players.size() >= seats)
    {
        ++refusedSeats;
        LogMessage(gLog, "kxNewCarMPSection: the game is full; peer %d is turned away", peer);
        const std::uint8_t why = kKickedGameFull;
        SendToPeer(kxKickedMessage, &why, kKickedSize, peer);
        // Let go once the server has sent it the reason; meanwhile it holds no place.
        netServer->CloseOnceSent(peer);
        return;
    }
    // The login goes first because the client answers it in OnLogin() with its own choices, and
    // needs its id for that.
    SendToPeer(kxLogin, &peer, kLoginSize, peer);
    // For each player already seated the connect notice precedes the player message: the receiver
    // ignores a player message for somebody it has not listed.
    for (const kxLobbyPlayer& player : players)
    {
        std::uint8_t notice[kConnectNoticeSize] = {};
        StoreLE32(notice, player.id);
        SendToPeer(kxConnectMessage, notice, kConnectNoticeSize, peer);
        std::uint8_t bytes[kPlayerMessageSize];
        WritePlayerMessage(kxPlayerRecord{player.id, player.name, player.car, player.colour, player.ready,
                                          player.carClass, player.carColours, player.carPlace},
                           bytes);
        SendToPeer(kxPlayerMessage, bytes, kPlayerMessageSize, peer);
    }
    if (peer != 0)
    {
        // The newcomer gets the settings at once; the others learn the new player count when the
        // countdown set at the end of this method runs out.
        SendHostMessage(peer, true);
    }
    else
    {
        hostUpdateCountdown = kHostUpdateDelay;
    }
    kxLobbyPlayer joined;
    joined.id = peer;
    // Both allowances start full, so the first choices and chat lines of a newcomer pass without
    // waiting.
    joined.choiceAllowance = kChoiceBurst;
    joined.chatAllowance = kChatBurst;
    players.push_back(joined);
    std::uint8_t notice[kConnectNoticeSize] = {};
    StoreLE32(notice, peer);
    // The newcomer is in the list by now, so it receives the notice about itself too and lists
    // itself like any other player.
    for (const kxLobbyPlayer& player : players)
    {
        SendToPeer(kxConnectMessage, notice, kConnectNoticeSize, player.id);
    }
    if (own)
    {
        ownId = peer;
    }
    AddPlayerRow(peer);
    SendPlayerMessage();
    hostUpdateCountdown = kHostUpdateDelay;
}

void kxNewCarMPSection::OnLogin(void* payload, std::int32_t size, std::int32_t sender)
{
    if (sender > 0 || payload == nullptr || size != kLoginSize || netClient == nullptr)
    {
        Refuse("a login", size, sender);
        return;
    }
    // An id other than 0 is what Admitted() waits for; from here on the keep-alive and the limit
    // on the host's silence apply.
    netClient->peerId = LoadLE32(static_cast<const std::uint8_t*>(payload));
    SendPlayerMessage();
}

void kxNewCarMPSection::SendPlayerMessage()
{
    if (netClient == nullptr)
    {
        return;
    }
    // A host has no ready state to choose, so its record says ready each time and EveryoneReady()
    // waits only for the others.
    if (Hosting())
    {
        ready = 1;
    }
    const kxCarType* type = CurrentCarType();
    kxPlayerRecord record{netClient->peerId, playerNameBox.GetText(), type != nullptr ? type->id : 0,
                          preview != nullptr ? preview->colourIndex : 0, ready};
    if (type != nullptr)
    {
        // These fields are one byte wide on the wire, so values are clamped instead of wrapping: a
        // class of 300 goes out as 255, and a place of -1, for a car not found, as 0. A car
        // without skins still reports one colour.
        record.carClass = static_cast<std::uint8_t>(std::clamp(type->carClass, 0, 255));
        const auto colours = static_cast<std::int32_t>(type->skins.size());
        record.carColours = static_cast<std::uint8_t>(std::clamp(colours, 1, 255));
        record.carPlace = static_cast<std::uint8_t>(std::clamp(FindCarTypeByHash(type->id, false), 0, 255));
    }
    std::uint8_t bytes[kPlayerMessageSize];
    WritePlayerMessage(record, bytes);
    SendToHost(kxPlayerMessage, bytes, kPlayerMessageSize);
}

void kxNewCarMPSection::OnPlayerMessage(void* payload, std::int32_t size, std::int32_t sender)
{
    if (payload == nullptr || size != kPlayerMessageSize)
    {
        Refuse("a player message", size, sender);
        return;
    }
    auto* bytes = static_cast<std::uint8_t*>(payload);
    const bool fromPeer = Hosting() && sender > 0;
    if (fromPeer)
    {
        // A peer speaks for itself: its record goes on under the id of its connection, and only once it
        // has a seat.
        StoreLE32(bytes, sender);
        kxLobbyPlayer* player = FindPlayer(sender);
        if (player == nullptr)
        {
            return;
        }
        // The host's own player is not rationed; only the peers' messages cost allowance.
        if (!IsOwnPeer(sender) && !Spend(player->choiceAllowance))
        {
            // Keeps only the newest record, with the sender's id already in it, so a player's last
            // choice arrives late but is not lost. RefillAllowances() is where the allowance
            // grows, and it applies a held record as soon as there is enough, so a newer message
            // cannot overtake the held one.
            player->heldChoices.assign(bytes, bytes + kPlayerMessageSize);
            return;
        }
    }
    ApplyPlayerMessage(bytes, fromPeer);
}

// One whole unit pays for one message: from 2.5, two messages pass and leave 0.5, and a third is
// refused and counted in `refusedRelays`.
bool kxNewCarMPSection::Spend(float& allowance)
{
    if (allowance < 1.0f)
    {
        ++refusedRelays;
        return false;
    }
    allowance -= 1.0f;
    return true;
}

// Adds the rate times dt up to the burst, so a quiet player cannot save up more than one burst.
// With a rate of 2 per second and a burst of 4, an empty allowance would be full again after 2
// seconds.
void kxNewCarMPSection::RefillAllowances(float dt)
{
    for (std::size_t i = 0; i < players.size(); ++i)
    {
        kxLobbyPlayer& player = players[i];
        player.choiceAllowance = std::min(player.choiceAllowance + kChoicesPerSecond * dt, kChoiceBurst);
        player.chatAllowance = std::min(player.chatAllowance + kChatLinesPerSecond * dt, kChatBurst);
        if (!player.heldChoices.empty() && player.choiceAllowance >= 1.0f)
        {
            player.choiceAllowance -= 1.0f;
            std::vector<std::uint8_t> bytes;
            // The swap empties the held record before it is applied, so the same record is not
            // applied again on the next update.
            bytes.swap(player.heldChoices);
            // Applying may announce a rename, which does not change the list.
            ApplyPlayerMessage(bytes.data(), true);
        }
    }
}

// `fromPeer` is true only on the host, for a record that came from a peer. The relay also reaches
// the host's own client, where it arrives without the flag and is just stored, so a record is not
// relayed again.
void kxNewCarMPSection::ApplyPlayerMessage(std::uint8_t* bytes, bool fromPeer)
{
    if (fromPeer)
    {
        SendToPeer(kxPlayerMessage, bytes, kPlayerMessageSize, 0);
    }
    const kxPlayerRecord record = ReadPlayerMessage(bytes);
    kxLobbyPlayer* player = FindPlayer(record.id);
    if (player == nullptr)
    {
        return;
    }
    // LoginPeer() sets no name, so a player's first name arrives as a change and is announced as
    // joining; later changes are announced as renames.
    if (record.name != player->name)
    {
        if (fromPeer)
        {
            if (player->announced == 0)
            {
                BroadcastChatLine(FormatWideW(LanguageText(kJoinedText).c_str(), record.name.c_str()));
                player->announced = 1;
            }
            // Every further rename is a chat line: as many as the player may chat.
            else if (IsOwnPeer(player->id) || Spend(player->chatAllowance))
            {
                BroadcastChatLine(FormatWideW(LanguageText(kRenamedText).c_str(), player->name.c_str(), record.name.c_str()));
            }
        }
        // The new name is taken even when the allowance did not cover its chat line. It is stored
        // only now because the rename line needs the old one.
        player->name = record.name;
        LogMessage(gLog, "kxNewCarMPSection: player %d is %s", player->id, player->name.c_str());
    }
    if ((record.ready != 0) != (player->ready != 0))
    {
        LogMessage(gLog, "kxNewCarMPSection: player %d is %hs", player->id, record.ready != 0 ? "ready" : "not ready");
    }
    player->car = record.car;
    // Only the listed copy is corrected. The relay has already gone out with the colour as sent,
    // and each receiver checks it against its own car types.
    player->colour = ColourInRange(record.car, record.colour);
    player->ready = record.ready;
    player->carClass = record.carClass;
    player->carColours = record.carColours;
    player->carPlace = record.carPlace;
    UpdatePlayerRow(*player);
}

// Without a menu the money and group fields keep their defaults. OnHostMessage() takes the game's
// name, the money and the group values back out of this record on a client.
kxHostSettings kxNewCarMPSection::HostSettings() const
{
    kxHostSettings settings;
    settings.gameName = WideToAnsi(gameNameBox.GetText());
    settings.modeText = WideToAnsi(LanguageText(kModeText));
    if (Menu() != nullptr)
    {
        settings.money = Menu()->money;
        settings.lowestGroup = Menu()->lowestGroup;
        settings.highestGroup = Menu()->highestGroup;
        settings.groupIndex = Menu()->missionSection->selectedGroup;
        settings.slideState = Menu()->missionSection->slideState;
    }
    settings.missionCounter = GameConfig.missionCounter;
    settings.players = static_cast<std::int32_t>(players.size());
    settings.maxPlayers = kMaxLobbyPlayers;
    return settings;
}

void kxNewCarMPSection::SendHostMessage(std::int32_t peer, bool force)
{
    if (!Hosting())
    {
        return;
    }
    // An unforced send to everyone only restarts the countdown, so several changes in quick
    // succession go out as one message. UpdateNetwork() then calls with `force` set; without it
    // the countdown would merely start over.
    if (peer == 0 && !force)
    {
        hostUpdateCountdown = kHostUpdateDelay;
        return;
    }
    std::uint8_t bytes[kHostMessageSize];
    WriteHostMessage(HostSettings(), bytes);
    SendToPeer(kxHostMessage, bytes, kHostMessageSize, peer);
    // Only a message to everyone updates the service's listing; the copy for a single newcomer
    // does not.
    if (peer == 0 && registered != 0)
    {
        service.PostEscaped(u"/Game_UpdateHost.php", bytes, kHostMessageSize);
    }
}

void kxNewCarMPSection::OnHostMessage(void* payload, std::int32_t size, std::int32_t sender)
{
    if (sender > 0 || payload == nullptr || size != kHostMessageSize)
    {
        Refuse("a host message", size, sender);
        return;
    }
    // What is sent to everyone also reaches the host's own client, and must not overwrite the menu
    // it was made from.
    if (Hosting())
    {
        return;
    }
    const kxHostSettings settings = ReadHostMessage(static_cast<const std::uint8_t*>(payload));
    gameNameBox.SetText(Widen(settings.gameName));
    if (Menu() != nullptr)
    {
        Menu()->money = settings.money;
        Menu()->lowestGroup = settings.lowestGroup;
        Menu()->highestGroup = settings.highestGroup;
        Menu()->missionSection->SetGroup(settings.groupIndex, settings.slideState);
    }
    Refresh();
}

void kxNewCarMPSection::OnLobbyPing(void* payload, std::int32_t size, std::int32_t sender)
{
    if (payload == nullptr || size != kLobbyPingSize)
    {
        Refuse("a keep-alive", size, sender);
        return;
    }
    if (Hosting())
    {
        if (sender > 0)
        {
            // The host returns the payload to its sender alone. This echo is what lets the client
            // send its next keep-alive.
            SendToPeer(kxLobbyPingMessage, payload, kLobbyPingSize, sender);
        }
        return;
    }
    pingCountdown = kPingInterval;
    pingSent = 0;
}

// The text is cut to the length the host accepts from a peer, and the entry is emptied in any
// case. Nothing is added to the local chat here: the line shows once the host's broadcast brings
// it back.
void kxNewCarMPSection::SendChat()
{
    const std::u16string line = chatEntry.GetText().substr(0, static_cast<std::size_t>(kMaxChatCharacters));
    chatEntry.SetText(u"");
    if (line.empty())
    {
        return;
    }
    const std::vector<std::uint8_t> bytes = ChatBytes(line);
    SendToHost(kxChatMessage, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void kxNewCarMPSection::OnChat(void* payload, std::int32_t size, std::int32_t sender)
{
    const bool fromPeer = Hosting() && sender > 0;
    const std::int32_t limit = fromPeer ? 2 * kMaxChatCharacters : kMaxChatLineBytes;
    // An empty line may come with a null payload. An odd size is refused because each character
    // takes two bytes.
    if ((payload == nullptr && size != 0) || size < 0 || size > limit || size % 2 != 0)
    {
        Refuse("a chat line", size, sender);
        return;
    }
    std::u16string line;
    const auto* bytes = static_cast<const std::uint8_t*>(payload);
    for (std::int32_t i = 0; i + 1 < size; i += 2)
    {
        line.push_back(static_cast<char16_t>(LoadLE16(bytes + i)));
    }
    if (fromPeer)
    {
        kxLobbyPlayer* player = FindPlayer(sender);
        // A line from a peer without a seat, or beyond its allowance, is dropped without being
        // held, unlike a player's choices.
        if (player != nullptr && (IsOwnPeer(sender) || Spend(player->chatAllowance)))
        {
            // The name comes from the host's list, not from the message. The host's own chat shows
            // the line when the broadcast reaches its client, whose `sender` is not above 0 and
            // which therefore goes on to AppendChatLine().
            BroadcastChatLine(player->name + u": " + line);
        }
        return;
    }
    AppendChatLine(line);
}

void kxNewCarMPSection::BroadcastChatLine(const std::u16string& line)
{
    const std::vector<std::uint8_t> bytes = ChatBytes(line);
    SendToPeer(kxChatMessage, bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
}

// Goes through OnDisconnect() with this machine's own id, which passes the notice on to the host.
// A host does nothing here; its destructor tells the peers.
void kxNewCarMPSection::Leave()
{
    if (Hosting() || netClient == nullptr)
    {
        return;
    }
    kxDisconnectMessagePayload message{netClient->peerId};
    OnDisconnect(&message, kDisconnectSize, 0);
}

void kxNewCarMPSection::OnDisconnect(void* payload, std::int32_t size, std::int32_t sender)
{
    if (payload == nullptr || size != kDisconnectSize)
    {
        Refuse("a disconnect notice", size, sender);
        return;
    }
    const std::int32_t id = LoadLE32(static_cast<const std::uint8_t*>(payload));
    if (Hosting())
    {
        // A peer leaves for itself only, whomever its notice names; the host's own client never leaves.
        if (sender > 0)
        {
            DropPlayer(sender, Release::Now);
        }
        return;
    }
    // The own id is the case Leave() makes: the notice goes to the host and the local list stays
    // as it is. Any other id is a player the host reports as gone.
    if (netClient != nullptr && id == netClient->peerId)
    {
        SendToHost(kxDisconnectMessage, payload, kDisconnectSize);
        return;
    }
    RemovePlayer(id);
}

// Changes this machine's list and its rows only; telling the others is left to DropPlayer(). An
// unknown id removes nothing.
void kxNewCarMPSection::RemovePlayer(std::int32_t id)
{
    if (FindPlayer(id) != nullptr)
    {
        LogMessage(gLog, "kxNewCarMPSection: player %d left", id);
    }
    std::erase_if(players, [id](const kxLobbyPlayer& p) { return p.id == id; });
    playerList.RemoveRowByKey(id);
}

// Host side only. The player leaves the list before its connection is let go, so a later
// disconnect notice for the same id stops at the first check and is not announced twice.
void kxNewCarMPSection::DropPlayer(std::int32_t id, Release release)
{
    if (FindPlayer(id) == nullptr)
    {
        return;
    }
    RemovePlayer(id);
    // OnceSent lets the messages queued for the player go out before the connection closes, which
    // a kick needs; Now is for a player who has left by itself.
    if (netServer != nullptr && release == Release::OnceSent)
    {
        netServer->CloseOnceSent(id);
    }
    else if (netServer != nullptr)
    {
        netServer->DropPeer(id);
    }
    kxDisconnectMessagePayload message{id};
    SendToPeer(kxDisconnectMessage, &message, kDisconnectSize, 0);
    // The clients and the service's listing learn the new count: a full game would stay listed as full.
    hostUpdateCountdown = kHostUpdateDelay;
}

void kxNewCarMPSection::KickSelected()
{
    if (!Hosting())
    {
        return;
    }
    const kxListRow* row = playerList.GetRow(playerList.GetSelected());
    // The host cannot send its own player away; without a usable selection there is no row.
    if (row == nullptr || row->key == ownId)
    {
        return;
    }
    const std::int32_t id = row->key;
    // The address is remembered for LoginPeer(), which refuses that machine from then on. It is
    // read before DropPlayer(), while the connection can still be found.
    if (const kxNetPeer* peer = netServer->FindPeer(id); peer != nullptr && !peer->own)
    {
        netServer->SendAway(peer->ip);
    }
    const std::uint8_t kicked = kKickedByHost;
    SendToPeer(kxKickedMessage, &kicked, kKickedSize, id);
    // Closed only once the player has been sent what was queued for it: the kick itself.
    DropPlayer(id, Release::OnceSent);
}

void kxNewCarMPSection::OnKicked(void* payload, std::int32_t size, std::int32_t sender)
{
    if (sender > 0 || payload == nullptr || size != kKickedSize)
    {
        Refuse("a kick", size, sender);
        return;
    }
    if (Hosting())
    {
        return;
    }
    const std::uint8_t why = *static_cast<const std::uint8_t*>(payload);
    if (why == kKickedHostLeft)
    {
        LogMessage(gLog, "kxNewCarMPSection: the host left the game");
        SetConnectNotice(kHostLeftNotice);
        LeaveToConnectScreen();
        return;
    }
    // A code that is none of the known reasons falls through to the last branch and reads as an
    // ordinary kick.
    const bool full = why == kKickedGameFull;
    const bool started = why == kKickedMatchStarted;
    LogMessage(gLog, "kxNewCarMPSection: the host sent this machine away%hs",
               full ? ": the game is full" : started ? ": the match has started" : "");
    SetConnectNotice(full ? u"The game is full." : started ? u"The match has already started." : u"The host sent you away.");
    LeaveToConnectScreen();
}

// Back() is called only if the menu is not leaving yet, so a kick followed by a lost connection
// goes back one screen and not two.
void kxNewCarMPSection::LeaveToConnectScreen()
{
    if (Menu() != nullptr && Menu()->leaving == 0)
    {
        Menu()->Back();
    }
}

// One button with two meanings: a client switches its ready state and reports it, while the host
// starts the match, and only when every listed player is ready.
void kxNewCarMPSection::PressStart()
{
    if (!Hosting())
    {
        ready = ready != 0 ? 0 : 1;
        PaintStartCaption(ready != 0);
        SendPlayerMessage();
        return;
    }
    if (!EveryoneReady())
    {
        return;
    }
    SendStartLoad();
}

void kxNewCarMPSection::SendStartLoad()
{
    if (serverNode == nullptr)
    {
        return;
    }
    std::uint8_t bytes[kStartLoadSize];
    // Bytes 0 to 3 carry a new id and bytes 4 to 7 a random number. Both are drawn once, before
    // the send, so that all machines load with the same values.
    StoreLE32(bytes, serverNode->NewId());
    StoreLE32(bytes + 4, platform::Rand());
    SendToPeer(kxStartLoadMessage, bytes, kStartLoadSize, 0);
    // A repeated call sends a fresh message, but `startPlayers` keeps the list of the first start.
    // From then on LoginPeer() turns newcomers away, since `startSent` is set.
    if (!startSent)
    {
        startPlayers = players;
        startSent = true;
    }
}

// Tried when the network is taken over and again on each update, until the server has its own
// client on record.
void kxNewCarMPSection::KnowOwnClient()
{
    // The client's address and port are known once its connection is through, after the lookup of "localhost".
    if (netServer != nullptr && netClient != nullptr && !netServer->HasOwnClient())
    {
        netServer->SetOwnClient(*netClient);
    }
}

void kxNewCarMPSection::UpdateNetwork(float dt)
{
    KnowOwnClient();
    // Once the countdown has crossed 0 it stays there and this block is skipped until a handler
    // sets it again, so each delay leads to one message.
    if (hostUpdateCountdown > 0.0f)
    {
        hostUpdateCountdown -= dt;
        if (hostUpdateCountdown <= 0.0f)
        {
            SendHostMessage(0, true);
        }
    }
    if (Hosting())
    {
        RefillAllowances(dt);
    }
    else if (Admitted())
    {
        pingCountdown -= dt;
        // `pingSent` stays 1 until OnLobbyPing() receives the answer, so at most one keep-alive is
        // under way. Both start at 0, so the first goes out as soon as time passes after
        // admission.
        if (pingCountdown < 0.0f && pingSent == 0)
        {
            const std::uint8_t ping = 0;
            SendToHost(kxLobbyPingMessage, &ping, kLobbyPingSize);
            pingSent = 1;
        }
    }
    else if (netClient != nullptr)
    {
        // A host crowded with connections answers nothing until it has taken this one: that is no silence.
        admissionSeconds += dt;
    }
}

bool kxNewCarMPSection::Admitted() const
{
    return netClient != nullptr && netClient->peerId != 0;
}

void kxNewCarMPSection::GiveUpOnSilence()
{
    // A machine on its way out already (sent away, say) has been told why.
    if (Hosting() || (Menu() != nullptr && Menu()->leaving != 0))
    {
        return;
    }
    // Tested before the general loss of connection so that the player reads the more exact notice.
    if (netClient != nullptr && netClient->DroppedByHost())
    {
        const kxLogSourceScope source(kxLogSource::Host());
        LogMessage(gLog, "kxNewCarMPSection: the host dropped this machine");
        SetConnectNotice(kDroppedByHostNotice);
        LeaveToConnectScreen();
    }
    // The host is given up on once it has sent nothing at all for the limit, as in the match, not five seconds
    // after a keep-alive of this machine's: the keep-alive goes out five seconds after the last answer, so a
    // host stalled a little longer than that would be given up on.
    else if (netClient != nullptr &&
             (!netClient->IsConnected() ||
              (Admitted() ? netClient->HostSilence() > kSilenceLimit : admissionSeconds > kAdmissionGiveUp)))
    {
        const kxLogSourceScope source(kxLogSource::Host());
        LogMessage(gLog, "kxNewCarMPSection: the host does not answer");
        SetConnectNotice(kHostSilentNotice);
        LeaveToConnectScreen();
    }
}

void kxNewCarMPSection::Update(float dt)
{
    // Comes before the connections are updated, so peers' messages handled in this frame find
    // their allowances refilled. Its timers run even while the menu is leaving.
    UpdateNetwork(dt);
    if (Menu() != nullptr && Menu()->leaving != 0)
    {
        return;
    }
    preview->SetScreenPosition(Vec2{previewRect.left, previewRect.top});
    preview->Update(dt);
    Zoom(lobbyPanel, dt);
    if (netClient != nullptr)
    {
        netClient->Update(dt, true);
    }
    if (netServer != nullptr)
    {
        netServer->Update(dt);
    }
    // Judged after both connections have been updated, so an answer that arrived in this frame
    // still counts.
    GiveUpOnSilence();
    // A kick handled during the updates above, or giving up on the host, may have started the way
    // out, so the flag is tested a second time.
    if (Menu() != nullptr && Menu()->leaving != 0)
    {
        return;
    }
    if (registered != 0)
    {
        service.ReadReplies();
    }
    if (Hosting())
    {
        // Repainted on each update because any player's message, login or departure can change the
        // answer.
        PaintStartCaption(EveryoneReady());
    }
}
