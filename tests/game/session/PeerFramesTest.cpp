// The sample match on the host as its peers can reach it: the session plays "Scripts\MP\Deathmatch.kxScript"
// for the host's player and one peer's, the cars armed. Every registered entity then receives every message
// that any class handles, at several sizes, from that peer, from a stranger and from the host as a client
// would hear it. A frame may run a handler only where the receiving class declares it (from whom, at what
// size), and nothing else changes: the same entities stay registered, player slots and drivers included.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "engine/files/FileSystem.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/NetPeers.h"
#include "engine/net/NetTestSupport.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/Texture.h"
#include "game/mission/core/Trigger.h"
#include "game/mission/modes/MultiplayerNodes.h"
#include "game/mission/modes/RushNodes.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/session/ScriptGame.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"
#include "platform/core/Clock.h"
#include "platform/core/CodePage.h"
#include "tools/script/ScriptSource.h"

namespace
{

constexpr std::int32_t kPeer = 5;
constexpr std::int32_t kStranger = 9;

std::string NameOf(const kxMessageHandler& entity)
{
    std::u16string name;
    return platform::Utf8FromUtf16(entity.GetTypeName(name));
}

// What the session asked the front end to show; the hooks are restored when it goes.
// Starts the host's transport on loopback and connects `client` to it until the host counts it as a player.
::testing::AssertionResult ConnectedOverLoopback(kxNetServer& server, kxNetClient& client)
{
    if (!server.Start(u"127.0.0.1", 0, false))
    {
        return ::testing::AssertionFailure() << "the host's transport did not start";
    }
    if (!client.Connect(u"127.0.0.1", server.Port()))
    {
        return ::testing::AssertionFailure() << "the client did not start its connect";
    }
    const bool admitted = nettest::PumpUntil(
        [&] {
            server.Update(0.0f);
            client.Update(0.0f, true);
        },
        [&] { return server.Peers().size() == 1 && server.Peers()[0]->active; });
    return admitted ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the host never took the client";
}

// The host's transport and this machine's own client over loopback, bound to their nodes, the client known to
// the server as the lobby makes it known.
::testing::AssertionResult HostWithOwnClient(kxNetServer& server, kxServerNode& serverNode, kxNetClient& own,
                                             kxClientNode& ownNode)
{
    serverNode.AttachServer(&server);
    ownNode.AttachClient(&own);
    const ::testing::AssertionResult connected = ConnectedOverLoopback(server, own);
    server.SetOwnClient(own);
    return connected;
}

struct ShownScreens
{
    static inline std::vector<std::u16string> notices;
    static inline int multiplayerScreens = 0;
    static inline int resumable = -1;
    static inline int mainMenus = 0;
    // The lobbies opened after a match: "host" or "player".
    static inline std::vector<std::string> lobbies;

    ShownScreens() : saved(FrontEndHooks)
    {
        notices.clear();
        multiplayerScreens = 0;
        resumable = -1;
        mainMenus = 0;
        lobbies.clear();
        FrontEndHooks.setConnectNotice = [](const std::u16string& text) { notices.push_back(text); };
        FrontEndHooks.showMPScreen = [] { ++multiplayerScreens; };
        FrontEndHooks.setResumeItemEnabled = [](bool enabled) { resumable = enabled ? 1 : 0; };
        FrontEndHooks.getMainMenu = []() -> MLP* {
            static MLP menu;
            ++mainMenus;
            return &menu;
        };
        FrontEndHooks.openSetupScreen = [](bool host) { lobbies.push_back(host ? "host" : "player"); };
    }
    ~ShownScreens() { FrontEndHooks = saved; }

    kxFrontEndHooks saved;
};

class PeerFramesTest : public GameFixture
{
protected:
    void SetUp() override
    {
        testMode = 1;
        GameFixture::SetUp();
        std::ifstream file(VR_DATA_DIR "/scripts/mp/Deathmatch.txt", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        kxScript script;
        std::string error;
        ASSERT_TRUE(ParseScriptSource(text, script, error)) << error;
        auto source = std::make_unique<MemoryFileSource>();
        source->files[MemoryFileSource::Upper(u"Scripts\\MP\\Deathmatch.kxScript")] = WriteScript(script);
        kxFileSystem::AddSource(std::move(source));

        auto type = std::make_unique<kxCarType>();
        type->name = u"Coupe";
        type->id = static_cast<std::int32_t>(HashNameNoCase(type->name));
        type->skins.resize(2);
        type->mass = 1000.0f;
        type->chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 7.0f, 22.0f}};
        type->loaded = true;
        CarTypes.push_back(std::move(type));

