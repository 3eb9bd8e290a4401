// The multiplayer screen and its two connections: "CONNECT", the local network's announcements and their
// ageing, the mode switch, joining by a double click, and the Internet mode over the game-service stand-in.
// Each test runs its transport on free loopback ports of its own ("VR_GAME_PORT").
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "engine/core/WideString.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "game/frontend/FrontEndTestSupport.h"
#include "game/frontend/LiveConnection.h"
#include "game/frontend/LoadScreen.h"
#include "game/frontend/LobbyMessages.h"
#include "game/frontend/MPScreen.h"
#include "game/frontend/NetworkSettings.h"
#include "game/frontend/NewCarMPSection.h"
#include "game/frontend/SelectMenu.h"
#include "game/session/GameState.h"
#include "platform/core/Clock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "engine/net/NetTestSupport.h"
#include "tools/game-service/GameServiceStandIn.h"

namespace net = platform::net;

namespace
{

// The connection the screen would call, recording what "CONNECT" asked of it.
class RecordingConnection final : public kxMPConnection
{
public:
    using kxMPConnection::kxMPConnection;
    void Update(float) override {}
    void Refresh() override {}
    void Connect(const std::u16string& host, int port) override { calls.push_back(host + FormatWide(":%d", port)); }
    void Join(std::int32_t) override {}
    void Create() override {}

    std::vector<std::u16string> calls;
};

class MPScreenTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        SetCarTypes({{u"A", 1, 2}});
        WriteMission(u"MP\\Deathmatch.kxScript", {{"multiplay", 1}});
        (*gEngine->language.texts)[1100317] = u"Deathmatch";
        gamePort = nettest::UnusedPort();
        setenv("VR_GAME_PORT", std::to_string(gamePort).c_str(), 1);
        unsetenv("VR_GAME_SERVICE");
        GameConfig.settingsPath = ToWide(settings.Path()) + u"/VelvetRun.GRS";
        GameConfig.connectionMode = 1;
    }
    void TearDown() override
    {
        for (kxMPScreen* screen : screens)
        {
            screen->Deactivate();
            screen->Release();
        }
        lobbies.clear();
        gEngine->current = nullptr;
        gEngine->stack.clear();
        GameConfig.settingsPath.clear();
        unsetenv("VR_GAME_PORT");
        unsetenv("VR_GAME_SERVICE");
        ScreenFixture::TearDown();
    }

    static std::u16string ToWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    kxMPScreen& Screen()
    {
        auto* screen = new kxMPScreen();
        screens.push_back(screen);
        screen->Activate();
        return *screen;
    }
    // The lobby the last join or create opened (the engine's current state), kept by the test.
    kxNewCarMPSection* TakeLobby()
    {
        auto* state = dynamic_cast<kxSelectMenuState*>(gEngine->current);
        if (state == nullptr)
        {
            return nullptr;
        }
        gEngine->current = nullptr;
        lobbies.emplace_back(state);
        return state->menu->lobby.get();
    }
    // Frames with no time passing until `done` holds.
    static bool PumpUntil(const std::function<void()>& frame, const std::function<bool()>& done)
    {
        for (int i = 0; i < 30000 && !done(); ++i)
        {
            frame();
            platform::SleepMilliseconds(1);
        }
        return done();
    }
    // From 10.0.0.7, or from 10.<sender> when a sender number is given.
    static kxServerMessagePayload Announcement(std::int32_t session, std::int32_t players = 1, std::int32_t sender = -1)
    {
        kxServerMessagePayload message;
        message.gameId = kGameIdentifier;
        message.sessionId = session;
        message.address = sender < 0 ? u"10.0.0.7" : FormatWide("10.%d.%d.%d", (sender >> 16) & 255, (sender >> 8) & 255, sender & 255);
        message.port = 24958;
        message.sessionName = u"Hank's game";
        WriteHostData(message.details, "Deathmatch", 0, 0, players);
        return message;
    }
    static void Hear(kxMPScreen_Local& local, kxServerMessagePayload message)
    {
        local.Handle(static_cast<std::int32_t>(kxServerMessage.Id()), &message, sizeof message, 0);
    }
    static std::vector<std::u16string> Row(const kxListBox& list, std::size_t index)
    {
        std::vector<std::u16string> cells;
        for (const kxListCell& cell : list.rows.at(index).cells)
        {
            cells.push_back(cell.text.GetText());
        }
        return cells;
    }
    static void DoubleClick(kxMPScreen& screen, std::int32_t row)
    {
        screen.hostList.SetSelected(row);
        kxItemPayload payload{screen.hostList.GetId()};
        screen.panel->OnItemDoubleClicked(&payload);
    }

    TempDir settings;
    int gamePort = 0;
    std::vector<kxMPScreen*> screens;
    std::vector<std::unique_ptr<kxSelectMenuState>> lobbies;
};

