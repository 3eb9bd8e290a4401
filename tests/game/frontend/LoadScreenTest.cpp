// The loading screen: its picture; a single-player load's stages counted update by update, the fade to
// black over two seconds with the title music, then the game; and, over loopback, a network load: a client
// reports twice a second from its first update on, and the host passes every report to every peer, tells
// them to load the script once every player has fully loaded (or been silent for ten seconds) and to start
// once every player has also loaded the script, and takes neither order from a peer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FrontEndFixture.h"
#include "engine/core/ByteOrder.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/NetPeers.h"
#include "engine/net/NetTestSupport.h"
#include "game/frontend/LoadScreen.h"
#include "game/frontend/LobbyMessages.h"
#include "game/session/ProgramEntry.h"
#include "game/session/ScriptGame.h"
#include "game/vehicles/car/Car.h"

namespace
{

// Every frame a node's default handler receives.
class Mailbox final : public kxMessageHandler
{
public:
    struct Frame
    {
        std::int32_t messageId = 0;
        std::vector<std::uint8_t> payload;
        std::int32_t sender = 0;
    };

    std::u16string& GetTypeName(std::u16string& out) const override { return out = u"Mailbox"; }
    std::uint32_t GetTypeId() const override { return 0; }
    bool CanHandle(std::int32_t) const override { return true; }
    int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(payload);
        frames.push_back({messageId, std::vector<std::uint8_t>(bytes, bytes + size), sender});
        return 1;
    }
    std::vector<Frame> Of(const kxTypeName& message) const
    {
        std::vector<Frame> out;
        for (const Frame& f : frames)
        {
            if (f.messageId == static_cast<std::int32_t>(message.Id()))
            {
                out.push_back(f);
            }
        }
        return out;
    }

    std::vector<Frame> frames;
};

std::vector<std::uint8_t> Report(float progress, std::uint8_t loaded)
{
    std::vector<std::uint8_t> bytes(kxLoadScreen::kLoadingSize, 0);
    StoreLE32(&bytes[0], 99);
    std::memcpy(&bytes[4], &progress, 4);
    bytes[8] = loaded;
    return bytes;
}

class LoadScreens : public FrontEndFixture
{
protected:
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        MakeGameState();
        // A world of three loader steps, each done at once.
        game->steps.assign(3, [](kxWorld&, std::int32_t&) { return 1.0f; });
        game->stepIndex = 0;
        game->loaded = false;
        game->firstGameEntityId = 1500;
    }
    void TearDown() override
    {
        if (screen != nullptr)
        {
            screen->Release();
        }
        MusicChannel = nullptr;
        FrontEndFixture::TearDown();
    }

    kxLoadScreen* Make(float dt)
    {
        screen = new kxLoadScreen(0);
        screen->scriptPath = u"Scripts\\Missing.kxScript";
        gEngine->frameTime = dt;
        screen->Activate();
        gEngine->current = screen;
        return screen;
    }

    kxLoadScreen* screen = nullptr;
};

TEST_F(LoadScreens, ItsPictureIsOneOfTheLoadingPicturesElseTheDefault)
{
    TempDir folder;
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(ToWide(folder.Path())));
    for (const bool pictures : {false, true})
    {
        SCOPED_TRACE(pictures);
        if (pictures)
        {
            folder.Write("Menu/Loading1.KXT", "1");
            folder.Write("Menu/Loading2.KXT", "2");
            folder.Write("Menu/Loading10.KXT", "not one of them");
        }
        kxLoadScreen loading(0);
        const std::u16string name = ToUpperCopy(loading.backgroundName);
        if (pictures)
        {
            EXPECT_TRUE(name == u"MENU\\LOADING1.KXT" || name == u"MENU\\LOADING2.KXT")
                << std::string(name.begin(), name.end());
        }
        else
        {
            EXPECT_EQ(name, u"LOADING.KXT");
        }
    }
}

TEST_F(LoadScreens, ASinglePlayerLoadRunsItsStagesOneAnUpdateThenFadesToTheGame)
{
    std::vector<std::string> musicCalls;
    // The audio device frees it when the music ends.
    auto* music = new RecordingChannel(musicCalls);
    MusicGroup.AddChild(music);
    MusicChannel = music;
    Make(0.25f);
    EXPECT_EQ(game->entities->nextId, 1500) << "numbered from where the last world load left off";
    // The fade-in: four updates of a quarter second, the last of which runs the first stage.
    int updates = 0;
    while (screen->alpha < 1.0f && updates < 100)
    {
        screen->Update();
        ++updates;
    }
    EXPECT_EQ(updates, 4);
    EXPECT_FLOAT_EQ(screen->progress, 0.01f);
    // From there: ten first stages, the loader's three steps and the call that finds them done, ten second
    // stages, and the fade-out starts in the next update.
    int loading = 1;
    while (screen->fadeOut == 0.0f && loading < 100)
    {
        screen->Update();
        ++loading;
        if (loading == 10)
        {
            EXPECT_FLOAT_EQ(screen->progress, 0.1f);
        }
    }
    EXPECT_EQ(loading, 10 + 4 + 10 + 1);
    EXPECT_EQ(screen->progress, 1.0f);
    EXPECT_EQ(screen->scriptLoaded, 1);
    ASSERT_NE(game->gameMode, nullptr);
    EXPECT_EQ(game->gameMode->GetTypeId(), kxScriptGame::StaticTypeName().id);
    // Saved after the sky was added and before the session was.
    EXPECT_GT(game->firstGameEntityId, 1500);
    EXPECT_LE(game->firstGameEntityId, game->gameMode->id);
    EXPECT_EQ(game->world.fileName, u"Maps\\World.KXW");
    // Two seconds of fading: the music goes with the picture and the game comes up at the end.
    EXPECT_FLOAT_EQ(music->volume, 1.0f - 0.125f);
    int fading = 1;
    while (gEngine->current == screen && fading < 100)
    {
        EXPECT_EQ(MenuGroup.gain, 0.0f);
        screen->Update();
        ++fading;
    }
    EXPECT_EQ(fading, 8);
    EXPECT_EQ(gEngine->current, game.get());
    EXPECT_EQ(MusicChannel, nullptr);
    EXPECT_EQ(musicCalls.back(), "stop");
    MenuGroup.SetGain(1.0f);
}