        gEngine->SetMLP(game.get(), true);
        auto* match = new kxScriptMPCarParameter();
        match->name = u"Red";
        match->teamName = u"Street";
        match->players = {{0, u"Ann", u"Coupe", 0}, {kPeer, u"Bob", u"Coupe", 1}};
        AddScriptParameter(*game->entities, match);
        session = new kxScriptGame(u"Scripts\\MP\\Deathmatch.kxScript");
        game->gameMode = session;
        game->entities->Add(session);
        session->Prepare();
        session->Start();
        // Both cars armed, so that their weapons hear the peers too.
        for (const auto& [id, entity] : game->entities->entities)
        {
            if (auto* car = dynamic_cast<kxCar*>(entity); car != nullptr && car->ownerPeer == 0)
            {
                session->player->carId = car->id;
            }
        }
        ASSERT_TRUE(game->ExecuteCommand(u"MINIGUN", u""));
    }

    void TearDown() override
    {
        GameFixture::TearDown();
        kxFileSystem::RemoveAllSources();
        ScriptParameters.clear();
        FreeCarTypes();
    }

    // The car of the match's remote player (kPeer) becomes the car of the peer with that id; its handle.
    std::int32_t HandPeersCarTo(std::int32_t peer) const
    {
        std::int32_t handle = 0;
        for (const auto& [id, entity] : game->entities->entities)
        {
            if (auto* car = dynamic_cast<kxCar*>(entity); car != nullptr && car->ownerPeer == kPeer)
            {
                car->ownerPeer = peer;
                handle = id;
            }
        }
        return handle;
    }

    std::map<std::int32_t, kxMessageHandler*> Registered() const
    {
        return {game->entities->entities.begin(), game->entities->entities.end()};
    }

    kxScriptGame* session = nullptr;
};

TEST_F(PeerFramesTest, EveryEntityOfTheSampleMatchTakesFromPeersOnlyWhatItsClassDeclares)
{
    const std::map<std::int32_t, kxMessageHandler*> before = Registered();
    std::set<std::string> classes;
    std::int32_t peerCar = 0;
    for (const auto& [id, entity] : before)
    {
        classes.insert(NameOf(*entity));
        if (auto* car = dynamic_cast<kxCar*>(entity); car != nullptr && car->ownerPeer == kPeer)
        {
            peerCar = id;
        }
    }
    std::string listed;
    for (const std::string& name : classes)
    {
        listed += name + " ";
    }
    SCOPED_TRACE(listed);
    ASSERT_NE(peerCar, 0) << "the peer's car";
    for (const char* expected : {"kxScriptGame", "kxCar", "kxPlayer", "kxDriver", "kxHumanDriver", "kxCarMiniGun",
                                 "kxMPCreateCar", "kxMPScoreMenu", "kxMPAction", "kxKeyTrigger"})
    {
        EXPECT_EQ(classes.count(expected), 1u) << expected << " is part of the match";
    }

    // What peers may make the host do: steer the car a peer drives, ask for a respawn, and leave (the
    // server's notice of a peer gone comes in the peer's name).
    struct Taken
    {
        std::string className;
        const kxTypeName* message;
        std::int32_t sender;
        std::int32_t size;
    };
    const Taken fromPeers[] = {
        {"kxCar", &kxCarInput, kPeer, static_cast<std::int32_t>(sizeof(kxCarInputPayload))},
        {"kxScriptGame", &kxRespawnMessage, kPeer, 4},
        {"kxScriptGame", &kxRespawnMessage, kStranger, 4},
        {"kxScriptGame", &kxDisconnectMessage, kPeer, 4},
        {"kxScriptGame", &kxDisconnectMessage, kStranger, 4},
    };
    std::vector<std::int32_t> messages = HandledMessageIds();
    messages.push_back(12345); // and one that nothing handles
    const std::int32_t sizes[] = {0, 1, 4, 8, 12, 24, 60, 68, 260};
    std::vector<std::uint8_t> zeros(512, 0);
    int runs = 0;
    for (const std::int32_t sender : {kPeer, kStranger})
    {
        for (const auto& [id, entity] : before)
        {
            const std::string className = NameOf(*entity);
            for (const std::int32_t message : messages)
            {
                for (const std::int32_t size : sizes)
                {
                    bool declared = false;
                    for (const Taken& taken : fromPeers)
                    {
                        declared = declared || (taken.className == className && taken.message->Id() == message &&
                                                taken.sender == sender && taken.size == size &&
                                                (className != "kxCar" || id == peerCar));
                    }
                    std::fill(zeros.begin(), zeros.end(), 0);
                    const std::int64_t refused = RefusedPeerMessages();
                    const int handled = entity->Handle(message, zeros.data(), size, sender);
                    const bool ran = RefusedPeerMessages() == refused;
                    runs += ran ? 1 : 0;
                    EXPECT_EQ(ran, declared) << className << " " << id << ", message " << message << " of " << size
                                             << " bytes from peer " << sender;
                    EXPECT_EQ(handled != 0, declared && entity->CanHandle(message));
                }
            }
        }
        ASSERT_EQ(Registered(), before) << "a peer's frame created or deleted an entity";
    }
    EXPECT_EQ(runs, 5);

    // A client hears the host: only what the classes take from the host gets through; never a removal
    // or a reset of a player slot or a driver.
    for (const auto& [id, entity] : before)
    {
        const std::string className = NameOf(*entity);
        if (className != "kxPlayer" && className != "kxDriver" && className != "kxHumanDriver")
        {
            continue;
        }
        for (const std::int32_t message : messages)
        {
            for (const std::int32_t size : sizes)
            {
                const std::int64_t refused = RefusedPeerMessages();
                EXPECT_EQ(entity->Handle(message, zeros.data(), size, kHostSender), 0);
                EXPECT_EQ(RefusedPeerMessages(), refused + 1) << className << ", message " << message;
            }
        }
    }
    EXPECT_EQ(Registered(), before);
    EXPECT_EQ(game->gameMode, session);
}