TEST_F(MPScreenTest, ConnectTakesThePortAfterTheColon)
{
    unsetenv("VR_GAME_PORT");
    kxMPScreen& screen = Screen();
    auto recording = std::make_unique<RecordingConnection>(&screen);
    RecordingConnection& connection = *recording;
    screen.connection = std::move(recording);
    gEngine->current = &screen;
    for (const char16_t* argument : {u"10.0.0.5", u"10.0.0.5:25000", u"host:", u"host:8x", u":25000", u"host:70000"})
    {
        ConnectCommand()->Execute(argument);
    }
    EXPECT_EQ(connection.calls, (std::vector<std::u16string>{u"10.0.0.5:24958", u"10.0.0.5:25000"}));

    // In Internet mode the connection takes no address: nothing opens.
    screen.connection = std::make_unique<kxLiveConnection>(&screen);
    ConnectCommand()->Execute(u"127.0.0.1");
    EXPECT_EQ(gEngine->current, &screen);
}

TEST_F(MPScreenTest, AnnouncedHostsAreListedOncePerSessionAndAgeOut)
{
    kxMPScreen& screen = Screen();
    auto& local = dynamic_cast<kxMPScreen_Local&>(*screen.connection);
    Hear(local, Announcement(1));
    Hear(local, Announcement(1));
    kxServerMessagePayload other = Announcement(1);
    other.gameId = 42;
    Hear(local, other);
    ASSERT_EQ(screen.hostList.rows.size(), 1u);
    EXPECT_EQ(Row(screen.hostList, 0), (std::vector<std::u16string>{u"Hank's game", u"Deathmatch", u"1 (4)"}));
    // The row follows the host's latest word: the game fills up, then a player leaves it.
    Hear(local, Announcement(1, 4));
    EXPECT_EQ(Row(screen.hostList, 0)[2], u"4 (4)");
    Hear(local, Announcement(1, 3));
    EXPECT_EQ(Row(screen.hostList, 0)[2], u"3 (4)");

    // The host restarted: a new session, a second row until the first one's announcements stop counting.
    local.Update(6.0f);
    Hear(local, Announcement(2));
    EXPECT_EQ(local.hosts.size(), 2u);
    local.Update(4.5f);
    ASSERT_EQ(local.hosts.size(), 1u);
    EXPECT_EQ(local.hosts[0].message.sessionId, 2);
    EXPECT_EQ(screen.hostList.rows.size(), 1u);
    // Each announcement gives its row ten seconds again.
    Hear(local, Announcement(2));
    local.Update(5.6f);
    EXPECT_EQ(local.hosts.size(), 1u);
    local.Update(4.5f);
    EXPECT_TRUE(local.hosts.empty());
    EXPECT_TRUE(screen.hostList.rows.empty());

    // A flood of sessions fills the list to its limit and no further.
    for (std::int32_t session = 1; session <= static_cast<std::int32_t>(kxHostRecord::kMaxHosts) + 10; ++session)
    {
        Hear(local, Announcement(session, 1, session));
    }
    EXPECT_EQ(local.hosts.size(), kxHostRecord::kMaxHosts);
    EXPECT_EQ(screen.hostList.rows.size(), kxHostRecord::kMaxHosts);
}