TEST_F(LoadScreens, FromTheNetworkItTakesReportsFromAnyMachineAndOrdersFromTheHostAloneAtTheirSize)
{
    Make(0.125f);
    std::vector<std::uint8_t> bytes = Report(0.5f, 0);
    const struct
    {
        const char* name;
        const kxTypeName* message;
        std::int32_t size;
        std::int32_t sender;
        int handled;
    } cases[] = {
        {"a peer's report", &kxLoadingMessage, kxLoadScreen::kLoadingSize, 3, 1},
        {"the host's report", &kxLoadingMessage, kxLoadScreen::kLoadingSize, kHostSender, 1},
        {"a short report", &kxLoadingMessage, 8, 3, 0},
        {"a peer's order to load", &kxLoadScript, 4, 3, 0},
        {"a peer's order to start", &kxStartGame, 1, 3, 0},
        {"the host's order to start at 2 bytes", &kxStartGame, 2, kHostSender, 0},
        {"the host's word that a player left", &kxDisconnectMessage, 4, kHostSender, 1},
        {"a peer's leaving, or the server's word of it", &kxDisconnectMessage, 4, 3, 1},
        {"a leaving notice at 8 bytes", &kxDisconnectMessage, 8, kHostSender, 0},
    };
    for (const auto& c : cases)
    {
        const std::int64_t refused = RefusedPeerMessages();
        EXPECT_EQ(screen->Handle(static_cast<std::int32_t>(c.message->Id()), bytes.data(), c.size, c.sender),
                  c.handled)
            << c.name;
        EXPECT_EQ(RefusedPeerMessages(), refused + 1 - c.handled) << c.name;
    }
    EXPECT_EQ(screen->scriptLoaded, 0);
    EXPECT_EQ(screen->started, 0);
    EXPECT_EQ(screen->Handle(static_cast<std::int32_t>(kxStartGame.Id()), bytes.data(), 1, kHostSender), 1);
    EXPECT_EQ(screen->started, 1);
}

// What the session's hooks were asked to show.
struct ShownScreens
{
    static inline std::vector<std::u16string> notices;
    static inline int multiplayerScreens = 0;

    ShownScreens() : saved(FrontEndHooks)
    {
        notices.clear();
        multiplayerScreens = 0;
        FrontEndHooks.setConnectNotice = [](const std::u16string& text) { notices.push_back(text); };
        FrontEndHooks.showMPScreen = [] { ++multiplayerScreens; };
    }
    ~ShownScreens() { FrontEndHooks = saved; }

    kxFrontEndHooks saved;
};

// A client whose host is gone while the match loads has nothing to wait for: it leaves for the multiplayer
// screen, saying why, once.
TEST_F(LoadScreens, AClientWhoseHostIsGoneLeavesTheLoadForTheMultiplayerScreen)
{
    ShownScreens shown;
    kxClientNode node;
    kxNetClient gone;
    Make(0.125f);
    game->clientNode = &node;
    game->netClient = &gone;
    for (int i = 0; i < 20; ++i)
    {
        screen->Update();
    }
    EXPECT_EQ(ShownScreens::notices, std::vector<std::u16string>{kHostLeftNotice});
    EXPECT_EQ(ShownScreens::multiplayerScreens, 1);
    EXPECT_EQ(screen->scriptLoaded, 0);
    game->clientNode = nullptr;
    game->netClient = nullptr;
}

// A host machine over loopback: its server, its own client connected to it, and a second machine's client.
class NetworkLoad : public LoadScreens
{
protected:
    void SetUp() override
    {
        LoadScreens::SetUp();
        serverNode.AttachServer(&server);
        ASSERT_TRUE(server.Start(u"127.0.0.1", 0, false));
        hostNode.AttachClient(&hostClient);
        ASSERT_TRUE(hostClient.Connect(u"127.0.0.1", server.Port()));
        peerNode.AttachClient(&peerClient);
        peerNode.defaultHandler = &peer;
        ASSERT_TRUE(peerClient.Connect(u"127.0.0.1", server.Port()));
        Until([&] { return ActivePeers() == 2; });
        ASSERT_EQ(ActivePeers(), 2);
        hostPeerId = server.Peers()[0]->peerId;
        remotePeerId = server.Peers()[1]->peerId;
        // As the lobby tells it: this connection is the host's own client.
        server.SetOwnClient(hostClient);
        hostClient.peerId = hostPeerId;
    }
    void TearDown() override
    {
        if (screen != nullptr)
        {
            screen->Release();
            screen = nullptr;
        }
        game->netServer = nullptr;
        game->serverNode = nullptr;
        game->netClient = nullptr;
        game->clientNode = nullptr;
        peerClient.Disconnect();
        hostClient.Disconnect();
        server.Stop();
        LoadScreens::TearDown();
    }