// The host tells every machine (its own too) who left: the player's car goes from the match, and so from the
// table Tab shows, and the game says so; the host's own car stays. A second word of the same leaving finds
// nothing more to do.
TEST_F(PeerFramesTest, APlayerWhoLeavesIsToldAndTheirCarGoes)
{
    gEngine->languageTexts[1100402] = u"%s left the game";
    kxMPCreateCar* side = nullptr;
    std::int32_t peerCar = 0;
    std::int32_t hostCar = 0;
    for (const auto& [id, entity] : game->entities->entities)
    {
        side = side != nullptr ? side : dynamic_cast<kxMPCreateCar*>(entity);
        if (auto* car = dynamic_cast<kxCar*>(entity))
        {
            (car->ownerPeer == kPeer ? peerCar : hostCar) = id;
        }
    }
    ASSERT_NE(side, nullptr);
    ASSERT_NE(peerCar, 0);
    std::int32_t leaving = kPeer;
    for (int told = 0; told < 2; ++told)
    {
        session->Handle(static_cast<std::int32_t>(kxDisconnectMessage.Id()), &leaving, 4, kHostSender);
        game->entities->FlushDeletes();
    }
    EXPECT_EQ(game->entities->FindEntity(peerCar), nullptr);
    EXPECT_NE(game->entities->FindEntity(hostCar), nullptr);
    ASSERT_EQ(session->messages.size(), 1u);
    EXPECT_EQ(session->messages[0].text, u"Bob left the game");
    kxTriggerTargets cars;
    SendGetTriggerTarget(game->entities, side->id, cars);
    EXPECT_EQ(cars, kxTriggerTargets{hostCar});
    gEngine->languageTexts.erase(1100402);
}