// Forged sessions that fill the list and then fall silent, and many of one sender: a game that keeps
// announcing gets in once the forged ones have been silent a while and then stays, and one address lists
// a few games at most.
TEST_F(MPScreenTest, AGameThatKeepsAnnouncingIsNeverPushedOutBySilentOnes)
{
    kxMPScreen& screen = Screen();
    auto& local = dynamic_cast<kxMPScreen_Local&>(*screen.connection);
    for (std::int32_t session = 1; session <= 300; ++session)
    {
        Hear(local, Announcement(session, 1, session));
    }
    ASSERT_EQ(local.hosts.size(), kxHostRecord::kMaxHosts);
    kxServerMessagePayload real = Announcement(9999);
    real.address = u"192.168.1.20";
    real.sessionName = u"The real one";
    const auto listed = [&] {
        return std::any_of(local.hosts.begin(), local.hosts.end(),
                            [](const kxHostRecord& r) { return r.message.sessionName == u"The real one"; });
    };
    int secondsUntilListed = -1;
    for (int second = 0; second < 20; ++second)
    {
        Hear(local, real);
        if (listed() && secondsUntilListed < 0)
        {
            secondsUntilListed = second;
        }
        if (secondsUntilListed >= 0)
        {
            EXPECT_TRUE(listed()) << "pushed out after " << second << " s";
            // New forged sessions keep coming, each heard once.
            for (std::int32_t session = 0; session < 50; ++session)
            {
                Hear(local, Announcement(1000 + 50 * second + session, 1, 1000 + 50 * second + session));
            }
        }
        local.Update(1.0f);
    }
    ASSERT_GE(secondsUntilListed, 0);
    EXPECT_LE(secondsUntilListed, 3) << "the silent ones make room, the fresh ones do not";
    EXPECT_EQ(screen.hostList.rows.size(), local.hosts.size());

    // Twenty sessions from one sender: a few of them listed.
    local.Refresh();
    screen.hostList.Clear();
    for (std::int32_t session = 1; session <= 20; ++session)
    {
        Hear(local, Announcement(session));
    }
    EXPECT_EQ(local.hosts.size(), kxMPScreen_Local::kMaxHostsPerAddress);
}

// A join by "CONNECT" to a host that never completes the handshake: the screen says it is connecting and
// how many seconds are left, every frame goes on, and after the time it says why it gave up.
TEST_F(MPScreenTest, AJoinThatNeverCompletesShowsItsCountdownAndIsGivenUp)
{
    const net::Socket listener = net::OpenSocket(net::SocketKind::Stream);
    ASSERT_EQ(net::Bind(listener, nettest::kLoopback, 0), 0);
    ASSERT_EQ(net::Listen(listener, 0), 0);
    const int port = net::LocalPort(listener);
    std::vector<net::Socket> filling;
    for (int i = 0; i < 3; ++i)
    {
        const net::Socket s = net::OpenSocket(net::SocketKind::Stream);
        net::SetNonBlocking(s, true);
        net::Connect(s, nettest::kLoopback, port);
        filling.push_back(s);
    }
    kxMPScreen& screen = Screen();
    gEngine->current = &screen;
    const std::u16string target = FormatWide("127.0.0.1:%d", port);
    ConnectCommand()->Execute(target);
    EXPECT_EQ(screen.Status(), u"Connecting to " + target + u" ...");
    for (int second = 0; second < 9; ++second)
    {
        screen.connection->Update(1.0f);
    }
    EXPECT_EQ(screen.Status(), u"Connecting to " + target + u" ... 1");
    screen.connection->Update(1.0f);
    EXPECT_EQ(screen.Status(), u"Cannot connect to " + target + u": no answer in time.");
    EXPECT_FALSE(screen.connection->Joining());
    EXPECT_EQ(gEngine->current, &screen) << "no lobby opened";
    gEngine->current = nullptr;
    for (const net::Socket s : filling)
    {
        net::CloseSocket(s);
    }
    net::CloseSocket(listener);
}

