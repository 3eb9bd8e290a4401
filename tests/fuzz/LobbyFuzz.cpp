// Frames to the multiplayer lobby, in both roles, and to the load screen, as peers or the host (or anyone
// posing as them) might send them; then the match a start would build from what the client's lobby lists.
// Nothing may crash; every lobby's list stays bounded, with each player once, names within their fields,
// colours within their cars' and a row per player; the match has four racers at least, each in a car of
// the table with one of its colours.
//
// Input: frames of {u8 route, u8 message choice, u8 size, size bytes}. Route 0 is the host's lobby hearing
// a peer (the next byte picks the peer), 1 the host's lobby hearing its own client node, 2 a joined
// machine's lobby hearing the host, 3 the load screen hearing the host or a peer. A message choice past the
// table takes the next four bytes as the message identifier. As the transport does, the connect notice
// reaches a client only as its 20 bytes, turned into the record, and the transport's other local records
// never come off the network.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/ByteOrder.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/runtime/Engine.h"
#include "game/frontend/LoadScreen.h"
#include "game/frontend/LobbyMessages.h"
#include "game/frontend/MissionSection.h"
#include "game/frontend/NewCarMPSection.h"
#include "game/frontend/SelectMenu.h"
#include "game/vehicles/cartypes/CarType.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Texture.h"
#include "platform/gfx/NullDevice.h"

namespace
{

const kxTypeName* const kMessages[] = {&kxPlayerMessage,  &kxHostMessage,      &kxLogin,       &kxStartLoadMessage,
                                       &kxChatMessage,    &kxLobbyPingMessage, &kxKickedMessage, &kxConnectMessage,
                                       &kxDisconnectMessage, &kxServerMessage, &kxLoadingMessage, &kxLoadScript,
                                       &kxStartGame};

void SetUpOnce()
{
    static bool done = false;
    if (done)
    {
        return;
    }
    done = true;
    // The recording null device for the run (the GL backend is never opened).
    ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
    auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
    std::vector<kxTexture*> none;
    video->Open(nullptr, kxVideoMode{800, 600}, none);
    gEngine->video = std::move(video);
    // Three car types: A in two colours and B in one of class 1, C in three of class 2.
    const struct
    {
        const char16_t* name;
        std::int32_t carClass;
        std::int32_t colours;
    } types[] = {{u"A", 1, 2}, {u"B", 1, 1}, {u"C", 2, 3}};
    for (const auto& t : types)
    {
        auto type = std::make_unique<kxCarType>();
        type->name = t.name;
        type->id = static_cast<std::int32_t>(HashNameNoCase(t.name));
        type->carClass = t.carClass;
        type->skins.resize(static_cast<std::size_t>(t.colours));
        type->loaded = true;
        CarTypes.push_back(std::move(type));
    }
}

struct Lobby
{
    explicit Lobby(bool host)
    {
        state = std::make_unique<kxSelectMenuState>(1);
        state->menu->SetSinglePlayer(0);
        state->menu->SetHost(host ? 1 : 0);
        state->menu->OpenSetupScreen();
        client = new kxNetClient();
        clientNode = new kxClientNode();
        clientNode->AttachClient(client);
        if (host)
        {
            server = new kxNetServer();
            serverNode = new kxServerNode();
            serverNode->AttachServer(server);
        }
        lobby().TakeNetwork(client, clientNode, server, serverNode);
        lobby().ConfigureForClient();
        state->Activate();
    }
    kxNewCarMPSection& lobby() const { return *state->menu->lobby; }