// The host hears of a player gone (here the server's word of the connection closed) and tells every machine,
// its own client too, whose word takes the player's car out of the host's match; the player is dropped.
TEST_F(PeerFramesTest, TheHostTellsEveryMachineOfAPlayerWhoLeavesItsOwnToo)
{
    kxNetServer server;
    kxServerNode serverNode;
    serverNode.AttachServer(&server);
    ASSERT_TRUE(server.Start(u"127.0.0.1", 0, false));
    kxNetClient clients[3];
    kxClientNode nodes[3];
    for (int i = 0; i < 3; ++i)
    {
        nodes[i].AttachClient(&clients[i]);
        ASSERT_TRUE(clients[i].Connect(u"127.0.0.1", server.Port()));
        ASSERT_TRUE(nettest::PumpUntil(
            [&] {
                server.Update(0.0f);
                for (kxNetClient& client : clients)
                {
                    client.Update(0.0f, true);
                }
            },
            [&] { return server.Peers().size() == static_cast<std::size_t>(i + 1) && server.Peers()[i]->active; }));
    }
    // The host's own client, the player who leaves and one who stays; the host's nodes reach the session.
    const std::int32_t leaving = server.Peers()[1]->peerId;
    std::vector<std::int32_t> heard;
    struct Ear final : kxMessageHandler
    {
        explicit Ear(std::vector<std::int32_t>& sink) : out(sink) {}
        std::u16string& GetTypeName(std::u16string& name) const override { return name = u"Ear"; }
        std::uint32_t GetTypeId() const override { return 0; }
        bool CanHandle(std::int32_t) const override { return true; }
        int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t) override
        {
            if (messageId == static_cast<std::int32_t>(kxDisconnectMessage.Id()) && size == 4)
            {
                out.push_back(*static_cast<const std::int32_t*>(payload));
            }
            return 1;
        }
        std::vector<std::int32_t>& out;
    } stays(heard);
    serverNode.defaultHandler = session;
    nodes[0].defaultHandler = session;
    nodes[2].defaultHandler = &stays;
    game->serverNode = &serverNode;
    game->netServer = &server;
    const std::int32_t leavingCar = HandPeersCarTo(leaving);
    ASSERT_NE(leavingCar, 0);

    clients[1].Disconnect();
    ASSERT_TRUE(nettest::PumpUntil(
        [&] {
            server.Update(0.0f);
            clients[0].Update(0.0f, true);
            clients[2].Update(0.0f, true);
            game->entities->FlushDeletes();
        },
        [&] { return !heard.empty() && game->entities->FindEntity(leavingCar) == nullptr; }));
    EXPECT_EQ(heard, std::vector<std::int32_t>{leaving});
    EXPECT_EQ(server.FindPeer(leaving), nullptr);
    game->serverNode = nullptr;
    game->netServer = nullptr;
    for (kxNetClient& client : clients)
    {
        client.Disconnect();
    }
    server.Stop();
}

// A player's machine that cannot keep up in the match, or that stopped with its connection full, is dropped by
// the host with the word that it was dropped: the match hears of the drop as of any player gone (its car leaves),
// and the machine, once it reads again, still reads that word before the end of the stream.
class DroppedInTheMatch : public PeerFramesTest, public ::testing::WithParamInterface<nettest::DropFor>
{
};

TEST_P(DroppedInTheMatch, APlayerDroppedWhileItsConnectionIsFullStillReadsWhy)
{
    kxNetServer server;
    kxServerNode serverNode;
    kxNetClient own;
    kxClientNode ownNode;
    ASSERT_TRUE(HostWithOwnClient(server, serverNode, own, ownNode));
    nettest::StoppedReader reader(server.Port());
    std::int32_t id = 0;
    ASSERT_TRUE(nettest::PumpUntil([&] { server.Update(0.0f); },
                                   [&] { return (id = nettest::ActivePeerFrom(server, reader.LocalPort())) != 0; }));
    serverNode.defaultHandler = session;
    ownNode.defaultHandler = session;
    game->serverNode = &serverNode;
    game->netServer = &server;
    const std::int32_t readersCar = HandPeersCarTo(id);
    ASSERT_NE(readersCar, 0);
    // The game state's frame: the server, then this machine's own client.
    const auto hostFrame = [&](float dt) {
        server.Update(dt);
        own.Update(dt, true);
        game->entities->FlushDeletes();
    };
    ASSERT_TRUE(nettest::DriveToDrop(server, id, GetParam(), hostFrame));
    EXPECT_TRUE(nettest::PumpUntil([&] { hostFrame(0.0f); },
                                   [&] { return game->entities->FindEntity(readersCar) == nullptr; }))
        << "the dropped player's car is still in the match";
    EXPECT_TRUE(reader.ReadToTheEndToldDropped([&] { hostFrame(0.0f); }))
        << "the machine read no word that the host dropped it";
    game->serverNode = nullptr;
    game->netServer = nullptr;
    own.Disconnect();
    server.Stop();
}