TEST_F(MPScreenTest, SwitchingTwiceReturnsSavingEachTimeWithAnEmptyList)
{
    kxMPScreen& screen = Screen();
    const std::filesystem::path file = settings.Path() + "/VelvetRun.GRS";
    Hear(dynamic_cast<kxMPScreen_Local&>(*screen.connection), Announcement(1));
    ASSERT_EQ(screen.hostList.rows.size(), 1u);
    for (std::uint8_t expected : {0, 1})
    {
        std::filesystem::remove(file);
        kxItemPayload click{screen.switchButton.GetId()};
        screen.panel->OnItemClicked(&click);
        EXPECT_EQ(screen.connectionMode, expected);
        EXPECT_EQ(GameConfig.connectionMode, expected);
        EXPECT_TRUE(std::filesystem::exists(file)) << "saved";
        EXPECT_TRUE(screen.hostList.rows.empty());
        EXPECT_EQ(expected == 0, dynamic_cast<kxLiveConnection*>(screen.connection.get()) != nullptr);
    }
}

// A host's lobby announces itself on the loopback; the screen lists it and a double click joins it, unless
// the game is full.
TEST_F(MPScreenTest, ADoubleClickOnAnAnnouncedGameJoinsItsLobby)
{
    kxMPScreen& screen = Screen();
    auto hostState = std::make_unique<kxSelectMenuState>(1);
    hostState->menu->SetSinglePlayer(0);
    hostState->menu->SetHost(1);
    hostState->menu->OpenSetupScreen();
    kxNewCarMPSection& host = *hostState->menu->lobby;
    host.gameNameBox.SetText(u"Hank's game");
    auto* server = new kxNetServer();
    auto* serverNode = new kxServerNode();
    serverNode->AttachServer(server);
    server->SetBroadcastAddress(u"127.0.0.1", gamePort);
    ASSERT_TRUE(server->Start(u"127.0.0.1", 0, true));
    auto* client = new kxNetClient();
    auto* clientNode = new kxClientNode();
    clientNode->AttachClient(client);
    ASSERT_TRUE(client->Connect(u"127.0.0.1", server->Port()));
    host.TakeNetwork(client, clientNode, server, serverNode);
    hostState->Activate();

    // A row is made from the first announcement heard; the record follows the later ones.
    ASSERT_TRUE(PumpUntil([&] { host.Update(0.05f); screen.connection->Update(0.0f); }, [&] {
        return screen.hostList.rows.size() == 1 && ReadHostData(screen.connection->hosts[0].message.details).players == 1;
    }));
    EXPECT_EQ(Row(screen.hostList, 0)[0], u"Hank's game");
    EXPECT_EQ(screen.connection->hosts[0].message.port, server->Port());
    // An announcement that came in while this screen spent a frame longer than a record lives keeps the row.
    host.Update(1.1f);
    ASSERT_TRUE(nettest::BytesWait(nettest::SocketOnLocalPort(gamePort, SOCK_DGRAM)));
    screen.connection->Update(kxHostRecord::kTimeToLive + 1.0f);
    EXPECT_EQ(screen.hostList.rows.size(), 1u);

    kxServerMessagePayload full = screen.connection->hosts[0].message;
    WriteHostData(full.details, "Deathmatch", 0, 0, 4);
    screen.connection->hosts[0].message = full;
    DoubleClick(screen, 0);
    EXPECT_EQ(gEngine->current, nullptr) << "a full game is not joined";
    EXPECT_FALSE(screen.connection->Joining());
    WriteHostData(full.details, "Deathmatch", 0, 0, 1);
    screen.connection->hosts[0].message = full;
    DoubleClick(screen, 0);
    EXPECT_TRUE(screen.connection->Joining());
    // The lobby opens once the connection is through.
    ASSERT_TRUE(PumpUntil([&] { host.Update(0.0f); screen.connection->Update(0.0f); },
                          [&] { return gEngine->current != nullptr; }));
    kxNewCarMPSection* joined = TakeLobby();
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->netServer, nullptr);
    EXPECT_EQ(joined->kickButton.IsVisible(), false);
    ASSERT_TRUE(PumpUntil([&] { host.Update(0.0f); joined->Update(0.0f); },
                          [&] { return joined->players.size() == 2 && host.players.size() == 2; }));
}