    int ActivePeers()
    {
        server.Update(0.0f);
        int active = 0;
        for (const auto& p : server.Peers())
        {
            active += p->active ? 1 : 0;
        }
        return active;
    }
    // Pumps until the condition holds; the loopback needs a moment, a loaded machine longer.
    template <class Condition> void Until(Condition condition)
    {
        for (int tries = 0; tries < 30000 && !condition(); ++tries)
        {
            server.Update(0.0f);
            hostClient.Update(0.0f, true);
            peerClient.Update(0.0f, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The host's screen, handed the network as the lobby hands it, with its players.
    void MakeHost(std::vector<std::int32_t> players)
    {
        screen = new kxLoadScreen(0);
        screen->scriptPath = u"Scripts\\Missing.kxScript";
        gEngine->frameTime = 0.125f;
        game->netServer = &server;
        game->serverNode = &serverNode;
        game->netClient = &hostClient;
        game->clientNode = &hostNode;
        screen->Activate();
        gEngine->current = screen;
        for (std::int32_t id : players)
        {
            screen->players.push_back(kxLoadingPlayer{id, u"", 0.0f, 0, 0.0f});
        }
    }
    // Host updates until its own loading is done (progress 1).
    void LoadHost()
    {
        for (int i = 0; i < 200 && screen->progress < 1.0f; ++i)
        {
            screen->Update();
        }
    }
    void PeerSends(const kxTypeName& message, const std::vector<std::uint8_t>& payload)
    {
        peerNode.Send(kServerTarget, static_cast<std::int32_t>(message.Id()), payload.data(),
                      static_cast<std::int32_t>(payload.size()));
    }
    // Host updates with the peer pumped, until the condition holds.
    template <class Condition> void HostUntil(Condition condition)
    {
        for (int tries = 0; tries < 30000 && !condition(); ++tries)
        {
            screen->Update();
            peerClient.Update(0.0f, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    kxServerNode serverNode;
    kxNetServer server;
    kxClientNode hostNode;
    kxNetClient hostClient;
    Mailbox peer;
    kxClientNode peerNode;
    kxNetClient peerClient;
    std::int32_t hostPeerId = 0;
    std::int32_t remotePeerId = 0;
};

TEST_F(NetworkLoad, AClientReportsFromItsFirstUpdateOnTwiceASecond)
{
    Mailbox host;
    serverNode.defaultHandler = &host;
    Make(0.125f);
    game->clientNode = &hostNode;
    game->netClient = &hostClient;
    // Updates 1, 5 and 9 report (every half second of eighth-second frames), during the fade-in too.
    for (int i = 0; i < 9; ++i)
    {
        screen->Update();
    }
    serverNode.defaultHandler = &host;
    Until([&] { return host.Of(kxLoadingMessage).size() >= 3; });
    const std::vector<Mailbox::Frame> reports = host.Of(kxLoadingMessage);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].payload.size(), static_cast<std::size_t>(kxLoadScreen::kLoadingSize));
    EXPECT_EQ(reports[0].sender, hostPeerId);
    float progress = -1.0f;
    std::memcpy(&progress, &reports[2].payload[4], 4);
    EXPECT_FLOAT_EQ(progress, 0.01f) << "the first stage after the fade-in";
}

// The three messages byte by byte, written out from their fields rather than by the screen: a report is the
// peer identifier, the progress as a little-endian float, the loaded byte and three unused bytes; the order
// to load is the next entity identifier; the order to start one byte.
TEST_F(NetworkLoad, TheLoadingMessagesCarryTheirFieldsAtTheirPlaces)
{
    Mailbox host;
    serverNode.defaultHandler = &host;
    Make(0.125f);
    game->clientNode = &hostNode;
    game->netClient = &hostClient;
    screen->progress = 0.625f;
    screen->scriptLoaded = 1;
    screen->Update();
    Until([&] { return !host.Of(kxLoadingMessage).empty(); });
    ASSERT_EQ(host.Of(kxLoadingMessage).size(), 1u);
    // 0.625 is 0x3F200000.
    const std::vector<std::uint8_t> sent = {0, 0, 0, 0, 0x00, 0x00, 0x20, 0x3F, 1, 0, 0, 0};
    EXPECT_EQ(host.Of(kxLoadingMessage)[0].payload, sent);
    screen->Release();
    screen = nullptr;

    MakeHost({42});
    // 0.75 is 0x3F400000; the unused bytes are not read.
    std::vector<std::uint8_t> report = {42, 0, 0, 0, 0x00, 0x00, 0x40, 0x3F, 1, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(screen->Handle(static_cast<std::int32_t>(kxLoadingMessage.Id()), report.data(),
                             static_cast<std::int32_t>(report.size()), kHostSender),
              1);
    EXPECT_FLOAT_EQ(screen->players[0].progress, 0.75f);
    EXPECT_EQ(screen->players[0].loaded, 1);
    std::vector<std::uint8_t> load = {0x78, 0x56, 0x34, 0x12};
    ASSERT_EQ(screen->Handle(static_cast<std::int32_t>(kxLoadScript.Id()), load.data(), 4, kHostSender), 1);
    EXPECT_TRUE(screen->scriptOrdered);
    EXPECT_EQ(screen->orderedNextId, 0x12345678);
}

TEST_F(NetworkLoad, TheHostOrdersLoadingAndStartOnceEveryPlayerIsReadyAndTakesNoOrderFromAPeer)
{
    MakeHost({hostPeerId, remotePeerId});
    // A peer's orders are refused: the host neither loads nor starts for them.
    PeerSends(kxLoadScript, {0, 0, 0, 0});
    PeerSends(kxStartGame, {0});
    LoadHost();
    PeerSends(kxLoadingMessage, Report(0.5f, 0));
    HostUntil([&] { return peer.Of(kxLoadingMessage).size() >= 2; });
    EXPECT_EQ(screen->scriptLoaded, 0);
    EXPECT_EQ(screen->started, 0);
    EXPECT_TRUE(peer.Of(kxLoadScript).empty()) << "the peer has not loaded fully";
    // Every report goes on to every peer, the sender's own with the sender's id written in.
    bool ownReportBack = false;
    for (const Mailbox::Frame& f : peer.Of(kxLoadingMessage))
    {
        ownReportBack = ownReportBack || LoadLE32(f.payload.data()) == remotePeerId;
    }
    EXPECT_TRUE(ownReportBack);

    PeerSends(kxLoadingMessage, Report(1.0f, 0));
    HostUntil([&] { return !peer.Of(kxLoadScript).empty(); });
    ASSERT_EQ(peer.Of(kxLoadScript).size(), 1u);
    ASSERT_EQ(peer.Of(kxLoadScript)[0].payload.size(), 4u);
    EXPECT_EQ(LoadLE32(peer.Of(kxLoadScript)[0].payload.data()), serverNode.nextId);
    EXPECT_EQ(screen->scriptLoaded, 1);
    EXPECT_TRUE(peer.Of(kxStartGame).empty()) << "the peer has not loaded the script";

    PeerSends(kxLoadingMessage, Report(1.0f, 1));
    HostUntil([&] { return !peer.Of(kxStartGame).empty(); });
    ASSERT_EQ(peer.Of(kxStartGame).size(), 1u);
    EXPECT_EQ(peer.Of(kxStartGame)[0].payload.size(), 1u);
    EXPECT_EQ(screen->started, 1);
}

// A report the host passed on comes back to it through its own client (sender 0): it goes on no further,
// or the copies would circle between the host's server and its client for good.
TEST_F(NetworkLoad, TheHostPassesOnAPeersReportOnceAndNotTheCopiesComingBack)
{
    MakeHost({hostPeerId, remotePeerId});
    std::vector<std::uint8_t> report = Report(0.5f, 0);
    screen->Handle(static_cast<std::int32_t>(kxLoadingMessage.Id()), report.data(), kxLoadScreen::kLoadingSize,
                   remotePeerId);
    Until([&] { return !peer.Of(kxLoadingMessage).empty(); });
    for (int i = 0; i < 50; ++i)
    {
        server.Update(0.0f);
        hostClient.Update(0.0f, true);
        peerClient.Update(0.0f, true);
    }
    ASSERT_EQ(peer.Of(kxLoadingMessage).size(), 1u);
    EXPECT_EQ(LoadLE32(peer.Of(kxLoadingMessage)[0].payload.data()), remotePeerId);
    EXPECT_FLOAT_EQ(screen->players[1].progress, 0.5f);
}

TEST_F(NetworkLoad, APeerSilentForTenSecondsIsNotWaitedFor)
{
    // The third player never reports.
    MakeHost({hostPeerId, remotePeerId, 77});
    LoadHost();
    PeerSends(kxLoadingMessage, Report(1.0f, 0));
    // Under ten seconds of silence the host waits.
    for (int i = 0; i < 40; ++i)
    {
        screen->Update();
        peerClient.Update(0.0f, true);
    }
    EXPECT_EQ(screen->scriptLoaded, 0);
    gEngine->frameTime = 0.5f;
    HostUntil([&] { return screen->scriptLoaded != 0; });
    EXPECT_EQ(screen->scriptLoaded, 1);
    EXPECT_GE(screen->players[2].silence, kxLoadScreen::kSilenceLimit);
}

// A report that came in while the host spent one frame longer than the wait (its own load on a stalled
// machine) ends the peer's silence: the host goes on waiting for it and keeps it.
TEST_F(NetworkLoad, APeerHeardDuringALongHostFrameIsWaitedFor)
{
    MakeHost({hostPeerId, remotePeerId});
    LoadHost();
    PeerSends(kxLoadingMessage, Report(0.5f, 0));
    ASSERT_TRUE(nettest::BytesWait(server.FindPeer(remotePeerId)->socket));
    gEngine->frameTime = kxLoadScreen::kSilenceLimit + 1.0f;
    screen->Update();
    EXPECT_FLOAT_EQ(screen->players[1].progress, 0.5f);
    EXPECT_EQ(screen->players[1].silence, 0.0f);
    EXPECT_EQ(screen->scriptLoaded, 0) << "the peer is still loading and was heard";
    EXPECT_NE(server.FindPeer(remotePeerId), nullptr);
}

// A peer that keeps reporting without getting ready is never silent: it holds the start no longer than the
// deadline, counted in the host's frame time from its Start, and the host says so. A peer that has loaded its
// world is never called late for the world: it is loading the script, whose report is waited for a bound of its
// own from when it could load it, after the deadline too. Here a third player never loads its world, so the
// script is ordered at the deadline.
TEST_F(NetworkLoad, APeerThatNeverGetsReadyHoldsTheStartNoLongerThanTheDeadline)
{
    constexpr std::int32_t kStalling = 77;
    constexpr float kNever = 1.0e9f;
    constexpr float kDeadline = kxLoadScreen::kStartDeadline;
    constexpr float kScriptWait = kxLoadScreen::kScriptReportWait;
    const struct
    {
        const char* name;
        float worldLoadedAt;
        // Seconds after the host's order at which the peer reports its script loaded.
        float scriptLoadedAfter;
        bool givenUp;
        float startsFrom;
        float startsBy;
        const char* line;
    } cases[] = {
        {"never loads the world", kNever, kNever, true, kDeadline, kDeadline + 1.0f, "is not ready after 60 s"},
        {"loads the world just before the deadline, then never the script", kDeadline - 2.0f, kNever, true,
         kDeadline + kScriptWait, kDeadline + kScriptWait + 1.0f, "has not loaded the script 10 s after it could"},
        {"loads the world in time and the script 2 s after the order", 10.0f, 2.0f, false, kDeadline + 2.0f,
         kDeadline + 3.0f, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        MakeHost({hostPeerId, remotePeerId, kStalling});
        gEngine->frameTime = 0.25f;
        float hostTime = 0.0f;
        float scriptOrderedAt = -1.0f;
        // Twice the longest wait's frames at most, so that a host that waits for good fails at once.
        const int frames = static_cast<int>(2.0f * (kDeadline + kScriptWait) / gEngine->frameTime);
        for (int frame = 0; frame < frames && screen->started == 0; ++frame)
        {
            if (frame % 2 == 0)
            {
                const bool scriptLoaded = scriptOrderedAt >= 0.0f && hostTime >= scriptOrderedAt + c.scriptLoadedAfter;
                PeerSends(kxLoadingMessage, Report(hostTime >= c.worldLoadedAt ? 1.0f : 0.5f, scriptLoaded ? 1 : 0));
                Until([&] { return screen->players[1].silence == 0.0f; });
                std::vector<std::uint8_t> stalling = Report(0.5f, 0);
                screen->Handle(static_cast<std::int32_t>(kxLoadingMessage.Id()), stalling.data(),
                               kxLoadScreen::kLoadingSize, kStalling);
            }
            screen->Update();
            hostTime += gEngine->frameTime;
            if (scriptOrderedAt < 0.0f && screen->scriptLoaded != 0)
            {
                scriptOrderedAt = hostTime;
            }
        }
        EXPECT_EQ(screen->started, 1) << "the host's own player is ready, the stalling ones not waited for";
        EXPECT_GE(scriptOrderedAt, kDeadline) << "the third player held it";
        EXPECT_LE(scriptOrderedAt, kDeadline + 1.0f) << "one deadline from the Start, not one a step";
        EXPECT_GE(hostTime, c.startsFrom);
        EXPECT_LE(hostTime, c.startsBy);
        EXPECT_FALSE(screen->players[0].givenUp);
        EXPECT_EQ(screen->players[1].givenUp, c.givenUp);
        EXPECT_TRUE(screen->players[2].givenUp);
        EXPECT_TRUE(log.Has(FormatWide("player %d () is not ready after 60 s", kStalling)));
        const std::u16string late = FormatWide("player %d () is not ready after 60 s", remotePeerId);
        EXPECT_EQ(log.Has(late), c.worldLoadedAt == kNever) << "called late only for a world it never loaded";
        if (c.line != nullptr)
        {
            EXPECT_TRUE(log.Has(FormatWide("player %d () %hs", remotePeerId, c.line)));
        }
        screen->Release();
        screen = nullptr;
        // The orders that went out with the start reach no screen of the next case.
        nettest::PumpFor([&] {
            server.Update(0.0f);
            hostClient.Update(0.0f, true);
            peerClient.Update(0.0f, true);
        });
    }
}

// A slow client: the host, given up waiting, orders the script and the start while this machine still loads
// its world. It keeps the orders, loads the script once its world is loaded and joins the match.
TEST_F(NetworkLoad, ASlowClientTakesTheHostsOrdersWhenItsWorldIsLoadedAndJoinsTheMatch)
{
    Make(0.125f);
    game->clientNode = &peerNode;
    game->netClient = &peerClient;
    for (int i = 0; i < 8; ++i)
    {
        screen->Update();
    }
    ASSERT_LT(screen->progress, 0.5f) << "still loading the world";
    std::vector<std::uint8_t> load = {0, 0, 0, 0x40};
    ASSERT_EQ(screen->Handle(static_cast<std::int32_t>(kxLoadScript.Id()), load.data(), 4, kHostSender), 1);
    std::uint8_t start = 0;
    ASSERT_EQ(screen->Handle(static_cast<std::int32_t>(kxStartGame.Id()), &start, 1, kHostSender), 1);
    EXPECT_EQ(screen->scriptLoaded, 0);
    for (int i = 0; i < 200 && gEngine->current == screen; ++i)
    {
        screen->Update();
    }
    EXPECT_EQ(screen->scriptLoaded, 1);
    EXPECT_EQ(gEngine->current, game.get()) << "in the match";
}

// The host's frames after its order (its start, then the match's cars) reach a slow client in one read,
// while its world still loads: they wait until the script is loaded, so they find what they address. Here a
// leaving notice stands for them.
TEST_F(NetworkLoad, ASlowClientHoldsTheHostsLaterFramesUntilItsScriptIsLoaded)
{
    Make(0.125f);
    game->clientNode = &peerNode;
    game->netClient = &peerClient;
    peerNode.defaultHandler = screen;
    screen->players = {kxLoadingPlayer{hostPeerId, u"Hank", 0.0f, 0, 0.0f},
                       kxLoadingPlayer{99, u"Ann", 0.0f, 0, 0.0f}};
    // Past the first steps, from which on it reads the host's frames.
    for (int i = 0; i < 200 && screen->firstStage <= 6; ++i)
    {
        screen->Update();
    }
    ASSERT_LT(screen->secondStage, kxLoadScreen::kStageCount) << "still loading the world";
    const std::uint8_t load[] = {0, 0, 0, 0x40};
    const std::uint8_t ann[] = {99, 0, 0, 0};
    serverNode.Send(kClientTarget, static_cast<std::int32_t>(kxLoadScript.Id()), load, 4, remotePeerId);
    serverNode.Send(kClientTarget, static_cast<std::int32_t>(kxDisconnectMessage.Id()), ann, 4, remotePeerId);
    server.Update(0.0f);
    ASSERT_TRUE(nettest::BytesWait(nettest::SocketOnLocalPort(peerClient.LocalPort())));
    screen->Update();
    ASSERT_TRUE(screen->scriptOrdered);
    EXPECT_FALSE(screen->players[1].left) << "held while the world loads";
    // A long load: the host's keep-alives, held too, still tell that it is there.
    const int socket = nettest::SocketOnLocalPort(peerClient.LocalPort());
    for (int i = 0; i < 4; ++i)
    {
        server.Update(3.0f);
        ASSERT_TRUE(nettest::BytesWait(socket));
        peerClient.Update(3.0f, true);
    }
    EXPECT_LT(peerClient.HostSilence(), kHostSilenceLimit);
    EXPECT_FALSE(screen->players[1].left);
    for (int i = 0; i < 200 && screen->scriptLoaded == 0; ++i)
    {
        screen->Update();
    }
    ASSERT_EQ(screen->scriptLoaded, 1);
    for (int i = 0; i < 20 && !screen->players[1].left; ++i)
    {
        screen->Update();
    }
    EXPECT_TRUE(screen->players[1].left) << "taken once the script is loaded";
}

// A machine that connects to the host while the match loads is told that the match has started and gets
// nothing more: no seat, no car, none of the match's frames; its connection is closed once the notice is
// sent, so it holds no place.
TEST_F(NetworkLoad, AMachineThatConnectsWhileTheMatchLoadsIsTurnedAway)
{
    MakeHost({hostPeerId, remotePeerId});
    Mailbox late;
    kxClientNode lateNode;
    kxNetClient lateClient;
    lateNode.AttachClient(&lateClient);
    lateNode.defaultHandler = &late;
    ASSERT_TRUE(lateClient.Connect(u"127.0.0.1", server.Port()));
    HostUntil([&] {
        lateClient.Update(0.0f, true);
        return !late.Of(kxKickedMessage).empty();
    });
    ASSERT_EQ(late.Of(kxKickedMessage).size(), 1u);
    EXPECT_EQ(late.Of(kxKickedMessage)[0].payload, std::vector<std::uint8_t>{kKickedMatchStarted});
    HostUntil([&] {
        lateClient.Update(0.0f, true);
        return !lateClient.IsConnected();
    });
    EXPECT_FALSE(lateClient.IsConnected());
    EXPECT_EQ(server.Peers().size(), 2u);
    EXPECT_EQ(late.Of(kxKickedMessage).size(), 1u);
    EXPECT_EQ(screen->players.size(), 2u);
    lateClient.Disconnect();
}

// A host that falls silent while the match loads (stopped, its connection left open) is given up on as the
// lobby gives up on it, after its silence limit of the client's frames: back to the multiplayer screen.
TEST_F(NetworkLoad, AClientLeavesTheLoadOfAHostSilentForTheLimit)
{
    ShownScreens shown;
    Make(0.5f);
    game->clientNode = &peerNode;
    game->netClient = &peerClient;
    float silent = 0.0f;
    for (int i = 0; i < 200 && ShownScreens::notices.empty(); ++i)
    {
        screen->Update();
        silent += peerClient.HostSilence() > 0.0f ? 0.5f : 0.0f;
    }
    EXPECT_EQ(ShownScreens::notices, std::vector<std::u16string>{kHostSilentNotice});
    EXPECT_EQ(ShownScreens::multiplayerScreens, 1);
    EXPECT_GT(peerClient.HostSilence(), kHostSilenceLimit);
    EXPECT_LE(silent, kHostSilenceLimit + 1.0f);
}

// A player who presses Escape while the match loads leaves it as a player who leaves: the host hears it from
// this machine at once, and the player is back on the multiplayer screen with nothing more sent. A
// single-player load has nothing to leave.
TEST_F(NetworkLoad, EscapeLeavesTheLoadAsAPlayerWhoLeaves)
{
    ShownScreens shown;
    Mailbox host;
    serverNode.defaultHandler = &host;
    Make(0.125f);
    input.pressed = {kxKey::Escape};
    screen->HandleInput();
    EXPECT_EQ(ShownScreens::multiplayerScreens, 0) << "a single-player load";
    screen->Release();

    Make(0.125f);
    game->clientNode = &peerNode;
    game->netClient = &peerClient;
    peerClient.peerId = remotePeerId;
    // Its first report goes out in its first update, the next one in its fifth.
    for (int frame = 0; frame < 12; ++frame)
    {
        input.pressed.clear();
        if (frame == 3)
        {
            input.pressed = {kxKey::Escape};
        }
        screen->HandleInput();
        screen->Update();
    }
    EXPECT_EQ(ShownScreens::multiplayerScreens, 1);
    EXPECT_TRUE(ShownScreens::notices.empty()) << "the player's own choice needs no word";
    Until([&] { return !host.Of(kxDisconnectMessage).empty(); });
    ASSERT_EQ(host.Of(kxDisconnectMessage).size(), 1u);
    EXPECT_EQ(host.Of(kxDisconnectMessage)[0].sender, remotePeerId);
    EXPECT_EQ(LoadLE32(host.Of(kxDisconnectMessage)[0].payload.data()), remotePeerId);
    EXPECT_EQ(host.Of(kxLoadingMessage).size(), 1u) << "no report after the leaving";
}

// A host that keeps its connection but never starts the match holds nobody: a client leaves it for the
// multiplayer screen as a player who leaves, once past all that an honest host waits for. A client whose own
// load is what is slow has the host's order: it is not sent away for that, and joins once it is loaded.
TEST_F(NetworkLoad, AClientLeavesAMatchItsHostNeverStarts)
{
    constexpr float kNever = 1.0e9f;
    const struct
    {
        const char* name;
        float worldLoadedAt;
        float scriptOrderedAt;
        bool leaves;
    } cases[] = {
        {"the host orders nothing", 5.0f, kNever, true},
        {"this machine loads its world past the deadline, the host's order kept", 90.0f, 20.0f, false},
    };
    constexpr float kDeadline = kxLoadScreen::kClientStartDeadline;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShownScreens shown;
        Mailbox host;
        serverNode.defaultHandler = &host;
        float clientTime = 0.0f;
        game->steps.assign(1, [&](kxWorld&, std::int32_t&) { return clientTime >= c.worldLoadedAt ? 1.0f : 0.5f; });
        game->stepIndex = 0;
        game->loaded = false;
        Make(0.5f);
        game->clientNode = &peerNode;
        game->netClient = &peerClient;
        peerClient.peerId = remotePeerId;
        const int socket = nettest::SocketOnLocalPort(peerClient.LocalPort());
        const std::vector<std::uint8_t> hostReport = Report(1.0f, 0);
        // Twice the deadline's frames at most.
        const int frames = static_cast<int>(2.0f * kDeadline / gEngine->frameTime);
        for (int frame = 0; frame < frames && ShownScreens::multiplayerScreens == 0 && gEngine->current == screen;
             ++frame)
        {
            // The host is there: its own report passed on every second.
            if (frame % 2 == 0)
            {
                serverNode.Send(kClientTarget, static_cast<std::int32_t>(kxLoadingMessage.Id()), hostReport.data(),
                                kxLoadScreen::kLoadingSize, 0);
                server.Update(0.0f);
                ASSERT_TRUE(nettest::BytesWait(socket));
            }
            if (!screen->scriptOrdered && clientTime >= c.scriptOrderedAt)
            {
                std::uint8_t load[] = {0, 0, 0, 0x40};
                ASSERT_EQ(screen->Handle(static_cast<std::int32_t>(kxLoadScript.Id()), load, 4, kHostSender), 1);
            }
            // The host's start, which a held frame would bring as soon as the order is taken.
            if (screen->scriptLoaded != 0 && screen->started == 0)
            {
                std::uint8_t start = 0;
                ASSERT_EQ(screen->Handle(static_cast<std::int32_t>(kxStartGame.Id()), &start, 1, kHostSender), 1);
            }
            screen->Update();
            clientTime += gEngine->frameTime;
        }
        EXPECT_LT(peerClient.HostSilence(), kHostSilenceLimit) << "the host was heard throughout";
        if (c.leaves)
        {
            EXPECT_EQ(ShownScreens::notices, std::vector<std::u16string>{kMatchNotStartedNotice});
            EXPECT_EQ(ShownScreens::multiplayerScreens, 1);
            EXPECT_GE(clientTime, kDeadline);
            EXPECT_LE(clientTime, kDeadline + 0.5f);
            Until([&] { return !host.Of(kxDisconnectMessage).empty(); });
            EXPECT_EQ(host.Of(kxDisconnectMessage).size(), 1u) << "the host hears that the player leaves";
        }
        else
        {
            EXPECT_TRUE(ShownScreens::notices.empty());
            EXPECT_EQ(gEngine->current, game.get()) << "in the match";
            EXPECT_GT(clientTime, kDeadline);
        }
        peerClient.HoldFrames(false);
        screen->Release();
        screen = nullptr;
        gEngine->current = nullptr;
        nettest::PumpFor([&] {
            server.Update(0.0f);
            peerClient.Update(0.0f, true);
        });
    }
}

// A host whose own frame takes 13 s (its process stopped, then continued) while its world still loads: the peer
// heard meanwhile is no silent one, and the host's own player is waited for whatever its own client could say in
// that frame, so the script is ordered once the host itself has loaded: the host goes on. Without its own client
// (the connection gone) it cannot: the match ends for every player, as when a host leaves.
TEST_F(NetworkLoad, AHostGoesOnAfterAStallOfItsOwnAndEndsTheMatchWithoutItsOwnClient)
{
    ShownScreens shown;
    bool worldHeld = true;
    game->steps.assign(1, [&](kxWorld&, std::int32_t&) { return worldHeld ? 0.5f : 1.0f; });
    MakeHost({hostPeerId, remotePeerId});
    for (int i = 0; i < 200 && screen->firstStage < kxLoadScreen::kStageCount; ++i)
    {
        screen->Update();
    }
    for (int i = 0; i < 4; ++i)
    {
        screen->Update();
    }
    ASSERT_LT(screen->progress, 1.0f) << "the host's world still loads";
    // The host's own client's last report is heard before the stall; the peer's comes during it.
    nettest::PumpFor([&] { server.Update(0.0f); });
    PeerSends(kxLoadingMessage, Report(1.0f, 0));
    ASSERT_TRUE(nettest::BytesWait(server.FindPeer(remotePeerId)->socket));
    gEngine->frameTime = 13.0f;
    screen->Update();
    gEngine->frameTime = 0.125f;
    nettest::PumpFor([&] { peerClient.Update(0.0f, true); });
    EXPECT_TRUE(peer.Of(kxLoadScript).empty()) << "ordered before the host had loaded";
    EXPECT_EQ(screen->players[1].silence, 0.0f);
    EXPECT_EQ(ShownScreens::multiplayerScreens, 0);

    worldHeld = false;
    HostUntil([&] { return !peer.Of(kxLoadScript).empty(); });
    ASSERT_EQ(peer.Of(kxLoadScript).size(), 1u);
    EXPECT_EQ(screen->progress, 1.0f);
    EXPECT_NE(server.FindPeer(remotePeerId), nullptr);
    EXPECT_EQ(ShownScreens::multiplayerScreens, 0) << "the host goes on";

    LogCapture log;
    server.DropPeer(hostPeerId);
    for (int i = 0; i < 30000 && ShownScreens::multiplayerScreens == 0; ++i)
    {
        screen->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ShownScreens::notices, std::vector<std::u16string>{kOwnConnectionLostNotice});
    EXPECT_EQ(ShownScreens::multiplayerScreens, 1);
    EXPECT_TRUE(log.Has(u"kxLoadScreen: this machine's own connection to its game is lost; the match is over for every player"));
}

// A client stopped while the match loads, then continued, whom the host dropped as silent meanwhile: it leaves
// for the multiplayer screen told that the host dropped it, not that the host left.
TEST_F(NetworkLoad, AClientTheHostDroppedIsToldSoNotThatTheHostLeft)
{
    ShownScreens shown;
    Make(0.125f);
    game->clientNode = &peerNode;
    game->netClient = &peerClient;
    for (int i = 0; i < 20; ++i)
    {
        screen->Update();
    }
    nettest::PumpFor([&] { server.Update(0.0f); });
    server.Update(kxLoadScreen::kSilenceLimit + 1.0f);
    ASSERT_EQ(server.FindPeer(remotePeerId), nullptr) << "dropped as silent";
    for (int i = 0; i < 30000 && ShownScreens::multiplayerScreens == 0; ++i)
    {
        screen->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ShownScreens::multiplayerScreens, 1);
    EXPECT_EQ(ShownScreens::notices, std::vector<std::u16string>{kDroppedByHostNotice});
}

// A player's machine that cannot keep up while the match loads, or that stopped with its connection full, is
// dropped by the host with the word that it was dropped; the load screen hears of the drop as of any player gone,
// and the machine, once it reads again, still reads that word before the end of the stream.
class DroppedWhileLoading : public NetworkLoad, public ::testing::WithParamInterface<nettest::DropFor>
{
};

TEST_P(DroppedWhileLoading, APlayerDroppedWhileItsConnectionIsFullStillReadsWhy)
{
    nettest::StoppedReader reader(server.Port());
    std::int32_t id = 0;
    Until([&] { return (id = nettest::ActivePeerFrom(server, reader.LocalPort())) != 0; });
    ASSERT_NE(id, 0);
    MakeHost({hostPeerId, remotePeerId, id});
    LoadHost();
    const auto hostFrame = [&](float dt) {
        gEngine->frameTime = dt;
        screen->Update();
        peerClient.Update(0.0f, true);
    };
    ASSERT_TRUE(nettest::DriveToDrop(server, id, GetParam(), hostFrame));
    EXPECT_TRUE(nettest::PumpUntil([&] { hostFrame(0.0f); }, [&] { return screen->players[2].left; }))
        << "the host's screen still waits for the player";
    EXPECT_TRUE(reader.ReadToTheEndToldDropped([&] { hostFrame(0.0f); }))
        << "the machine read no word that the host dropped it";
}

INSTANTIATE_TEST_SUITE_P(Load, DroppedWhileLoading, ::testing::Values(nettest::DropFor::Backlog, nettest::DropFor::Silence),
                         [](const auto& info) {
                             return info.param == nettest::DropFor::Backlog ? "CannotKeepUp" : "Silent";
                         });

// A third machine joins the host and the leaving peer: it stays and hears who left.
class LeavingLoad : public NetworkLoad
{
protected:
    void SetUp() override
    {
        NetworkLoad::SetUp();
        staysNode.AttachClient(&staysClient);
        staysNode.defaultHandler = &stays;
        ASSERT_TRUE(staysClient.Connect(u"127.0.0.1", server.Port()));
        Until([&] {
            staysClient.Update(0.0f, true);
            return ActivePeers() == 3;
        });
        ASSERT_EQ(ActivePeers(), 3);
        staysPeerId = server.Peers()[2]->peerId;
    }
    void TearDown() override
    {
        staysClient.Disconnect();
        NetworkLoad::TearDown();
    }

    // At most `frames` host updates, the machines' network pumped before each with no time passing, for as
    // long as loopback takes; whether the condition held. A host that waited for a player who left (ten
    // seconds of its frames, or the deadline) would not get there.
    bool WithinHostFrames(int frames, const std::function<bool()>& condition)
    {
        for (int frame = 0;; ++frame)
        {
            Until([&] {
                staysClient.Update(0.0f, true);
                return condition();
            });
            if (condition() || frame == frames)
            {
                return condition();
            }
            screen->Update();
        }
    }

    // The remote peer leaves while every machine loads, the way `leave` has it: within a few of the host's
    // frames the host drops it and tells every machine, its own client too (whose word reaches this screen),
    // waits for it no longer and orders the script once the others are ready.
    void LeavesWhileLoading(const std::function<void()>& leave)
    {
        constexpr int kFewFrames = 4;
        MakeHost({hostPeerId, remotePeerId, staysPeerId});
        LoadHost();
        PeerSends(kxLoadingMessage, Report(0.5f, 0));
        // The host's own report of its load is in: from here only the leaving player could hold the script.
        HostUntil([&] { return screen->players[0].progress == 1.0f && screen->players[1].progress == 0.5f; });
        LogCapture log;
        leave();
        EXPECT_TRUE(WithinHostFrames(kFewFrames, [&] {
            return screen->players[1].left && !stays.Of(kxDisconnectMessage).empty();
        }));
        EXPECT_EQ(server.FindPeer(remotePeerId), nullptr) << "dropped";
        ASSERT_EQ(stays.Of(kxDisconnectMessage).size(), 1u);
        EXPECT_EQ(LoadLE32(stays.Of(kxDisconnectMessage)[0].payload.data()), remotePeerId);
        EXPECT_TRUE(screen->players[1].left);
        EXPECT_FALSE(screen->players[0].left) << "a peer speaks for itself alone";
        EXPECT_FALSE(screen->players[2].left);
        EXPECT_TRUE(log.Has(FormatWide("player %d () left while the match loads", remotePeerId)));

        const std::vector<std::uint8_t> loaded = Report(1.0f, 0);
        staysNode.Send(kServerTarget, static_cast<std::int32_t>(kxLoadingMessage.Id()), loaded.data(),
                       static_cast<std::int32_t>(loaded.size()));
        EXPECT_TRUE(WithinHostFrames(kFewFrames, [&] { return !stays.Of(kxLoadScript).empty(); }))
            << "the host does not wait for the player who left";
        EXPECT_EQ(stays.Of(kxLoadScript).size(), 1u);
        EXPECT_EQ(screen->scriptLoaded, 1);
    }

    Mailbox stays;
    kxClientNode staysNode;
    kxNetClient staysClient;
    std::int32_t staysPeerId = 0;
};

TEST_F(LeavingLoad, APlayerWhoSaysTheyLeaveSpeaksOnlyForThemselves)
{
    LeavesWhileLoading([&] {
        std::vector<std::uint8_t> namingTheHost(4);
        StoreLE32(namingTheHost.data(), hostPeerId);
        PeerSends(kxDisconnectMessage, namingTheHost);
    });
}

TEST_F(LeavingLoad, APlayerWhoseConnectionClosesLeaves)
{
    LeavesWhileLoading([&] { peerClient.Disconnect(); });
}

// A client takes the host's word of who left, never of itself: those players' cars, built with the script,
// leave the match as it starts, and the game says so; the others' cars and its own stay.
TEST_F(NetworkLoad, AClientTakesThePlayersWhoLeftWhileLoadingOutOfTheMatchAsItStarts)
{
    gEngine->languageTexts[1100402] = u"%s left the game";
    Make(0.125f);
    game->clientNode = &hostNode;
    game->netClient = &hostClient;
    const std::int32_t own = hostClient.peerId;
    screen->players = {{own, u"Ann"}, {21, u"Bob"}, {22, u"Cat"}};
    for (std::int32_t leaving : {21, own, 99})
    {
        EXPECT_EQ(screen->Handle(static_cast<std::int32_t>(kxDisconnectMessage.Id()), &leaving, 4, kHostSender), 1);
    }
    EXPECT_FALSE(screen->players[0].left);
    EXPECT_TRUE(screen->players[1].left);
    EXPECT_FALSE(screen->players[2].left);
    for (int i = 0; i < 200 && screen->progress < 1.0f; ++i)
    {
        screen->Update();
    }
    std::vector<std::uint8_t> load = {0, 0, 0, 0x40};
    ASSERT_EQ(screen->Handle(static_cast<std::int32_t>(kxLoadScript.Id()), load.data(), 4, kHostSender), 1);
    ASSERT_EQ(screen->scriptLoaded, 1);
    game->entities->FlushDeletes();
    // The script's cars: this machine's own (no owner), Bob's and Cat's.
    std::map<std::int32_t, std::int32_t> carOf;
    for (const std::int32_t owner : {0, 21, 22})
    {
        auto* car = new kxCar(nullptr, 0);
        car->ownerPeer = owner;
        car->racerName = owner == 21 ? u"Bob" : u"Someone";
        game->entities->Add(car);
        carOf[owner] = car->id;
    }
    std::uint8_t start = 0;
    ASSERT_EQ(screen->Handle(static_cast<std::int32_t>(kxStartGame.Id()), &start, 1, kHostSender), 1);
    for (int i = 0; i < 100 && gEngine->current == screen; ++i)
    {
        screen->Update();
    }
    ASSERT_EQ(gEngine->current, game.get());
    game->entities->FlushDeletes();
    EXPECT_NE(game->entities->FindEntity(carOf[0]), nullptr);
    EXPECT_EQ(game->entities->FindEntity(carOf[21]), nullptr);
    EXPECT_NE(game->entities->FindEntity(carOf[22]), nullptr);
    ASSERT_NE(CurrentScriptGame(), nullptr);
    ASSERT_EQ(CurrentScriptGame()->messages.size(), 1u);
    EXPECT_EQ(CurrentScriptGame()->messages[0].text, u"Bob left the game");
    gEngine->languageTexts.erase(1100402);
}

} // namespace