INSTANTIATE_TEST_SUITE_P(Match, DroppedInTheMatch, ::testing::Values(nettest::DropFor::Backlog, nettest::DropFor::Silence),
                         [](const auto& info) {
                             return info.param == nettest::DropFor::Backlog ? "CannotKeepUp" : "Silent";
                         });

// A client whose connection to the host is gone: the host's players (and those it joined) leave its match,
// never this machine's own, and it leaves the match for the multiplayer screen, saying why.
TEST_F(PeerFramesTest, AClientThatLosesItsHostTakesOutTheHostsCarsNotItsOwnAndLeaves)
{
    gEngine->languageTexts[1100402] = u"%s left the game";
    ShownScreens shown;
    std::int32_t ownCar = 0;
    std::int32_t hostCar = 0;
    for (const auto& [id, entity] : game->entities->entities)
    {
        if (auto* car = dynamic_cast<kxCar*>(entity))
        {
            (car->ownerPeer == 0 ? ownCar : hostCar) = id;
        }
    }
    ASSERT_NE(ownCar, 0);
    ASSERT_NE(hostCar, 0);
    kxNetClient lost;
    game->netClient = &lost;
    for (int i = 0; i < 3; ++i)
    {
        Frame(0.1);
    }
    game->entities->FlushDeletes();
    game->netClient = nullptr;
    EXPECT_EQ(game->entities->FindEntity(hostCar), nullptr);
    EXPECT_NE(game->entities->FindEntity(ownCar), nullptr);
    ASSERT_EQ(session->messages.size(), 1u) << "this machine's own player is not gone";
    EXPECT_EQ(session->messages[0].text, u"Bob left the game");
    EXPECT_EQ(ShownScreens::notices, std::vector<std::u16string>{kHostLeftNotice});
    EXPECT_EQ(ShownScreens::multiplayerScreens, 1);
    EXPECT_EQ(ShownScreens::resumable, 0) << "nothing to resume";
    gEngine->languageTexts.erase(1100402);
}

// The host's own frame of 13 s (its process stopped, then continued) is no silence of its own client's: the
// host goes on. Without its own client (the connection gone) it cannot: the match ends for every player as
// when a host leaves, and nobody is said to have left it.
TEST_F(PeerFramesTest, AHostGoesOnAfterAStallOfItsOwnAndEndsTheMatchWithoutItsOwnClient)
{
    gEngine->languageTexts[1100402] = u"%s left the game";
    ShownScreens shown;
    kxNetServer server;
    kxServerNode serverNode;
    kxNetClient own;
    kxClientNode ownNode;
    ASSERT_TRUE(HostWithOwnClient(server, serverNode, own, ownNode));
    game->serverNode = &serverNode;
    game->netServer = &server;
    game->netClient = &own;
    const auto hostFrame = [&](float dt) {
        server.Update(dt);
        own.Update(dt, true);
        session->OnUpdate(&dt);
    };
    for (const float dt : {0.5f, 13.0f, 0.5f, 0.5f})
    {
        hostFrame(dt);
    }
    EXPECT_TRUE(ShownScreens::notices.empty()) << "the host goes on";

    const auto countCars = [&] {
        return std::count_if(game->entities->entities.begin(), game->entities->entities.end(),
                             [](const auto& entry) { return dynamic_cast<kxCar*>(entry.second) != nullptr; });
    };
    const auto cars = countCars();
    server.DropPeer(server.Peers()[0]->peerId);
    ASSERT_TRUE(nettest::PumpUntil([&] { hostFrame(0.0f); }, [&] { return ShownScreens::multiplayerScreens != 0; }));
    game->entities->FlushDeletes();
    game->serverNode = nullptr;
    game->netServer = nullptr;
    game->netClient = nullptr;
    EXPECT_EQ(ShownScreens::notices, std::vector<std::u16string>{kOwnConnectionLostNotice});
    EXPECT_EQ(ShownScreens::multiplayerScreens, 1);
    EXPECT_EQ(ShownScreens::resumable, 0) << "nothing to resume";
    EXPECT_TRUE(session->messages.empty()) << "nobody left: the match ends for everyone";
    EXPECT_EQ(countCars(), cars) << "the players' cars stay until the match goes";
    gEngine->languageTexts.erase(1100402);
    own.Disconnect();
    server.Stop();
}