class LiveConnectionTest : public MPScreenTest
{
protected:
    void SetUp() override
    {
        MPScreenTest::SetUp();
        ASSERT_TRUE(service.Listen("127.0.0.1", 0));
        service.Start();
        setenv("VR_GAME_SERVICE", ("127.0.0.1:" + std::to_string(service.Port())).c_str(), 1);
        GameConfig.connectionMode = 0;
    }
    void TearDown() override
    {
        MPScreenTest::TearDown();
        service.Stop();
    }
    static void Reply(kxLiveConnection& live, const std::string& data)
    {
        live.OnServiceReply(u"GH_OK", reinterpret_cast<const std::uint8_t*>(data.data()),
                            static_cast<std::int32_t>(data.size()));
    }

    GameServiceStandIn service;
};

TEST_F(LiveConnectionTest, AListedGamesNameLosesItsPaddingAndShortListingsAreIgnored)
{
    kxMPScreen& screen = Screen();
    auto& live = dynamic_cast<kxLiveConnection&>(*screen.connection);
    std::string data(64, '\0');
    data[40] = 2;
    data[44] = 4;
    LogCapture log;
    Reply(live, "17 " + std::string("TenLetters") + std::string(54, ' ') + data);
    Reply(live, "18 " + std::string(64, 'n') + data.substr(0, 63));
    Reply(live, "1x " + std::string(64, 'n') + data);
    Reply(live, "12345678901 " + std::string(64, 'n') + data);
    ASSERT_EQ(live.hosts.size(), 1u);
    EXPECT_EQ(live.hosts[0].message.sessionName, u"TenLetters");
    EXPECT_EQ(live.hosts[0].message.sessionId, 17);
    EXPECT_EQ(Row(screen.hostList, 0), (std::vector<std::u16string>{u"TenLetters", u"", u"2 (4)"}));
    EXPECT_TRUE(log.Has(u"a listed game of 130 bytes is not one"));
}

// Hosting, listing, joining and leaving through the service: the host is listed with its game's name, the
// other machine joins it at the address the service gives, and the listing goes when the host leaves.
TEST_F(LiveConnectionTest, AGameIsListedJoinedAndUnlistedThroughTheService)
{
    kxMPScreen& hostScreen = Screen();
    kxItemPayload create{hostScreen.createButton.GetId()};
    hostScreen.panel->OnItemClicked(&create);
    ASSERT_TRUE(PumpUntil([&] { hostScreen.connection->Update(0.0f); }, [&] { return gEngine->current != nullptr; }));
    kxNewCarMPSection* host = TakeLobby();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->registered, 1);
    host->gameNameBox.SetText(u"Hank's game");
    ASSERT_TRUE(PumpUntil([&] { host->Update(0.0f); }, [&] { return host->players.size() == 1; }));
    host->Update(0.2f);
    ASSERT_TRUE(PumpUntil([&] { host->Update(0.0f); }, [&] {
        const auto hosts = service.Hosts();
        return hosts.size() == 1 && hosts[0].name == "Hank's game" && hosts[0].data[40] == 1;
    }));

    kxMPScreen& screen = Screen();
    // Refresh twice: the second asks anew, and rows are not merged.
    ASSERT_TRUE(PumpUntil([&] { screen.connection->Update(0.0f); }, [&] { return screen.hostList.rows.size() == 1; }));
    screen.connection->Refresh();
    ASSERT_TRUE(PumpUntil([&] { screen.connection->Update(0.0f); }, [&] { return screen.hostList.rows.size() == 2; }));
    EXPECT_EQ(screen.connection->hosts.size(), 1u);
    EXPECT_EQ(Row(screen.hostList, 1), (std::vector<std::u16string>{u"Hank's game", u"Deathmatch", u"1 (4)"}));

    DoubleClick(screen, 0);
    ASSERT_TRUE(PumpUntil([&] { screen.connection->Update(0.0f); host->Update(0.0f); },
                          [&] { return gEngine->current != nullptr; }));
    kxNewCarMPSection* joined = TakeLobby();
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->registered, 0);
    ASSERT_TRUE(PumpUntil([&] { host->Update(0.0f); joined->Update(0.0f); },
                          [&] { return joined->players.size() == 2 && host->players.size() == 2; }));

    lobbies.clear();
    EXPECT_TRUE(PumpUntil([] {}, [&] { return service.Hosts().empty(); })) << "the host left the list";
    const std::vector<std::string> pages = service.Requests();
    for (const char* page : {"/Game_CreateHost.php", "/Game_UpdateHost.php", "/Game_GetHosts.php",
                             "/Game_HostAddress.php", "/Game_DestroyHost.php"})
    {
        EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page;
    }
}

