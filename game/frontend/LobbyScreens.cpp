#include "game/frontend/LobbyScreens.h"

#include "engine/core/Log.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/runtime/Engine.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/LobbyMessages.h"
#include "game/frontend/MPScreen.h"
#include "game/frontend/NetworkSettings.h"
#include "game/frontend/NewCarMPSection.h"
#include "game/frontend/SelectMenu.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"

void OpenSetupScreen(bool host)
{
    if (GameState == nullptr || GameState->netClient == nullptr)
    {
        // A second end of the same match (this machine's own and the host's) finds the lobby open already.
        const auto* current = dynamic_cast<kxSelectMenuState*>(gEngine->current);
        if (current == nullptr || !current->menu->LobbyCurrent())
        {
            ShowMPScreen();
        }
        return;
    }
    kxGameState& game = *GameState;
    kxSelectMenuState* state = NewLobbyMenu(host);
    kxNewCarMPSection& lobby = *state->menu->lobby;
    lobby.registered = game.registeredWithService;
    if (lobby.registered != 0 && host)
    {
        // The game left the service's list when the match started.
        lobby.service.SetServer(GameServiceHost(), GameServicePort());
        lobby.service.CreateHost();
    }
    lobby.TakeNetwork(game.netClient, game.clientNode, game.netServer, game.serverNode);
    if (game.netServer != nullptr)
    {
        game.netServer->SetAnnounce(true);
    }
    lobby.ConfigureForClient();
    game.netClient = nullptr;
    game.clientNode = nullptr;
    game.netServer = nullptr;
    game.serverNode = nullptr;
    game.registeredWithService = 0;
    gEngine->SetMLP(state, true);
}

void TurnAwayLatecomer(kxConnectMessagePayload& notice)
{
    if (GameState == nullptr || GameState->serverNode == nullptr || GameState->netServer == nullptr ||
        GameState->netServer->IsOwnPeer(notice.peerId))
    {
        return;
    }
    const kxNetPeer* peer = GameState->netServer->FindPeer(notice.peerId);
    const kxLogSourceScope source(kxLogSource::Peer(notice.peerId, peer != nullptr ? peer->ip : 0));
    // A machine the host sent away hears the same whenever it comes back.
    const bool sentAway = peer != nullptr && GameState->netServer->IsSentAway(peer->ip);
    LogMessage(gLog, "kxNewCarMPSection: %hs; peer %d is turned away",
               sentAway ? "it comes from a machine the host sent away" : "the match has started", notice.peerId);
    // Queued while the connection is still active, sent with this update's flush, and then the connection is
    // closed: a latecomer holds no place.
    const std::uint8_t why = sentAway ? kKickedByHost : kKickedMatchStarted;
    GameState->serverNode->Send(kClientTarget, static_cast<std::int32_t>(kxKickedMessage.Id()), &why, kKickedSize,
                                notice.peerId);
    GameState->netServer->CloseOnceSent(notice.peerId);
    notice.accepted = false;
}

void AddLobbyHooks(kxFrontEndHooks& hooks)
{
    hooks.turnAwayLatecomer = &TurnAwayLatecomer;
    hooks.openSetupScreen = &OpenSetupScreen;
    hooks.showMPScreen = &ShowMPScreen;
    hooks.setConnectNotice = &SetConnectNotice;
    hooks.showSelectMenu = &ShowSelectMenu;
}
