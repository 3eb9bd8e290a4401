#pragma once
// The sample game's hosting lobby with its transport over loopback, as the multiplayer screen makes it: a
// server on a free port and the host's own client connected to it, handed to the lobby. Clients of the
// benchmarks connect to Port(); the destructor hands the lobby's network back and closes it, leaving the
// lobby empty for the next run.
#include <memory>

#include "SelectMenuSetup.h"
#include "engine/core/ByteOrder.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "game/frontend/LobbyMessages.h"
#include "game/frontend/NewCarMPSection.h"

// The hosting player's lobby, made once for the program's run and shared by the lobby benchmarks.
inline SelectMenuSetup& HostLobbySetup()
{
    static auto* setup = new SelectMenuSetup(true);
    return *setup;
}

class HostedLobby
{
public:
    HostedLobby()
    {
        SelectMenuSetup& setup = HostLobbySetup();
        if (setup.menu == nullptr || setup.menu->menu->lobby == nullptr)
        {
            return;
        }
        serverNode->AttachServer(server.get());
        if (!server->Start(u"127.0.0.1", 0, false))
        {
            return;
        }
        clientNode->AttachClient(client.get());
        client->Connect(u"127.0.0.1", server->Port());
        lobby = setup.menu->menu->lobby.get();
        lobby->TakeNetwork(client.get(), clientNode.get(), server.get(), serverNode.get());
    }
    ~HostedLobby()
    {
        if (lobby == nullptr)
        {
            return;
        }
        lobby->TakeNetwork(nullptr, nullptr, nullptr, nullptr);
        client->Disconnect();
        server->Stop();
        lobby->players.clear();
        lobby->playerList.rows.clear();
        lobby->ownId = -1;
        lobby->refusedRelays = 0;
        lobby->refusedSeats = 0;
    }
    HostedLobby(const HostedLobby&) = delete;
    HostedLobby& operator=(const HostedLobby&) = delete;

    // Runs the lobby's frames until the host's own machine is logged in, as a hosted lobby's first frames do.
    void WaitForHostLogin() const
    {
        for (int i = 0; i < 20000 && lobby->players.empty(); ++i)
        {
            lobby->Update(0.0f);
        }
    }

    // Null when there is no GL device for the select menu or no listening socket.
    kxNewCarMPSection* lobby = nullptr;
    int Port() const { return server->Port(); }
    kxNetServer& Server() { return *server; }

private:
    std::unique_ptr<kxNetServer> server = std::make_unique<kxNetServer>();
    std::unique_ptr<kxServerNode> serverNode = std::make_unique<kxServerNode>();
    std::unique_ptr<kxNetClient> client = std::make_unique<kxNetClient>();
    std::unique_ptr<kxClientNode> clientNode = std::make_unique<kxClientNode>();
};

// A joined machine without a lobby of its own: it keeps the id its login gives it and answers nothing.
class LoginKeeper final : public kxMessageHandler
{
public:
    std::u16string& GetTypeName(std::u16string& out) const override { return out = u"LoginKeeper"; }
    std::uint32_t GetTypeId() const override { return 0; }
    bool CanHandle(std::int32_t) const override { return true; }
    int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t) override
    {
        if (messageId == static_cast<std::int32_t>(kxLogin.Id()) && size == kLoginSize)
        {
            ownId = LoadLE32(static_cast<const std::uint8_t*>(payload));
        }
        return 1;
    }
    std::int32_t ownId = 0;
};