// A listed game leaves the service's list when its match starts (no one can join a match under way): the
// lobby that started it goes with the load screen over it, and takes the listing along. The game state keeps
// the registration, so the lobby after the match lists the game anew.
TEST_F(LiveConnectionTest, AListedGameLeavesTheListWhenItsMatchStarts)
{
    auto game = std::make_unique<kxGameState>();
    kxMPScreen& hostScreen = Screen();
    kxItemPayload create{hostScreen.createButton.GetId()};
    hostScreen.panel->OnItemClicked(&create);
    ASSERT_TRUE(PumpUntil([&] { hostScreen.connection->Update(0.0f); }, [&] { return gEngine->current != nullptr; }));
    kxNewCarMPSection* host = TakeLobby();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(PumpUntil([&] { host->Update(0.0f); }, [&] { return host->players.size() == 1 && host->EveryoneReady(); }));
    host->Update(0.2f);
    ASSERT_TRUE(PumpUntil([&] { host->Update(0.0f); }, [&] { return service.Hosts().size() == 1 && service.Hosts()[0].described; }));

    host->PressStart();
    ASSERT_TRUE(PumpUntil([&] { host->Update(0.0f); }, [&] { return host->netClient == nullptr; }));
    ASSERT_NE(dynamic_cast<kxLoadScreen*>(gEngine->current), nullptr);
    EXPECT_EQ(game->registeredWithService, 1);
    // What the engine does once the load screen covers it: the select menu with its lobby is released.
    lobbies.clear();
    EXPECT_TRUE(PumpUntil([] {}, [&] { return service.Hosts().empty(); })) << "still listed while the match runs";

    gEngine->current->Release();
    gEngine->current = nullptr;
    game->EndGame();
    game.reset();
}

// The service says where a game is: only an address is taken from it, never a name to look up.
TEST_F(LiveConnectionTest, TheServiceMayNameOnlyAnAddress)
{
    kxMPScreen& screen = Screen();
    auto& live = dynamic_cast<kxLiveConnection&>(*screen.connection);
    LogCapture log;
    const std::string name = "games.example.invalid";
    live.OnServiceReply(u"HA_OK", reinterpret_cast<const std::uint8_t*>(name.data()), static_cast<std::int32_t>(name.size()));
    live.Update(0.0f);
    EXPECT_FALSE(live.Joining());
    EXPECT_EQ(gEngine->current, nullptr);
    EXPECT_EQ(screen.Status(), u"The game service gave no address for that game.");
    EXPECT_TRUE(log.Has(u"which is not an address"));
}

TEST_F(LiveConnectionTest, TheStandInKeepsTheTaxiScores)
{
    for (const auto& [name, score] : std::vector<std::pair<std::string, int>>{{"Ann", 300}, {"Bob Two", 1200}})
    {
        EXPECT_EQ(service.Answer("/Game_Meter5_AddScore.php",
                                 "GameID=6710075&LevelID=2&Name=" + name + "&Score=" + std::to_string(score), "1.2.3.4"),
                  "<AS_OK>");
    }
    EXPECT_EQ(service.Answer("/Game_Meter5_GetScore.php", "GameID=6710075&LevelID=2", "1.2.3.4"),
              "<GS_OK Bob Two 1200><GS_OK Ann 300>");
    EXPECT_EQ(service.Answer("/Game_Meter5_GetScore.php", "GameID=6710075&LevelID=3", "1.2.3.4"), "");
}

} // namespace