// A machine that connects to the host during the match is handed to the front end to be turned away, and
// refused.
TEST_F(PeerFramesTest, AMachineThatConnectsDuringTheMatchIsTurnedAway)
{
    static std::vector<std::int32_t> turnedAway;
    turnedAway.clear();
    const kxFrontEndHooks saved = FrontEndHooks;
    FrontEndHooks.turnAwayLatecomer = [](kxConnectMessagePayload& notice) {
        turnedAway.push_back(notice.peerId);
        notice.accepted = false;
    };
    kxConnectMessagePayload notice;
    notice.peerId = kStranger;
    const int handled = session->Handle(static_cast<std::int32_t>(kxConnectMessage.Id()), &notice,
                                        static_cast<std::int32_t>(sizeof notice), kStranger);
    FrontEndHooks = saved;
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(turnedAway, std::vector<std::int32_t>{kStranger});
    EXPECT_FALSE(notice.accepted);
}

// A host that stops without closing its connection (its process stopped, its machine gone) falls silent: a
// client gives up on it after as long as the lobby waits for a silent host and leaves as from a host that
// left, saying so; a long frame of the client's own, in which the host was heard, is no silence.
TEST_F(PeerFramesTest, AClientLeavesAHostSilentAsLongAsTheLobbyWouldWaitButNotForItsOwnLongFrame)
{
    ShownScreens shown;
    std::int32_t ownCar = 0;
    std::int32_t hostCar = 0;
    for (const auto& [id, entity] : game->entities->entities)
    {
        if (auto* car = dynamic_cast<kxCar*>(entity))
        {
            (car->ownerPeer == 0 ? ownCar : hostCar) = id;
        }
    }
    kxNetServer server;
    kxServerNode serverNode;
    serverNode.AttachServer(&server);
    kxNetClient client;
    kxClientNode node;
    node.AttachClient(&client);
    ASSERT_TRUE(ConnectedOverLoopback(server, client));
    const int socket = nettest::SocketOnLocalPort(client.LocalPort());
    // The host's bytes are there to read, within a few seconds.
    const auto heard = [socket] {
        return nettest::PumpUntil([] {}, [socket] {
            std::uint8_t byte = 0;
            return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 1;
        });
    };
    game->netClient = &client;
    // The client's frame as the game state runs it: the network first, then the session.
    const auto clientFrame = [&](float dt) {
        client.Update(dt, true);
        session->OnUpdate(&dt);
    };

    // Both run: half a minute of half-second frames, the host quiet but for its keep-alives.
    for (int i = 0; i < 60; ++i)
    {
        server.Update(0.5f);
        ASSERT_TRUE(i % 4 != 3 || heard()) << "the host's keep-alive";
        clientFrame(0.5f);
    }
    EXPECT_TRUE(ShownScreens::notices.empty()) << "a quiet host is no silent one";
    // The client spends 15 s on one frame; the host was heard meanwhile.
    server.Update(15.0f);
    ASSERT_TRUE(heard());
    clientFrame(15.0f);
    EXPECT_TRUE(ShownScreens::notices.empty()) << "the client's own long frame";

    // The host stops: the client gives up on it once it has been silent for the limit, not before.
    float silent = 0.0f;
    while (ShownScreens::notices.empty() && silent < 3.0f * kHostSilenceLimit)
    {
        clientFrame(0.5f);
        silent += 0.5f;
    }
    game->entities->FlushDeletes();
    game->netClient = nullptr;
    EXPECT_EQ(ShownScreens::notices, std::vector<std::u16string>{kHostSilentNotice});
    EXPECT_GT(silent, kHostSilenceLimit);
    EXPECT_LE(silent, kHostSilenceLimit + 0.5f);
    EXPECT_EQ(ShownScreens::multiplayerScreens, 1);
    EXPECT_EQ(game->entities->FindEntity(hostCar), nullptr);
    EXPECT_NE(game->entities->FindEntity(ownCar), nullptr);
    client.Disconnect();
    server.Stop();
}

// A host's player at the end of the match goes where its host goes, whatever the host's stalls under the silence
// limit: here the host stops 6.9 s after the player's table showed that the match is over (frames of this game's
// engine clock) and ends the match for everyone in its first frame 5.4 s later, past the ten seconds after which
// the table would have taken the player to the main menu: the player follows it to the lobby. A host that stops
// for good is given up on at the silence limit: back to the multiplayer screen, never to the main menu.
struct HostAtTheEnd
{
    const char* what;
    // Seconds the host stops for; it does not come back without them.
    float stall;
};