    std::unique_ptr<kxSelectMenuState> state;
    kxNetClient* client = nullptr;
    kxClientNode* clientNode = nullptr;
    kxNetServer* server = nullptr;
    kxServerNode* serverNode = nullptr;
};

void Check(const kxNewCarMPSection& lobby)
{
    std::set<std::int32_t> ids;
    for (const kxLobbyPlayer& player : lobby.players)
    {
        const std::int32_t type = FindCarTypeByHash(player.car, false);
        const auto colours = type >= 0 ? static_cast<std::int32_t>(CarTypes[static_cast<std::size_t>(type)]->skins.size()) : 1;
        if (!ids.insert(player.id).second || player.name.size() > kMaxNameCharacters || player.colour < 0 ||
            player.colour >= std::max(colours, 1))
        {
            std::abort();
        }
    }
    if (lobby.players.size() > 32 || lobby.playerList.rows.size() != lobby.players.size())
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetUpOnce();
    // A kick or a lost host puts the multiplayer screen over the lobby; what an input pushes goes with it.
    const std::size_t statesBefore = gEngine->stack.size();
    MLP* const currentBefore = gEngine->current;
    Lobby host(true);
    Lobby joined(false);
    // The server's notices of four peers, the host's own client first.
    for (std::int32_t peer = 3; peer <= 6; ++peer)
    {
        kxConnectMessagePayload notice;
        notice.peerId = peer;
        host.lobby().OnConnect(&notice, sizeof notice, peer);
    }
    kxLoadScreen* screen = new kxLoadScreen(0);
    for (std::int32_t peer = 3; peer <= 6; ++peer)
    {
        kxLoadingPlayer player;
        player.peerId = peer;
        screen->players.push_back(player);
    }

    std::size_t at = 0;
    while (at + 3 <= size)
    {
        const std::uint8_t route = data[at] % 4;
        const std::uint8_t choice = data[at + 1];
        const std::size_t length = data[at + 2];
        at += 3;
        std::int32_t messageId = 0;
        if (choice < std::size(kMessages))
        {
            messageId = static_cast<std::int32_t>(kMessages[choice]->Id());
        }
        else if (at + 4 <= size)
        {
            messageId = LoadLE32(data + at);
            at += 4;
        }
        std::int32_t sender = 3;
        if (route == 0 || route == 3)
        {
            sender = at < size ? 3 + data[at++] % 4 : 3;
        }
        if (at + length > size)
        {
            break;
        }
        std::vector<std::uint8_t> bytes(data + at, data + at + length);
        at += length;
        void* payload = bytes.empty() ? nullptr : bytes.data();
        const auto count = static_cast<std::int32_t>(bytes.size());
        const bool notice = messageId == static_cast<std::int32_t>(kxConnectMessage.Id()) && count == kConnectNoticeSize;
        if (IsLocalOnlyMessage(messageId) && !(notice && (route == 1 || route == 2)))
        {
            continue;
        }
        kxConnectMessagePayload record;
        if (notice)
        {
            record.peerId = LoadLE32(bytes.data());
            payload = &record;
        }
        const std::int32_t recordSize = notice ? static_cast<std::int32_t>(sizeof record) : count;
        switch (route)
        {
        case 0:
            host.serverNode->Dispatch(kServerTarget, messageId, payload, recordSize, sender);
            break;
        case 1:
            host.clientNode->Dispatch(kClientTarget, messageId, payload, recordSize);
            break;
        case 2:
            joined.clientNode->Dispatch(kClientTarget, messageId, payload, recordSize);
            break;
        default:
            screen->Handle(messageId, payload, count, sender % 2 == 0 ? kHostSender : sender);
            break;
        }
        Check(host.lobby());
        Check(joined.lobby());
    }

    std::vector<kxMissionRecord> records(2);
    records[0].scriptFiles = {u"Scripts\\MP\\One.kxScript"};
    records[1].scriptFiles = {u"Scripts\\MP\\Two.kxScript", u"Scripts\\MP\\TwoB.kxScript"};
    const std::int32_t seed = size >= 4 ? LoadLE32(data + size - 4) : 0;
    const kxMatchPlan plan = PlanMatch(joined.lobby().players, records, seed, joined.client->peerId, false, 1);
    if (plan.script.empty() || (!joined.lobby().players.empty() && plan.racers.size() < 4))
    {
        std::abort();
    }
    for (const kxMatchRacer& racer : plan.racers)
    {
        const std::int32_t type = FindCarType(racer.carType, false);
        if (type < 0 ||
            (racer.ai != 0 && racer.colour >= static_cast<std::int32_t>(CarTypes[static_cast<std::size_t>(type)]->skins.size())))
        {
            std::abort();
        }
    }
    delete screen;
    // Only the state on top is active (a push deactivates the one under it): it lets go of its pictures first.
    bool active = true;
    while (gEngine->current != currentBefore && gEngine->stack.size() > statesBefore)
    {
        MLP* pushed = gEngine->current;
        gEngine->current = gEngine->stack.back();
        gEngine->stack.pop_back();
        if (pushed != nullptr)
        {
            if (active)
            {
                pushed->Deactivate();
            }
            pushed->Release();
        }
        active = false;
    }
    return 0;
}