class MatchEndTest : public PeerFramesTest, public ::testing::WithParamInterface<HostAtTheEnd>
{
};

TEST_P(MatchEndTest, AHostsPlayerFollowsItsHostToTheLobbyHoweverTheHostStalls)
{
    const bool hostComesBack = GetParam().stall > 0.0f;
    ShownScreens shown;
    kxNetServer server;
    kxServerNode host;
    host.AttachServer(&server);
    kxNetClient client;
    auto* node = new kxClientNode();
    node->AttachClient(&client);
    ASSERT_TRUE(ConnectedOverLoopback(server, client));
    // This game becomes the host's player as the lobby makes it one: its registry is the client node, which the
    // host's frames reach.
    kxEntityManager* registry = game->entities;
    registry->MoveAllTo(*node);
    game->entities = node;
    GameEntities = node;
    delete registry;
    game->clientNode = node;
    game->netClient = &client;
    kxMPCreateCar* side = nullptr;
    kxMPScoreMenu* table = nullptr;
    kxRushEndGame* lobby = nullptr;
    for (const auto& [id, entity] : node->entities)
    {
        side = side != nullptr ? side : dynamic_cast<kxMPCreateCar*>(entity);
        table = table != nullptr ? table : dynamic_cast<kxMPScoreMenu*>(entity);
        lobby = lobby != nullptr ? lobby : dynamic_cast<kxRushEndGame*>(entity);
    }
    ASSERT_NE(side, nullptr);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(lobby, nullptr);

    // A frame of the player's, the host's frame of the same length before it while the host runs; the seconds
    // since the match was over on the player's clock.
    bool hostRuns = true;
    float over = 0.0f;
    const auto frame = [&] {
        if (hostRuns)
        {
            server.Update(0.1f);
        }
        Frame(0.1);
        over += table->roundOver != 0 ? 0.1f : 0.0f;
        platform::SleepMilliseconds(1);
    };
    const kxMPActionPayload tenth{0, 10, 0};
    host.Send(side->id, static_cast<std::int32_t>(kxMPActionMessage.Id()), &tenth,
              static_cast<std::int32_t>(sizeof tenth), 0);
    for (int i = 0; i < 30000 && table->roundOver == 0; ++i)
    {
        frame();
    }
    ASSERT_EQ(table->roundOver, 1) << "the match is over";
    while (over < 6.9f)
    {
        frame();
    }
    hostRuns = false;
    while (hostComesBack && over < 6.9f + GetParam().stall)
    {
        frame();
    }
    if (hostComesBack)
    {
        // The host's first frame after its stall ends the match for everyone.
        const std::int32_t concluded = 1;
        host.Send(lobby->id, static_cast<std::int32_t>(kxRushEndAction.Id()), &concluded,
                  static_cast<std::int32_t>(sizeof concluded), 0);
        server.Update(GetParam().stall);
        hostRuns = true;
    }
    for (int i = 0; i < 30000 && ShownScreens::lobbies.empty() && ShownScreens::mainMenus == 0 &&
                    ShownScreens::notices.empty();
         ++i)
    {
        frame();
    }
    game->clientNode = nullptr;
    game->netClient = nullptr;
    node->AttachClient(nullptr);
    EXPECT_EQ(ShownScreens::mainMenus, 0) << over << " s after the match was over";
    if (hostComesBack)
    {
        EXPECT_GT(over, kxMPScoreMenu::kEndDelay) << "the host's end comes after the table's own time";
        EXPECT_EQ(ShownScreens::lobbies, std::vector<std::string>{"player"});
        EXPECT_TRUE(ShownScreens::notices.empty());
    }
    else
    {
        EXPECT_TRUE(ShownScreens::lobbies.empty());
        EXPECT_EQ(ShownScreens::notices, std::vector<std::u16string>{kHostSilentNotice});
        EXPECT_EQ(ShownScreens::multiplayerScreens, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Host, MatchEndTest,
                         ::testing::Values(HostAtTheEnd{"StallsUnderTheSilenceLimit", 5.4f},
                                           HostAtTheEnd{"StopsForGood", 0.0f}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
