// The lobby over loopback: every machine is a multiplayer select menu with its lobby in this process, each
// with its own transport on ports of its own. Time passes only through the frame times the tests hand to
// the lobbies' updates; pumping the network alone passes 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include "engine/core/ByteOrder.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/net/NetPeers.h"
#include "engine/net/NetTestSupport.h"
#include "game/frontend/FrontEndTestSupport.h"
#include "game/frontend/LoadScreen.h"
#include "game/frontend/LobbyScreens.h"
#include "game/frontend/MPScreen.h"
#include "game/frontend/MissionSection.h"
#include "game/frontend/NewCarMPSection.h"
#include "game/frontend/SelectMenu.h"
#include "game/session/GameState.h"
#include "game/session/ScriptGame.h"
#include "platform/core/Clock.h"
#include "support/LayoutBytes.h"
#include "support/HeldClock.h"
#include "support/LogCapture.h"

namespace
{

constexpr std::int32_t kJoinedText = 1100400;
constexpr std::int32_t kRenamedText = 1100401;

// A receiver between a client node and its lobby: notes every message (id and size) before passing it on.
class Recorder final : public kxMessageHandler
{
public:
    std::u16string& GetTypeName(std::u16string& out) const override { return out = u"Recorder"; }
    std::uint32_t GetTypeId() const override { return 0; }
    bool CanHandle(std::int32_t) const override { return true; }
    int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t sender) override
    {
        received.push_back(Name(messageId));
        const auto* bytes = static_cast<const std::uint8_t*>(payload);
        payloads.emplace_back(bytes, bytes + std::max(size, 0));
        return next != nullptr ? next->Handle(messageId, payload, size, sender) : 1;
    }
    static std::string Name(std::int32_t id)
    {
        for (const kxTypeName* m : {&kxLogin, &kxConnectMessage, &kxPlayerMessage, &kxHostMessage, &kxChatMessage,
                                    &kxLobbyPingMessage, &kxDisconnectMessage, &kxKickedMessage, &kxStartLoadMessage})
        {
            if (static_cast<std::int32_t>(m->Id()) == id)
            {
                std::string name(m->name.begin(), m->name.end());
                return name.substr(2);
            }
        }
        return "other";
    }

    kxMessageHandler* next = nullptr;
    std::vector<std::string> received;
    // The bytes of each received message, in the same order.
    std::vector<std::vector<std::uint8_t>> payloads;
};

// One machine: a multiplayer select menu whose lobby owns the machine's transport.
struct Machine
{
    std::unique_ptr<kxSelectMenuState> state;
    Recorder recorder;

    kxNewCarMPSection& Lobby() const { return *state->menu->lobby; }
    kxNewSelectMenu& Menu() const { return *state->menu; }
    std::int32_t Id() const { return Lobby().LocalId(); }
    // The name each listed player goes by, in list order.
    std::vector<std::u16string> Names() const
    {
        std::vector<std::u16string> names;
        for (const kxLobbyPlayer& p : Lobby().players)
        {
            names.push_back(p.name);
        }
        return names;
    }
};

// A machine of a crowd: it greets with a valid login (a player message) from its address, never gets ready,
// and connects again as soon as the host lets it go. It counts the connections that ended with the host's
// kick saying it sent this machine away.
struct CrowdMachine
{
    explicit CrowdMachine(std::uint32_t address) : from(address) {}
    ~CrowdMachine() { Close(); }
    CrowdMachine(const CrowdMachine&) = delete;
    CrowdMachine& operator=(const CrowdMachine&) = delete;

    void Run(int port)
    {
        namespace net = platform::net;
        if (socket == net::kInvalidSocket)
        {
            socket = net::OpenSocket(net::SocketKind::Stream);
            net::SetLinger(socket, true, 0);
            if (net::Bind(socket, from, 0) != 0 || net::Connect(socket, nettest::kLoopback, port) != 0)
            {
                Close();
                return;
            }
            std::uint8_t record[kPlayerMessageSize];
            WritePlayerMessage(kxPlayerRecord{0, u"Crowd", 0, 0, 0}, record);
            std::vector<std::uint8_t> login;
            AppendFrame(login, kServerTarget, kKeepAliveMessage, nullptr, 0);
            AppendFrame(login, kServerTarget, static_cast<std::int32_t>(kxPlayerMessage.Id()), record, kPlayerMessageSize);
            net::Send(socket, login.data(), static_cast<int>(login.size()));
            net::SetNonBlocking(socket, true);
            stream.clear();
            return;
        }
        std::uint8_t chunk[4096];
        int got = 0;
        while ((got = net::Recv(socket, chunk, sizeof chunk)) > 0)
        {
            stream.insert(stream.end(), chunk, chunk + got);
        }
        if (got < 0 && net::LastError() == net::SocketError::WouldBlock)
        {
            return;
        }
        // The last frame before the end of the stream.
        std::size_t last = stream.size();
        for (std::size_t at = 0; at + kFrameHeaderSize <= stream.size();)
        {
            last = at;
            at += static_cast<std::size_t>(std::max(LoadLE32(stream.data() + at + 8), kFrameHeaderSize));
        }
        if (last + kFrameHeaderSize + kKickedSize == stream.size() &&
            LoadLE32(stream.data() + last + 4) == static_cast<std::int32_t>(kxKickedMessage.Id()) &&
            stream.back() == kKickedByHost)
        {
            ++sentAway;
        }
        Close();
    }
    void Close()
    {
        if (socket != platform::net::kInvalidSocket)
        {
            platform::net::CloseSocket(socket);
            socket = platform::net::kInvalidSocket;
        }
    }

    std::uint32_t from;
    platform::net::Socket socket = platform::net::kInvalidSocket;
    std::vector<std::uint8_t> stream;
    int sentAway = 0;
};

class LobbyTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // A: class 1 in two colours, B: class 1 in one, C: class 2 in three.
        SetCarTypes({{u"A", 1, 2}, {u"B", 1, 1}, {u"C", 2, 3}});
        WriteMission(u"MP\\Deathmatch.kxScript", {{"multiplay", 1}});
        kxIdNameMap& texts = *gEngine->language.texts;
        texts[kJoinedText] = u"%s joined";
        texts[kRenamedText] = u"%s is now %s";
        texts[50303] = u"Ready";
        texts[50304] = u"Waiting";
        texts[1100317] = u"Deathmatch";
    }
    void TearDown() override
    {
        machines.clear();
        if (gEngine->current != nullptr)
        {
            gEngine->current->Release();
        }
        gEngine->current = nullptr;
        gEngine->stack.clear();
        ScreenFixture::TearDown();
    }

    static std::unique_ptr<kxSelectMenuState> MakeMenu(bool host, const std::u16string& name)
    {
        GameConfig.playerName = name;
        auto state = std::make_unique<kxSelectMenuState>(1);
        state->menu->SetSinglePlayer(0);
        state->menu->SetHost(host ? 1 : 0);
        state->menu->OpenSetupScreen();
        return state;
    }

    // The host: a server on a free loopback port and its own client connected to it.
    Machine& Host(const std::u16string& name = u"Hank")
    {
        auto& m = *machines.emplace_back(std::make_unique<Machine>());
        m.state = MakeMenu(true, name);
        auto* server = new kxNetServer();
        auto* serverNode = new kxServerNode();
        serverNode->AttachServer(server);
        EXPECT_TRUE(server->Start(u"127.0.0.1", 0, false));
        port = server->Port();
        auto* client = new kxNetClient();
        auto* clientNode = new kxClientNode();
        clientNode->AttachClient(client);
        EXPECT_TRUE(client->Connect(u"127.0.0.1", port));
        Hand(m, client, clientNode, server, serverNode);
        return m;
    }

    Machine& Client(const std::u16string& name)
    {
        auto& m = *machines.emplace_back(std::make_unique<Machine>());
        m.state = MakeMenu(false, name);
        auto* client = new kxNetClient();
        auto* clientNode = new kxClientNode();
        clientNode->AttachClient(client);
        EXPECT_TRUE(client->Connect(u"127.0.0.1", port));
        Hand(m, client, clientNode, nullptr, nullptr);
        return m;
    }

    // What the connect screens do once connected, with the recorder in front of the lobby.
    static void Hand(Machine& m, kxNetClient* client, kxClientNode* clientNode, kxNetServer* server,
                     kxServerNode* serverNode)
    {
        kxNewCarMPSection& lobby = m.Lobby();
        lobby.TakeNetwork(client, clientNode, server, serverNode);
        m.recorder.next = &lobby;
        clientNode->defaultHandler = &m.recorder;
        lobby.ConfigureForClient();
        m.state->Activate();
    }

    // Every lobby's update with the frame time, once.
    void Step(float dt = 0.0f)
    {
        for (const auto& m : machines)
        {
            if (m->state != nullptr && m->Menu().leaving == 0)
            {
                m->Lobby().Update(dt);
            }
        }
    }
    // Frames with no time passing until `done` holds; whether it did.
    bool PumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 30000 && !done(); ++i)
        {
            Step();
            platform::SleepMilliseconds(1);
        }
        return done();
    }
    // `source` writes all the lines it may to the log.
    static void UseUpLines(const kxLogSource& source)
    {
        const kxLogSourceScope scope(source);
        for (int i = 0; i < static_cast<int>(kxLogManager::kSourceBurst); ++i)
        {
            LogMessage(gLog, "earlier line");
        }
    }
    // Every machine knows its id and lists `count` named players.
    bool Listed(std::size_t count)
    {
        return std::all_of(machines.begin(), machines.end(), [&](const auto& m) {
            const auto& players = m->Lobby().players;
            return m->Id() > 0 && players.size() == count &&
                   std::all_of(players.begin(), players.end(), [](const kxLobbyPlayer& p) { return !p.name.empty(); });
        });
    }
    // Lets the host send its settings (a countdown of 0.1 s) and everyone read them.
    void SettleHostMessage()
    {
        Step(0.2f);
        for (int i = 0; i < 50; ++i)
        {
            Step();
            platform::SleepMilliseconds(1);
        }
    }

    // A storm of connections that greet, more than the host has places, all waiting for one host update, and
    // behind them an honest latecomer, Dan: the status his connect screen shows once the host turned him away.
    std::u16string StormThenLatecomer(Machine& host)
    {
        kxNetServer& server = *host.Lobby().netServer;
        // Taken in one update, as a storm faster than the host's frames is.
        server.limits.acceptSecondsLeast = 60.0f;
        server.limits.acceptSecondsPerUpdate = 60.0f;
        std::vector<platform::net::Socket> storm;
        std::uint8_t greeting[12] = {};
        StoreLE32(greeting + 8, 12);
        for (int i = 0; i < 2 * server.limits.maxPeers; ++i)
        {
            const platform::net::Socket s = platform::net::OpenSocket(platform::net::SocketKind::Stream);
            platform::net::Bind(s, htonl(0x7F000002u + static_cast<std::uint32_t>(i % 8)), 0);
            EXPECT_EQ(platform::net::Connect(s, nettest::kLoopback, port), 0);
            platform::net::Send(s, greeting, sizeof greeting);
            storm.push_back(s);
        }
        Machine& dan = Client(u"Dan");
        // Dan's greeting waits at the host behind the storm before the host's next update.
        for (int i = 0; i < 50; ++i)
        {
            dan.Lobby().Update(0.0f);
            platform::SleepMilliseconds(1);
        }
        PumpUntil([&] { return dan.Menu().leaving != 0; });
        EXPECT_EQ(server.ConnectionsRefused(), 0) << "a turned-away connection held a place";
        for (const platform::net::Socket s : storm)
        {
            platform::net::CloseSocket(s);
        }
        return ConnectScreenStatus();
    }

    // What the connect screen says. One engine plays every machine here: the screen a machine left for may
    // lie under another machine's screens.
    static std::u16string ConnectScreenStatus()
    {
        kxMPScreen* screen = dynamic_cast<kxMPScreen*>(gEngine->current);
        for (MLP* state : gEngine->stack)
        {
            screen = screen != nullptr ? screen : dynamic_cast<kxMPScreen*>(state);
        }
        return screen != nullptr ? screen->Status() : u"(no connect screen)";
    }

    std::vector<std::unique_ptr<Machine>> machines;
    int port = 0;
};

TEST_F(LobbyTest, AHostAloneIsTheFirstPlayerAndMayStartAtOnce)
{
    Machine& host = Host();
    ASSERT_TRUE(PumpUntil([&] { return Listed(1); }));
    kxNewCarMPSection& lobby = host.Lobby();
    EXPECT_EQ(lobby.ownId, host.Lobby().netClient->peerId);
    EXPECT_EQ(host.Names(), std::vector<std::u16string>{u"Hank"});
    EXPECT_TRUE(lobby.EveryoneReady()) << "the host is always ready";
    ASSERT_FALSE(host.recorder.received.empty());
    EXPECT_EQ(host.recorder.received.front(), "Login");
    lobby.PressStart();
    EXPECT_TRUE(PumpUntil([&] {
        return std::count(host.recorder.received.begin(), host.recorder.received.end(), "StartLoadMessage") == 1;
    }));
}

TEST_F(LobbyTest, ThreeClientsLearnWhoIsInInOrderAndEveryLobbyListsFour)
{
    Host().Lobby().gameNameBox.SetText(u"Hank's game");
    const char16_t* names[] = {u"Ann", u"Bob", u"Cid"};
    for (std::size_t i = 0; i < 3; ++i)
    {
        Client(names[i]);
        ASSERT_TRUE(PumpUntil([&] { return Listed(i + 2); })) << "client " << i;
    }
    SettleHostMessage();
    for (const auto& m : machines)
    {
        EXPECT_EQ(m->Names(), (std::vector<std::u16string>{u"Hank", u"Ann", u"Bob", u"Cid"}));
        EXPECT_EQ(m->Lobby().playerList.rows.size(), 4u);
    }
    // The last client: its login, each earlier player's notice and choices, then the host's settings, and
    // its own notice, which the host sends every listed player.
    const std::vector<std::string>& heard = machines[3]->recorder.received;
    const std::vector<std::string> first(heard.begin(), heard.begin() + 9);
    EXPECT_EQ(first, (std::vector<std::string>{"Login", "ConnectMessage", "PlayerMessage", "ConnectMessage",
                                                "PlayerMessage", "ConnectMessage", "PlayerMessage", "HostMessage",
                                                "ConnectMessage"}));
    EXPECT_EQ(machines[0]->Lobby().HostSettings().players, 4);
    EXPECT_EQ(machines[3]->Lobby().gameNameBox.GetText(), u"Hank's game");
}

TEST_F(LobbyTest, ChatLinesGoThroughTheHostWithTheSendersNameAndRenamesAreAnnounced)
{
    Machine& host = Host();
    Machine& ann = Client(u"Ann");
    ASSERT_TRUE(PumpUntil([&] { return Listed(2); }));
    ann.Lobby().playerNameBox.SetText(u"Annie");
    ann.Lobby().SendPlayerMessage();
    ASSERT_TRUE(PumpUntil([&] { return host.Names().back() == u"Annie" && ann.Names().back() == u"Annie"; }));
    ann.Lobby().playerNameBox.SetText(u"Anna");
    ann.Lobby().SendPlayerMessage();
    ann.Lobby().chatEntry.SetText(u"hello");
    ann.Lobby().SendChat();
    ann.Lobby().chatEntry.SetText(u"");
    ann.Lobby().SendChat();
    // Ann hears what was said once she was in.
    const std::vector<std::u16string> lines{u"Hank joined", u"Ann joined", u"Ann is now Annie", u"Annie is now Anna",
                                            u"Anna: hello"};
    ASSERT_TRUE(PumpUntil([&] { return ann.Lobby().ChatLines().size() >= lines.size() - 1; }));
    // A little longer: nothing more may arrive (the empty line is not sent).
    for (int i = 0; i < 20; ++i)
    {
        Step();
        platform::SleepMilliseconds(1);
    }
    EXPECT_EQ(host.Lobby().ChatLines(), lines);
    EXPECT_EQ(ann.Lobby().ChatLines(), std::vector<std::u16string>(lines.begin() + 1, lines.end()));
    EXPECT_TRUE(ann.Lobby().chatEntry.GetText().empty());
    // A row in the text's colour when it can be chosen, faded to 0.6 when not.
    const kxTextListItem& row = ann.Lobby().chatList.items.back();
    EXPECT_EQ(row.selectableColour.a, 1.0f);
    EXPECT_EQ(row.otherColour.a, 0.6f);
}

TEST_F(LobbyTest, ReadyCaptionsAndAKick)
{
    Machine& host = Host();
    Machine& ann = Client(u"Ann");
    Machine& bob = Client(u"Bob");
    ASSERT_TRUE(PumpUntil([&] { return Listed(3); }));
    const auto green = [](const Machine& m) { return m.Lobby().startButton.caption.colour.g == 1.0f; };
    EXPECT_FALSE(green(ann)) << "a joining machine starts not ready, in red";
    EXPECT_EQ(ann.Lobby().startButton.caption.GetText(), u"Ready");
    EXPECT_FALSE(ann.Lobby().kickButton.IsVisible());
    ann.Lobby().PressStart();
    EXPECT_TRUE(green(ann)) << "at once, before the host knows";
    ASSERT_TRUE(PumpUntil([&] { return host.Lobby().FindPlayer(ann.Id())->ready != 0; }));
    Step();
    EXPECT_FALSE(green(host)) << "Bob is not ready";
    host.Lobby().PressStart();
    bob.Lobby().PressStart();
    ASSERT_TRUE(PumpUntil([&] { return host.Lobby().EveryoneReady(); }));
    Step();
    EXPECT_TRUE(green(host));
    EXPECT_EQ(std::count(host.recorder.received.begin(), host.recorder.received.end(), "StartLoadMessage"), 0)
        << "Start while someone was not ready did nothing";

    // The host selects Bob's row and kicks him: he leaves for the connect screen, the others drop his row. The
    // kick and the end of the connection reach Bob's machine before it looks: it says only that he was sent away,
    // and leaves nothing more for the next connect screen to say.
    kxListBox& list = host.Lobby().playerList;
    const auto row = std::find_if(list.rows.begin(), list.rows.end(), [&](const kxListRow& r) { return r.key == bob.Id(); });
    list.SetSelected(static_cast<std::int32_t>(row - list.rows.begin()));
    host.Lobby().KickSelected();
    host.Lobby().Update(0.0f);
    const int bobsSocket = nettest::SocketOnLocalPort(bob.Lobby().netClient->LocalPort());
    ASSERT_TRUE(nettest::PumpUntil([] {}, [&] {
        tcp_info info{};
        socklen_t size = sizeof info;
        return getsockopt(bobsSocket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state != TCP_ESTABLISHED;
    })) << "the host closed Bob's connection";
    bob.Lobby().Update(0.0f);
    EXPECT_NE(bob.Menu().leaving, 0);
    auto* next = new kxMPScreen();
    next->Activate();
    EXPECT_EQ(next->Status(), u"");
    next->Deactivate();
    next->Release();
    ASSERT_TRUE(PumpUntil([&] { return bob.Menu().leaving != 0 && ann.Lobby().players.size() == 2; }));
    EXPECT_EQ(host.Lobby().players.size(), 2u);
    EXPECT_EQ(ann.Lobby().playerList.FindRowByKey(bob.Id()), nullptr);
    // The host cannot kick itself.
    list.SetSelected(0);
    host.Lobby().KickSelected();
    EXPECT_EQ(host.Lobby().players.size(), 2u);
}

TEST_F(LobbyTest, ALostHostAndASilentPlayerOnTheLobbiesClocks)
{
    Machine& host = Host();
    Machine& ann = Client(u"Ann");
    Machine& bob = Client(u"Bob");
    ASSERT_TRUE(PumpUntil([&] { return Listed(3); }));
    // The line the host's silence causes counts against the host: it has written all it may (the log's clock
    // held, so nothing refills), and the line is held back.
    HeldClock clock;
    LogCapture log;
    UseUpLines(kxLogSource::Host());

    // Bob stops answering: the host drops him once it has heard nothing from his machine for ten seconds.
    bob.Menu().leaving = 1;
    for (int second = 0; second < 9; ++second)
    {
        Step(1.0f);
        ASSERT_TRUE(PumpUntil([&] { return ann.Lobby().pingSent == 0; })) << "Ann's keep-alive is answered";
    }
    EXPECT_EQ(host.Lobby().players.size(), 3u) << "nine seconds: still listed";
    Step(1.5f);
    ASSERT_TRUE(PumpUntil([&] { return ann.Lobby().players.size() == 2; }));
    EXPECT_EQ(host.Lobby().FindPlayer(bob.Id()), nullptr);
    EXPECT_EQ(ann.Menu().leaving, 0);
    // Bob's machine runs again, with no time passing: it reads the host's word and says so.
    bob.Menu().leaving = 0;
    ASSERT_TRUE(PumpUntil([&] { return bob.Menu().leaving != 0; })) << "Bob never learnt he was dropped";
    EXPECT_EQ(ConnectScreenStatus(), kDroppedByHostNotice);

    // The host goes silent: Ann gives up on it once it has sent nothing for ten seconds, not five seconds after
    // her keep-alive went unanswered.
    host.Menu().leaving = 1;
    for (int i = 0; i < 50; ++i)
    {
        ann.Lobby().Update(0.0f);
        platform::SleepMilliseconds(1);
    }
    for (int second = 0; second < 10; ++second)
    {
        ann.Lobby().Update(1.0f);
    }
    EXPECT_EQ(ann.Lobby().pingSent, 1);
    EXPECT_EQ(ann.Menu().leaving, 0) << "at ten seconds exactly it still waits";
    ann.Lobby().Update(0.5f);
    EXPECT_EQ(ann.Menu().leaving, 1);
    EXPECT_FALSE(log.Has(u"does not answer")) << "counted against the host";
}

// A host that closes its lobby (Back) lets its players go: nobody was sent away, so each reads that the host left.
TEST_F(LobbyTest, AHostThatClosesItsLobbyLeavesItsPlayersToldItLeft)
{
    Machine& host = Host();
    Machine& ann = Client(u"Ann");
    ASSERT_TRUE(PumpUntil([&] { return Listed(2); }));
    host.Menu().Back();
    // The lobby goes with its menu.
    host.state.reset();
    ASSERT_TRUE(PumpUntil([&] { return ann.Menu().leaving != 0; }));
    EXPECT_EQ(ConnectScreenStatus(), kHostLeftNotice);
}

// A player's machine that cannot keep up, or that stopped with its connection full, is dropped by the host
// with the word that it was dropped; the lobby hears of the drop as of any player gone, and the machine, once it
// reads again, still reads that word before the end of the stream, not only the end.
TEST_F(LobbyTest, APlayerDroppedWhileItsConnectionIsFullStillReadsWhy)
{
    Machine& host = Host();
    ASSERT_TRUE(PumpUntil([&] { return Listed(1); }));
    kxNetServer& server = *host.Lobby().netServer;
    for (const nettest::DropFor why : {nettest::DropFor::Backlog, nettest::DropFor::Silence})
    {
        SCOPED_TRACE(why == nettest::DropFor::Backlog ? "cannot keep up" : "silent");
        nettest::StoppedReader reader(port);
        std::int32_t id = 0;
        ASSERT_TRUE(PumpUntil([&] {
            id = nettest::ActivePeerFrom(server, reader.LocalPort());
            return id != 0 && host.Lobby().FindPlayer(id) != nullptr;
        }));
        ASSERT_TRUE(nettest::DriveToDrop(server, id, why, [&](float dt) { host.Lobby().Update(dt); }));
        EXPECT_EQ(host.Lobby().FindPlayer(id), nullptr) << "still listed";
        EXPECT_TRUE(reader.ReadToTheEndToldDropped([&] { host.Lobby().Update(0.0f); }))
            << "the machine read no word that the host dropped it";
    }
}

// A joining machine's lobby opens while its connection still waits for the host to take it (a host busy with a
// crowd of connections): it waits for the host's login, not for an answer to a keep-alive, and keeps the host
// once in. A host that never takes the connection is given up on at the limit; one that closes it, before or
// after it admitted the joiner, at once.
TEST_F(LobbyTest, AJoinerWaitsForTheHostToAdmitItWithinALimit)
{
    Machine& host = Host();
    ASSERT_TRUE(PumpUntil([&] { return Listed(1); }));
    Machine& ann = Client(u"Ann");
    for (int second = 0; second < 15; ++second)
    {
        ann.Lobby().Update(1.0f);
    }
    EXPECT_EQ(ann.Menu().leaving, 0) << "Ann gave up on a host that had not taken her connection yet";
    ASSERT_TRUE(PumpUntil([&] { return Listed(2); }));
    for (int second = 0; second < 30; ++second)
    {
        Step(1.0f);
        ASSERT_TRUE(PumpUntil([&] { return ann.Lobby().pingSent == 0; })) << "Ann's keep-alive is answered";
    }
    EXPECT_EQ(ann.Menu().leaving, 0);

    Machine& bob = Client(u"Bob");
    for (float waited = 0.0f; waited < kxNewCarMPSection::kAdmissionGiveUp; waited += 1.0f)
    {
        bob.Lobby().Update(1.0f);
    }
    EXPECT_EQ(bob.Menu().leaving, 0) << "at the limit exactly it still waits";
    bob.Lobby().Update(0.5f);
    EXPECT_EQ(bob.Menu().leaving, 1);

    // A host that takes the connection and closes it.
    const platform::net::Socket closing = platform::net::OpenSocket(platform::net::SocketKind::Stream);
    ASSERT_EQ(platform::net::Bind(closing, nettest::kLoopback, 0), 0);
    ASSERT_EQ(platform::net::Listen(closing, 1), 0);
    port = platform::net::LocalPort(closing);
    Machine& cid = Client(u"Cid");
    platform::net::Socket taken = platform::net::kInvalidSocket;
    for (int i = 0; i < 5000 && taken == platform::net::kInvalidSocket; ++i)
    {
        taken = platform::net::Accept(closing);
        platform::SleepMilliseconds(1);
    }
    ASSERT_NE(taken, platform::net::kInvalidSocket);
    platform::net::CloseSocket(taken);
    EXPECT_TRUE(PumpUntil([&] { return cid.Menu().leaving != 0; }))
        << "the host closed the connection before it admitted Cid; no time passes";
    platform::net::CloseSocket(closing);

    host.Lobby().netServer->DropPeer(ann.Id());
    EXPECT_TRUE(PumpUntil([&] { return ann.Menu().leaving != 0; }))
        << "the host closed the connection after it admitted Ann; no time passes";
}

// Bytes that arrived while a lobby spent one long frame elsewhere (a slow machine drawing a car for the first
// time) are read before that frame counts against their sender: the host keeps the player whose keep-alive came
// in a frame longer than the silence limit, and the player keeps the host whose answer came in the same way. A
// keep-alive that falls due during such a frame goes out then.
TEST_F(LobbyTest, AKeepAliveThatArrivedDuringALongFrameCounts)
{
    Machine& host = Host();
    Machine& ann = Client(u"Ann");
    ASSERT_TRUE(PumpUntil([&] { return Listed(2); }));
    // Five seconds since Ann's last keep-alive; her next goes out and the host's next frame takes 10.5 s.
    ann.Lobby().pingCountdown = -0.1f;
    ann.Lobby().Update(0.0f);
    ASSERT_EQ(ann.Lobby().pingSent, 1);
    const kxNetPeer* annAtHost = host.Lobby().netServer->FindPeer(ann.Id());
    ASSERT_NE(annAtHost, nullptr);
    ASSERT_TRUE(nettest::BytesWait(annAtHost->socket));
    host.Lobby().Update(kxNewCarMPSection::kSilenceLimit + 0.5f);
    EXPECT_NE(host.Lobby().FindPlayer(ann.Id()), nullptr) << "Ann's keep-alive came in during the frame";

    // The answer reaches Ann, whose next frame takes 10.5 s.
    ASSERT_TRUE(nettest::BytesWait(nettest::SocketOnLocalPort(ann.Lobby().netClient->LocalPort())));
    ann.Lobby().Update(kxNewCarMPSection::kSilenceLimit + 0.5f);
    EXPECT_EQ(ann.Menu().leaving, 0) << "the host's answer came in during the frame";
    EXPECT_EQ(ann.Lobby().pingSent, 0);

    // Ann's own frame of 6 s, in which her keep-alive falls due: it goes out then, and the host answers it.
    ann.Lobby().pingCountdown = 0.1f;
    ann.Lobby().Update(6.0f);
    ASSERT_EQ(ann.Lobby().pingSent, 1);
    ASSERT_EQ(ann.Menu().leaving, 0);
    ASSERT_TRUE(PumpUntil([&] { return ann.Lobby().pingSent == 0; })) << "the host answers it";
    EXPECT_EQ(ann.Menu().leaving, 0);

    // Ann goes quiet for good. The lines her silence causes count against her machine, which has written all it
    // may (the log's clock held, so nothing refills): the host drops her and the lines are held back.
    HeldClock clock;
    LogCapture log;
    UseUpLines(kxLogSource::AdmittedPeer(ann.Id(), annAtHost->ip));
    host.Lobby().Update(kxNewCarMPSection::kSilenceLimit + 0.5f);
    EXPECT_EQ(host.Lobby().FindPlayer(ann.Id()), nullptr);
    EXPECT_FALSE(log.Has(u"silent")) << "counted against Ann's machine";
    EXPECT_FALSE(log.Has(u"left")) << "counted against Ann's machine";
}

// A stall of either machine under the silence limit loses nobody. A player's lobby keep-alive goes out only five
// seconds after the host's last answer, but every byte of the other machine, the transport's keep-alives every
// two seconds too, tells that it is there. Here one machine stops for 7 s (frames of the other's clock) half a
// second before the player's keep-alive falls due, then runs one long frame: the last bytes the other had from
// it were 7.5 s old at most.
class LobbyStallTest : public LobbyTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(LobbyStallTest, AStallOfEitherMachineUnderTheSilenceLimitLosesNobody)
{
    const bool hostStalls = GetParam();
    Machine& host = Host();
    Machine& ann = Client(u"Ann");
    ASSERT_TRUE(PumpUntil([&] { return Listed(2); }));
    Step(0.5f);
    ASSERT_TRUE(PumpUntil([&] { return ann.Lobby().pingCountdown == kxNewCarMPSection::kPingInterval; }))
        << "Ann's keep-alive is answered";
    for (int i = 0; i < 9; ++i)
    {
        Step(0.5f);
    }
    Machine& stalled = hostStalls ? host : ann;
    Machine& running = hostStalls ? ann : host;
    for (int i = 0; i < 14; ++i)
    {
        running.Lobby().Update(0.5f);
    }
    stalled.Lobby().Update(7.0f);
    const std::int32_t annId = ann.Id();
    ASSERT_TRUE(PumpUntil([&] {
        return ann.Lobby().pingSent == 0 || ann.Menu().leaving != 0 || host.Lobby().FindPlayer(annId) == nullptr;
    }));
    EXPECT_EQ(ann.Menu().leaving, 0) << "Ann gave up on the host";
    EXPECT_NE(host.Lobby().FindPlayer(annId), nullptr) << "the host dropped Ann";
}

INSTANTIATE_TEST_SUITE_P(Lobby, LobbyStallTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TheHostStalls" : "ThePlayerStalls"; });

// A player's machine that sends chat lines and renames as fast as it can, for two seconds of the lobbies'
// time: the host passes on what a person could type, holds back the rest and drops nobody; the host's own
// player and an honest player stay, and the flooder's last name still arrives once the flood is over.
TEST_F(LobbyTest, AFloodOfChatAndRenamesIsHeldToAPersonsPaceAndDropsNobody)
{
    Machine& host = Host();
    Machine& ann = Client(u"Ann");
    Machine& rogue = Client(u"Rex");
    ASSERT_TRUE(PumpUntil([&] { return Listed(3); }));
    const std::int32_t rogueId = rogue.Id();
    kxClientNode& rogueNode = *rogue.Lobby().clientNode;
    rogue.Menu().leaving = 1; // its lobby no longer runs: the test speaks for it
    const std::size_t annLines = ann.Lobby().ChatLines().size();
    constexpr float kFrame = 1.0f / 60.0f;
    std::uint8_t choices[kPlayerMessageSize];
    const std::vector<std::uint8_t> chat(2 * kMaxChatCharacters, 'x');
    for (int frame = 0; frame < 120; ++frame)
    {
        for (int i = 0; i < 100; ++i)
        {
            WritePlayerMessage(kxPlayerRecord{rogueId, FormatWide("Rex%d", frame * 100 + i), CarTypes[0]->id, 0, 0},
                               choices);
            rogueNode.Send(kServerTarget, static_cast<std::int32_t>(kxPlayerMessage.Id()), choices, kPlayerMessageSize);
            rogueNode.Send(kServerTarget, static_cast<std::int32_t>(kxChatMessage.Id()), chat.data(),
                           static_cast<std::int32_t>(chat.size()));
        }
        rogue.Lobby().netClient->Update(kFrame, true);
        Step(kFrame);
        platform::SleepMilliseconds(1);
    }
    for (int frame = 0; frame < 60; ++frame)
    {
        rogue.Lobby().netClient->Update(kFrame, true);
        Step(kFrame);
        platform::SleepMilliseconds(1);
    }
    WritePlayerMessage(kxPlayerRecord{rogueId, u"Rex at last", CarTypes[0]->id, 0, 0}, choices);
    rogueNode.Send(kServerTarget, static_cast<std::int32_t>(kxPlayerMessage.Id()), choices, kPlayerMessageSize);
    ASSERT_TRUE(PumpUntil([&] {
        rogue.Lobby().netClient->Update(0.0f, true);
        const kxLobbyPlayer* seen = ann.Lobby().FindPlayer(rogueId);
        return seen != nullptr && seen->name == u"Rex at last";
    })) << "a rename at a person's pace comes through";
    EXPECT_EQ(host.Lobby().players.size(), 3u);
    EXPECT_EQ(ann.Lobby().players.size(), 3u);
    EXPECT_EQ(ann.Menu().leaving, 0);
    EXPECT_TRUE(ann.Lobby().netClient->IsConnected());
    EXPECT_NE(host.Lobby().FindPlayer(host.Lobby().ownId), nullptr);
    EXPECT_GT(host.Lobby().refusedRelays, 10000);
    // Chat lines and announced renames: the burst and two a second for three seconds, and nothing more.
    const std::size_t heard = ann.Lobby().ChatLines().size() - annLines;
    EXPECT_LE(heard, static_cast<std::size_t>(kxNewCarMPSection::kChatBurst + 3 * kxNewCarMPSection::kChatLinesPerSecond + 1));
    EXPECT_GT(heard, 0u);
}

// A lobby of four takes no fifth player: the fifth machine is told why and finds it on the connect screen.
TEST_F(LobbyTest, TheLobbyTakesNoMoreThanItsPlayerLimit)
{
    Machine& host = Host();
    const char16_t* names[] = {u"Ann", u"Bob", u"Cid"};
    for (const char16_t* name : names)
    {
        Client(name);
    }
    ASSERT_TRUE(PumpUntil([&] { return Listed(static_cast<std::size_t>(kMaxLobbyPlayers)); }));
    Machine& late = Client(u"Dan");
    ASSERT_TRUE(PumpUntil([&] { return late.Menu().leaving != 0; }));
    EXPECT_EQ(host.Lobby().refusedSeats, 1);
    EXPECT_EQ(host.Lobby().players.size(), static_cast<std::size_t>(kMaxLobbyPlayers));
    EXPECT_EQ(host.Lobby().HostSettings().players, kMaxLobbyPlayers);
    auto* screen = dynamic_cast<kxMPScreen*>(gEngine->current);
    ASSERT_NE(screen, nullptr) << "back on the connect screen";
    EXPECT_EQ(screen->Status(), u"The game is full.");
    for (int i = 0; i < 20; ++i)
    {
        Step();
        platform::SleepMilliseconds(1);
    }
    for (std::size_t i = 0; i + 1 < machines.size(); ++i)
    {
        EXPECT_EQ(machines[i]->Lobby().players.size(), static_cast<std::size_t>(kMaxLobbyPlayers));
    }
}

// A full lobby: the turned-away connections of a storm are closed once told and hold no place, so an honest
// latecomer behind them too is told the game is full, rather than finding its connection reset.
TEST_F(LobbyTest, AStormOfGreetingsStillLeavesALatecomerTheGameFullNotice)
{
    Machine& host = Host();
    for (const char16_t* name : {u"Ann", u"Bob", u"Cid"})
    {
        Client(name);
    }
    ASSERT_TRUE(PumpUntil([&] { return Listed(static_cast<std::size_t>(kMaxLobbyPlayers)); }));
    EXPECT_EQ(StormThenLatecomer(host), u"The game is full.");
}

// A crowd of machines from one address or a few (four connections each) greets with valid logins, never gets
// ready and connects again as soon as it is let go: it takes the free seats. The host kicks each crowd player
// it finds seated; a kicked machine's address is refused from then on, and told so, so that after a kick or
// three no crowd player is seated, an honest player joins, and everyone in the lobby is ready.
TEST_F(LobbyTest, AKickedMachinesAddressIsRefusedSoACrowdCannotKeepTheHostFromStarting)
{
    // The log's clock held: an address's refusals write its burst of lines and no more.
    HeldClock clock;
    for (const std::uint32_t addresses : {1u, 3u})
    {
        SCOPED_TRACE(std::to_string(addresses) + " addresses");
        LogCapture log;
        machines.clear();
        Machine& host = Host();
        kxNewCarMPSection& lobby = host.Lobby();
        ASSERT_TRUE(PumpUntil([&] { return Listed(1); }));
        std::vector<std::unique_ptr<CrowdMachine>> crowd;
        for (std::uint32_t i = 0; i < 4 * addresses; ++i)
        {
            crowd.push_back(std::make_unique<CrowdMachine>(htonl(0x7F000002u + i % addresses)));
        }
        const auto withCrowd = [&] {
            for (const auto& machine : crowd)
            {
                machine->Run(port);
            }
        };
        // The row of a seated player whose connection comes from the crowd's addresses.
        const auto crowdSeated = [&]() -> const kxListRow* {
            for (const kxListRow& row : lobby.playerList.rows)
            {
                const kxNetPeer* peer = lobby.netServer->FindPeer(row.key);
                if (peer != nullptr && peer->ip != nettest::kLoopback)
                {
                    return &row;
                }
            }
            return nullptr;
        };
        ASSERT_TRUE(PumpUntil([&] {
            withCrowd();
            return lobby.players.size() == static_cast<std::size_t>(kMaxLobbyPlayers) && crowdSeated() != nullptr;
        })) << "the crowd took the free seats";
        int kicks = 0;
        for (int round = 0; round < 200 && kicks < 20; ++round)
        {
            if (const kxListRow* row = crowdSeated())
            {
                lobby.playerList.SetSelected(
                    static_cast<std::int32_t>(row - lobby.playerList.rows.data()));
                lobby.KickSelected();
                ++kicks;
            }
            for (int i = 0; i < 5; ++i)
            {
                withCrowd();
                Step();
                platform::SleepMilliseconds(1);
            }
        }
        EXPECT_EQ(crowdSeated(), nullptr) << kicks << " kicks";
        EXPECT_LE(kicks, 3 * static_cast<int>(addresses));
        Machine& ann = Client(u"Ann");
        ASSERT_TRUE(PumpUntil([&] {
            withCrowd();
            return ann.Menu().leaving != 0 || (ann.Id() > 0 && lobby.FindPlayer(ann.Id()) != nullptr);
        }));
        ASSERT_EQ(ann.Menu().leaving, 0) << "Ann was turned away";
        ann.Lobby().PressStart();
        EXPECT_TRUE(PumpUntil([&] {
            withCrowd();
            return lobby.EveryoneReady() && lobby.players.size() == 2;
        }));
        int toldKicked = 0;
        for (const auto& machine : crowd)
        {
            toldKicked += machine->sentAway;
        }
        EXPECT_GT(toldKicked, kicks) << "the crowd's connections after the kicks were told they were sent away";
        const auto refusalLines = std::count_if(log.Lines().begin(), log.Lines().end(), [](const std::u16string& line) {
            return line.find(u"the host sent away") != std::u16string::npos;
        });
        EXPECT_LE(refusalLines, static_cast<long>(kxLogManager::kSourceBurst) * addresses)
            << toldKicked << " refusals";
    }
}

// The small lobby messages as they cross the network, each against bytes written out by hand: the login
// (the peer's id), a chat line (UTF-16 without terminator, the host's relay with the sender's name), the
// keep-alive and its echo (one byte 0), a leaving player's notice (its id) and a kick (one byte 0). The
// receiving lobbies read the same bytes: the client takes its id, the line shows, the player goes.
TEST_F(LobbyTest, TheSmallMessagesLaidOutByHand)
{
    Machine& host = Host();
    Machine& ann = Client(u"Ann");
    Machine& bob = Client(u"Bob");
    ASSERT_TRUE(PumpUntil([&] { return Listed(3); }));
    // What reaches the host's lobby from its peers, recorded on the way.
    Recorder fromPeers;
    fromPeers.next = &host.Lobby();
    host.Lobby().serverNode->defaultHandler = &fromPeers;
    const auto payloadsOf = [](const Recorder& r, const std::string& name) {
        std::vector<std::vector<std::uint8_t>> found;
        for (std::size_t i = 0; i < r.received.size(); ++i)
        {
            if (r.received[i] == name)
            {
                found.push_back(r.payloads[i]);
            }
        }
        return found;
    };
    using Bytes = std::vector<std::vector<std::uint8_t>>;

    EXPECT_EQ(payloadsOf(ann.recorder, "Login"), Bytes{LayoutBytes().I32(ann.Id()).bytes});
    EXPECT_EQ(payloadsOf(host.recorder, "Login"), Bytes{LayoutBytes().I32(host.Id()).bytes});

    ann.Lobby().chatEntry.SetText(u"h\u00e9");
    ann.Lobby().SendChat();
    ASSERT_TRUE(PumpUntil([&] { return payloadsOf(bob.recorder, "ChatMessage").size() >= 3; }));
    EXPECT_EQ(payloadsOf(fromPeers, "ChatMessage"), Bytes{LayoutBytes().Utf16(u"h\u00e9").bytes});
    EXPECT_EQ(payloadsOf(bob.recorder, "ChatMessage").back(), LayoutBytes().Utf16(u"Ann: h\u00e9").bytes);
    EXPECT_EQ(bob.Lobby().ChatLines().back(), u"Ann: h\u00e9");

    // Every client pings once time passes; the host answers each with the same byte.
    Step(0.01f);
    ASSERT_TRUE(PumpUntil([&] { return !payloadsOf(ann.recorder, "LobbyPingMessage").empty(); }));
    EXPECT_EQ(payloadsOf(fromPeers, "LobbyPingMessage").front(), LayoutBytes().U8(0).bytes);
    EXPECT_EQ(payloadsOf(ann.recorder, "LobbyPingMessage").front(), LayoutBytes().U8(0).bytes);

    const std::int32_t annId = ann.Id();
    ann.Lobby().Leave();
    ASSERT_TRUE(PumpUntil([&] { return bob.Lobby().players.size() == 2; }));
    EXPECT_EQ(payloadsOf(fromPeers, "DisconnectMessage"), Bytes{LayoutBytes().I32(annId).bytes});
    EXPECT_EQ(payloadsOf(bob.recorder, "DisconnectMessage"), Bytes{LayoutBytes().I32(annId).bytes});
    EXPECT_EQ(bob.Lobby().FindPlayer(annId), nullptr);

    kxListBox& list = host.Lobby().playerList;
    list.SetSelected(static_cast<std::int32_t>(list.rows.size()) - 1);
    ASSERT_EQ(list.rows.back().key, bob.Id());
    host.Lobby().KickSelected();
    ASSERT_TRUE(PumpUntil([&] { return bob.Menu().leaving != 0; }));
    EXPECT_EQ(payloadsOf(bob.recorder, "KickedMessage"), Bytes{LayoutBytes().U8(0).bytes});
    host.Lobby().serverNode->defaultHandler = &host.Lobby();
}

TEST_F(LobbyTest, ALeavingClientIsRemovedEverywhere)
{
    Machine& host = Host();
    Machine& ann = Client(u"Ann");
    Machine& bob = Client(u"Bob");
    ASSERT_TRUE(PumpUntil([&] { return Listed(3); }));
    ann.Lobby().Leave();
    ASSERT_TRUE(PumpUntil([&] { return host.Lobby().players.size() == 2 && bob.Lobby().players.size() == 2; }));
    EXPECT_EQ(bob.Lobby().FindPlayer(ann.Id()), nullptr);
}

// Every machine keeps what each player's machine tells of its car (class, colours, place in the car table):
// of the players it finds in the lobby through the host, and of the choices made after it joined.
TEST_F(LobbyTest, EveryMachineKeepsTheCarEachPlayerToldOf)
{
    Machine& host = Host();
    ASSERT_TRUE(PumpUntil([&] { return Listed(1); }));
    host.Lobby().SelectCarByName(u"C", 2);
    Machine& ann = Client(u"Ann");
    ASSERT_TRUE(PumpUntil([&] { return Listed(2); }));
    ann.Lobby().SelectCarByName(u"B", 0);
    // Bob keeps the first car, A; he joins after both chose.
    Machine& bob = Client(u"Bob");
    struct Told
    {
        std::int32_t id;
        const char16_t* car;
        std::uint8_t carClass;
        std::uint8_t colours;
        std::uint8_t place;
    };
    const auto told = [&] {
        return std::vector<Told>{{host.Id(), u"C", 2, 3, 2}, {ann.Id(), u"B", 1, 1, 1}, {bob.Id(), u"A", 1, 2, 0}};
    };
    ASSERT_TRUE(PumpUntil([&] {
        return Listed(3) && std::all_of(machines.begin(), machines.end(), [&](const auto& m) {
                   const std::vector<Told> cars = told();
                   return std::all_of(cars.begin(), cars.end(), [&](const Told& t) {
                       const kxLobbyPlayer* p = m->Lobby().FindPlayer(t.id);
                       return p != nullptr && p->car == static_cast<std::int32_t>(HashNameNoCase(t.car));
                   });
               });
    })) << "every machine lists every player's car";
    for (const auto& m : machines)
    {
        for (const Told& t : told())
        {
            SCOPED_TRACE(::testing::Message() << "machine " << m->Id() << ", player " << t.id);
            const kxLobbyPlayer& p = *m->Lobby().FindPlayer(t.id);
            EXPECT_EQ(p.carClass, t.carClass);
            EXPECT_EQ(p.carColours, t.colours);
            EXPECT_EQ(p.carPlace, t.place);
        }
    }
}

// Lobby mode on opening, car mode after "<", and back; a joining machine never shows the kick button. The
// statistics and the colour row are drawn only in car mode; the preview grows again around its place.
TEST_F(LobbyTest, TheModeButtonSwitchesBetweenThePlayersAndTheCar)
{
    kxIdNameMap& texts = *gEngine->language.texts;
    const std::pair<std::int32_t, const char16_t*> formats[] = {
        {50050, u"Career"},    {50051, u"Money %d"},  {50052, u"Mission %d"}, {50053, u"Won %d"},
        {50054, u"Lost %d"},   {50060, u"Time %.1f"}, {50061, u"Top %.0f"},   {50062, u"Time %.1f"},
        {50063, u"Fuel %.0f"}, {50064, u"Worn %.2f"}};
    for (const auto& [id, format] : formats)
    {
        texts[id] = format;
    }
    GameConfig.missionCounter = 2;
    GameConfig.missionResults = {kxMissionResult{u"One", 1}, kxMissionResult{u"Two", 0}};
    SetCarTypes({{u"A", 1, 2}});
    CarTypes[0]->time0To100 = 3.5f;
    CarTypes[0]->time0To160 = 8.5f;
    CarTypes[0]->topSpeed = 250.0f;
    struct HudFace
    {
        HudFace() { GameFonts[12] = gEngine->font.get(); }
        ~HudFace() { GameFonts[12] = nullptr; }
    } face;
    Machine& host = Host();
    Machine& ann = Client(u"Ann");
    ASSERT_TRUE(PumpUntil([&] { return Listed(2); }));
    for (const Machine* m : {&host, &ann})
    {
        kxNewCarMPSection& lobby = m->Lobby();
        const bool joined = m == &ann;
        const auto shown = [](const kxWidget& w) { return w.IsVisible() && w.IsEnabled(); };
        const auto hidden = [](const kxWidget& w) { return !w.IsVisible() && !w.IsEnabled(); };
        lobby.Activate();
        EXPECT_EQ(lobby.previewShown.x, 0.0f);
        lobby.Update(0.05f);
        EXPECT_GT(lobby.previewShown.x, 0.0f);
        EXPECT_LT(lobby.previewShown.x, 420.0f);
        EXPECT_FLOAT_EQ((lobby.previewRect.left + lobby.previewRect.right) * 0.5f, 530.0f);
        EXPECT_FLOAT_EQ((lobby.previewRect.top + lobby.previewRect.bottom) * 0.5f, 300.0f);
        for (int toggle = 0; toggle < 3; ++toggle)
        {
            const bool car = toggle % 2 == 1;
            SCOPED_TRACE(::testing::Message() << (joined ? "joined" : "host") << ", car mode " << car);
            EXPECT_EQ(lobby.carMode, car ? 1 : 0);
            for (const kxWidget* w : {static_cast<const kxWidget*>(&lobby.carPanel),
                                      static_cast<const kxWidget*>(&lobby.nextCarButton),
                                      static_cast<const kxWidget*>(&lobby.playerNameLabel),
                                      static_cast<const kxWidget*>(&lobby.playerNameBox)})
            {
                EXPECT_TRUE(car ? shown(*w) : hidden(*w));
            }
            for (const kxWidget* w : {static_cast<const kxWidget*>(&lobby.playerPanel),
                                      static_cast<const kxWidget*>(&lobby.playerList),
                                      static_cast<const kxWidget*>(&lobby.chatEntry),
                                      static_cast<const kxWidget*>(&lobby.chatPrompt),
                                      static_cast<const kxWidget*>(&lobby.chatList)})
            {
                EXPECT_TRUE(car ? hidden(*w) : shown(*w));
            }
            EXPECT_TRUE(car || joined ? hidden(lobby.kickButton) : shown(lobby.kickButton));
            EXPECT_FALSE(lobby.gameNameBox.IsEnabled()) << "shown, never edited";

            drawn->records.clear();
            auto context = Context();
            lobby.Draw(context);
            // The career's figures, then the car's values, at the lobby panel's (300, 0).
            const std::pair<const char16_t*, Vec2> figures[] = {
                {u"Career", {460.0f, 80.0f}},   {u"Mission 3", {310.0f, 130.0f}},
                {u"Money 0", {310.0f, 145.0f}}, {u"Won 1", {580.0f, 130.0f}},
                {u"Lost 1", {580.0f, 145.0f}},  {u"Time 3.5", {210.0f, 405.0f}},
                {u"Top 250", {210.0f, 420.0f}}, {u"Time 8.5", {210.0f, 435.0f}},
                {u"Fuel 60", {210.0f, 450.0f}}, {u"Worn 0.00", {210.0f, 465.0f}}};
            for (const auto& [text, at] : figures)
            {
                const OverlayRecord* record = drawn->Text(text);
                ASSERT_EQ(record != nullptr, car)
                    << std::string(text, text + std::char_traits<char16_t>::length(text));
                if (record != nullptr)
                {
                    EXPECT_EQ(record->rect.left, at.x);
                    EXPECT_EQ(record->rect.top, at.y);
                }
            }
            if (car)
            {
                // Car A has two colours: its row of 40 px ends 15 px left of the preview's right edge.
                const kxWidgetRect& row = lobby.CurrentColourRow()->panel.placement;
                EXPECT_FLOAT_EQ(row.GetAbsolutePosition().x, 300.0f + 440.0f - 15.0f - 40.0f);
                EXPECT_FLOAT_EQ(row.GetAbsolutePosition().y, 215.0f);
            }
            lobby.ToggleCarMode();
        }
    }
}

// What a peer may not do: it speaks as a raw connection to the host, sending what only the host may say,
// records that claim another player, sizes that do not fit.
// A joining machine shows the host's game name, money and groups; the host's career counter stays the host's.
TEST_F(LobbyTest, AClientTakesTheHostsSettingsButNotItsMissionCounter)
{
    const std::unique_ptr<kxSelectMenuState> state = MakeMenu(false, u"Ann");
    kxNewCarMPSection& lobby = *state->menu->lobby;
    GameConfig.missionCounter = 2;
    kxHostSettings settings;
    settings.gameName = "Night";
    settings.money = 1250;
    settings.highestGroup = 1;
    settings.missionCounter = 9;
    settings.players = 2;
    std::uint8_t bytes[kHostMessageSize];
    WriteHostMessage(settings, bytes);
    lobby.OnHostMessage(bytes, kHostMessageSize, 0);
    EXPECT_EQ(lobby.gameNameBox.GetText(), u"Night");
    EXPECT_EQ(state->menu->money, 1250);
    EXPECT_EQ(GameConfig.missionCounter, 2);
}

TEST_F(LobbyTest, APeerSpeaksOnlyForItselfAndOnlyWhatPeersMaySay)
{
    Machine& host = Host();
    Machine& ann = Client(u"Ann");
    ASSERT_TRUE(PumpUntil([&] { return Listed(2); }));
    kxClientNode rogueNode;
    kxNetClient rogue;
    rogueNode.AttachClient(&rogue);
    ASSERT_TRUE(rogue.Connect(u"127.0.0.1", port));
    // Its first update greets the host, which then seats it.
    ASSERT_TRUE(PumpUntil([&] {
        rogue.Update(0.0f, true);
        return host.Lobby().players.size() == 3 && ann.Lobby().players.size() == 3;
    }));
    const std::int32_t rogueId = host.Lobby().players.back().id;
    const auto send = [&](const kxTypeName& message, const void* bytes, std::int32_t size) {
        rogueNode.Send(kServerTarget, static_cast<std::int32_t>(message.Id()), bytes, size);
    };
    LogCapture log;
    const std::int64_t refusedBefore = RefusedPeerMessages();

    // Only the host's own client node may log in, start, kick or set the game.
    const std::int32_t fakeId = 99;
    send(kxLogin, &fakeId, 4);
    std::uint8_t start[8] = {};
    send(kxStartLoadMessage, start, 8);
    const std::uint8_t zero = 0;
    send(kxKickedMessage, &zero, 1);
    kxHostSettings settings;
    settings.gameName = "Stolen";
    std::uint8_t hostBytes[kHostMessageSize];
    WriteHostMessage(settings, hostBytes);
    send(kxHostMessage, hostBytes, kHostMessageSize);

    // Its choices claim Ann's id, its name has no terminator and its colour is beyond its car's list.
    kxPlayerRecord record{ann.Id(), std::u16string(70, u'x'), CarTypes[0]->id, 7, 1};
    std::uint8_t bytes[kPlayerMessageSize];
    WritePlayerMessage(record, bytes);
    for (int i = 0; i < 64; ++i)
    {
        StoreLE16(bytes + 4 + 2 * i, u'x');
    }
    send(kxPlayerMessage, bytes, kPlayerMessageSize);
    send(kxPlayerMessage, bytes, kPlayerMessageSize - 1);
    // Its leaving names Ann.
    const std::int32_t annId = ann.Id();
    std::uint8_t leave[4];
    StoreLE32(leave, annId);

    ASSERT_TRUE(PumpUntil([&] { return !ann.Lobby().FindPlayer(rogueId)->name.empty(); }));
    for (const Machine* m : {&host, &ann})
    {
        const kxLobbyPlayer& claimed = *m->Lobby().FindPlayer(rogueId);
        EXPECT_EQ(claimed.name, std::u16string(63, u'x')) << "read within the field, stored under the sender";
        EXPECT_EQ(claimed.colour, 0) << "car A has two colours";
        EXPECT_EQ(m->Lobby().FindPlayer(annId)->name, u"Ann");
    }
    EXPECT_EQ(host.Lobby().ownId, host.Id());
    EXPECT_EQ(host.Menu().leaving, 0);
    EXPECT_NE(host.Lobby().gameNameBox.GetText(), u"Stolen");
    EXPECT_EQ(std::count(host.recorder.received.begin(), host.recorder.received.end(), "StartLoadMessage"), 0);
    // Login, start, kick, settings and a short player message: refused, and told in one line a second.
    EXPECT_GE(RefusedPeerMessages() - refusedBefore, 5);
    EXPECT_TRUE(log.Has(u"from peer")) << "the first refusal is logged";

    send(kxDisconnectMessage, leave, 4);
    ASSERT_TRUE(PumpUntil([&] { return host.Lobby().players.size() == 2 && ann.Lobby().players.size() == 2; }));
    EXPECT_NE(host.Lobby().FindPlayer(annId), nullptr) << "the rogue left, not Ann";
    EXPECT_EQ(host.Lobby().FindPlayer(rogueId), nullptr);
    rogue.Disconnect();
}

} // namespace

namespace
{

class MatchPlanTest : public LobbyTest
{
protected:
    static kxLobbyPlayer Player(std::int32_t id, const std::u16string& name, const std::u16string& car,
                                std::int32_t colour)
    {
        kxLobbyPlayer player;
        player.id = id;
        player.name = name;
        player.car = static_cast<std::int32_t>(HashNameNoCase(car));
        player.colour = colour;
        // As the player's machine, with the car table of the moment, tells it.
        const std::int32_t index = FindCarTypeByHash(player.car, false);
        if (index >= 0)
        {
            const kxCarType& type = *CarTypes[static_cast<std::size_t>(index)];
            player.carClass = static_cast<std::uint8_t>(type.carClass);
            player.carColours = static_cast<std::uint8_t>(type.skins.size());
            player.carPlace = static_cast<std::uint8_t>(index);
        }
        return player;
    }
    static std::vector<kxMissionRecord> Records()
    {
        std::vector<kxMissionRecord> records(3);
        records[0].scriptFiles = {u"Scripts\\MP\\One.kxScript"};
        records[1].scriptFiles = {u"Scripts\\MP\\Two.kxScript", u"Scripts\\MP\\TwoB.kxScript"};
        records[2].scriptFiles = {u"Scripts\\MP\\Three.kxScript"};
        records[2].secondFlag = 1;
        return records;
    }
    // Who drives what, as a line per racer: slot, name, car, colour, AI.
    static std::vector<std::string> Racers(const kxMatchPlan& plan)
    {
        std::vector<std::string> lines;
        for (const kxMatchRacer& r : plan.racers)
        {
            const std::u16string line = r.slot + u"|" + r.playerName + u"|" + r.carType + FormatWide("|%d|%d", r.colour, r.ai);
            lines.emplace_back(line.begin(), line.end());
        }
        return lines;
    }
    // The racers as the rules draw them on a machine that has every player's car, written apart from
    // PlanMatch: the mission record and file; a car type for each player whose car no type has; then each
    // computer driver's pair out of every colour of every car type of a class some player's car has, in
    // table order (the class of a car no type has is its drawn stand-in's).
    static std::vector<std::string> AsTheRulesDraw(const std::vector<kxLobbyPlayer>& players, std::int32_t seed)
    {
        auto x = static_cast<std::uint32_t>(seed);
        const auto draw = [&x](std::int32_t count) {
            x = x * 1664525u + 1013904223u;
            const std::int64_t value = static_cast<std::int32_t>(x);
            return count > 0 ? static_cast<std::int32_t>((value < 0 ? -value : value) % count) : 0;
        };
        const std::vector<kxMissionRecord> records = Records();
        const auto chosen = static_cast<std::size_t>(draw(static_cast<std::int32_t>(records.size())));
        draw(static_cast<std::int32_t>(records[chosen].scriptFiles.size()));
        std::vector<std::string> lines;
        std::set<std::int32_t> classes;
        const auto line = [](int slot, const std::u16string& name, const kxCarType& car, std::int32_t colour, int ai) {
            const std::u16string text =
                FormatWide("Player %d|", slot) + name + u"|" + car.name + FormatWide("|%d|%d", colour, ai);
            return std::string(text.begin(), text.end());
        };
        for (std::size_t i = 0; i < players.size(); ++i)
        {
            std::int32_t index = FindCarTypeByHash(players[i].car, false);
            if (index < 0)
            {
                index = draw(static_cast<std::int32_t>(CarTypes.size()));
            }
            const kxCarType& car = *CarTypes[static_cast<std::size_t>(index)];
            classes.insert(car.carClass);
            lines.push_back(line(static_cast<int>(i) + 1, players[i].name, car, players[i].colour, 0));
        }
        std::vector<std::pair<const kxCarType*, std::int32_t>> pool;
        for (const auto& type : CarTypes)
        {
            for (std::size_t c = 0; classes.count(type->carClass) != 0 && c < type->skins.size(); ++c)
            {
                pool.emplace_back(type.get(), static_cast<std::int32_t>(c));
            }
        }
        const auto full = pool;
        for (int n = static_cast<int>(lines.size()); n < 4; ++n)
        {
            if (pool.empty())
            {
                pool = full;
            }
            const auto drawn = static_cast<std::size_t>(draw(static_cast<std::int32_t>(pool.size())));
            lines.push_back(line(n + 1, FormatWide("AI %d", n), *pool[drawn].first, pool[drawn].second, 1));
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(drawn));
        }
        return lines;
    }
};

// Every machine having every car: the plan is the rules' own, for a table of line-ups and seeds: the players'
// cars, and the computer drivers' from every car type of the players' classes, the players' own included.
TEST_F(MatchPlanTest, WithEveryCarOnEveryMachineTheComputerDriversComeAsTheRulesDrawThem)
{
    // A car no machine has: its player's machine tells no class, colours or place.
    kxLobbyPlayer noCar = Player(4, u"Ann", u"A", 0);
    noCar.car = 0;
    noCar.carClass = 0;
    noCar.carColours = 0;
    noCar.carPlace = 0;
    const std::vector<std::vector<kxLobbyPlayer>> lineUps{
        {Player(3, u"Hank", u"A", 1)},
        {Player(3, u"Hank", u"C", 2)},
        {Player(3, u"Hank", u"C", 0), Player(4, u"Ann", u"B", 0)},
        {Player(3, u"Hank", u"A", 0), Player(4, u"Ann", u"B", 0), Player(5, u"Bob", u"C", 1)},
        {Player(3, u"Hank", u"B", 0), noCar},
        {Player(3, u"Hank", u"A", 0), Player(4, u"Ann", u"C", 0), Player(5, u"Bob", u"B", 0),
         Player(6, u"Cid", u"A", 1)},
    };
    std::vector<std::int32_t> seeds{INT32_MIN, INT32_MAX, -1};
    for (std::int32_t seed = 0; seed < 200; ++seed)
    {
        seeds.push_back(seed * 7919);
    }
    for (std::size_t l = 0; l < lineUps.size(); ++l)
    {
        for (const std::int32_t seed : seeds)
        {
            SCOPED_TRACE(::testing::Message() << "line-up " << l << ", seed " << seed);
            const kxMatchPlan plan = PlanMatch(lineUps[l], Records(), seed, 3, true, 1);
            ASSERT_EQ(Racers(plan), AsTheRulesDraw(lineUps[l], seed));
        }
    }
}

// The same on both machines, also when a player's car is one no machine knows (hash 0): its stand-in, and
// with it the class the computer drivers' cars come from, is drawn from the match's sequence.
TEST_F(MatchPlanTest, TwoMachinesWithOneSeedBuildTheSameMatch)
{
    kxLobbyPlayer unknownCar = Player(4, u"Ann", u"C", 2);
    unknownCar.car = 0;
    for (std::int32_t seed = -20; seed <= 20; seed += 5)
    {
        SCOPED_TRACE(seed);
        const kxMatchPlan onHost = PlanMatch({Player(3, u"Hank", u"C", 0), unknownCar}, Records(), seed, 3, true, 1);
        const kxMatchPlan onClient = PlanMatch({Player(3, u"Hank", u"C", 0), unknownCar}, Records(), seed, 4, false, 1);
        EXPECT_EQ(Racers(onHost), Racers(onClient));
        ASSERT_EQ(onHost.racers.size(), 4u);
        EXPECT_FALSE(onHost.racers[1].carType.empty()) << "Ann drives a stand-in";
    }
    const std::vector<kxLobbyPlayer> players{Player(3, u"Hank", u"A", 1), Player(4, u"Ann", u"C", 2)};
    for (std::int32_t seed : {1, 77, -5, 123456789})
    {
        const kxMatchPlan onHost = PlanMatch(players, Records(), seed, 3, true, 1);
        const kxMatchPlan onClient = PlanMatch(players, Records(), seed, 4, false, 1);
        EXPECT_FALSE(onHost.script.empty());
        EXPECT_EQ(onHost.script, onClient.script) << seed;
        EXPECT_EQ(Racers(onHost), Racers(onClient)) << seed;
        ASSERT_EQ(onHost.racers.size(), 4u);
        // Each machine's own player is its local one; the computer drivers are the host's.
        EXPECT_EQ(onHost.racers[0].local, 1);
        EXPECT_EQ(onHost.racers[1].local, 0);
        EXPECT_EQ(onHost.racers[1].owner, 4) << "the host takes Ann's input from her connection";
        EXPECT_EQ(onClient.racers[1].local, 1);
        EXPECT_EQ(onClient.racers[1].owner, 0);
        EXPECT_EQ(onHost.racers[3].local, 1);
        EXPECT_EQ(onClient.racers[3].local, 0);
        EXPECT_EQ(Racers(onHost)[2].substr(0, 14), "Player 3|AI 2|");
    }
}

TEST_F(MatchPlanTest, ComputerDriversFillTheFourSlotsFromThePlayersClasses)
{
    // A host alone in car B (class 1): AI 1 to AI 3 drive class-1 cars (A in two colours, B in one).
    const kxMatchPlan alone = PlanMatch({Player(3, u"Hank", u"B", 0)}, Records(), 9, 3, true, 1);
    ASSERT_EQ(alone.racers.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ(alone.racers[i].playerName, FormatWide("AI %d", static_cast<int>(i)));
        EXPECT_NE(alone.racers[i].carType, u"C");
        EXPECT_EQ(alone.racers[i].ai, 1);
    }
    // The three class-1 pairs are each used once before any repeats.
    std::set<std::u16string> pairs;
    for (std::size_t i = 1; i < 4; ++i)
    {
        pairs.insert(alone.racers[i].carType + FormatWide("%d", alone.racers[i].colour));
    }
    EXPECT_EQ(pairs.size(), 3u);

    // Only car C's class, with three colours, for three slots... and a fourth player's unknown car is drawn
    // from the shared sequence, the same on both machines.
    SetCarTypes({{u"C", 2, 1}});
    const std::vector<kxLobbyPlayer> players{Player(3, u"Hank", u"C", 0), Player(4, u"Ann", u"Nowhere", 0)};
    const kxMatchPlan a = PlanMatch(players, Records(), 5, 3, true, 1);
    const kxMatchPlan b = PlanMatch(players, Records(), 5, 4, false, 1);
    EXPECT_EQ(a.racers[1].carType, u"C");
    EXPECT_EQ(Racers(a), Racers(b));
    EXPECT_EQ(a.racers.size(), 4u) << "one pair, drawn again once the pool ran dry";
}

// A car that a player's machine has and another machine lacks: the machine that lacks it stands in for it,
// and for a computer driver drawn into it, from a sequence of its own; everything else, the match's
// sequence, the pool its told class and colours make and the computer drivers, is as on the machines that
// have the car, whose plan is the rules' own.
TEST_F(MatchPlanTest, AMachineThatLacksAPlayersCarPlansTheSameComputerDrivers)
{
    // X (class 2, two colours) and Y (class 1, three colours): cars only some machines have; the host, whose
    // plan is checked, lacks them.
    const std::vector<TestCarType> full{{u"A", 1, 2}, {u"X", 2, 2}, {u"B", 1, 1}, {u"Y", 1, 3}, {u"C", 2, 3}};
    const std::vector<TestCarType> withoutX{{u"A", 1, 2}, {u"B", 1, 1}, {u"Y", 1, 3}, {u"C", 2, 3}};
    const std::vector<TestCarType> withoutXY{{u"A", 1, 2}, {u"B", 1, 1}, {u"C", 2, 3}};
    // Z: a car of class 0, which its machine tells as any other.
    const std::vector<TestCarType> withZ{{u"A", 1, 2}, {u"Z", 0, 2}, {u"B", 0, 1}, {u"C", 2, 3}};
    const std::vector<TestCarType> withoutZ{{u"A", 1, 2}, {u"B", 0, 1}, {u"C", 2, 3}};
    // W and V: cars of a single colour, V of class 0; without them the tables are those without X and Y, and
    // without Z.
    const std::vector<TestCarType> withW{{u"A", 1, 2}, {u"W", 1, 1}, {u"B", 1, 1}, {u"C", 2, 3}};
    const std::vector<TestCarType> withV{{u"A", 1, 2}, {u"V", 0, 1}, {u"B", 0, 1}, {u"C", 2, 3}};
    struct Case
    {
        const char* what;
        const std::vector<TestCarType>& has;
        std::vector<kxLobbyPlayer> players;
        const std::vector<TestCarType>& lacking;
    };
    std::vector<Case> cases;
    SetCarTypes(full);
    cases.push_back({"Ann's X", full, {Player(3, u"Hank", u"A", 1), Player(4, u"Ann", u"X", 0)}, withoutX});
    cases.push_back({"X driven twice",
                     full,
                     {Player(3, u"Hank", u"C", 1), Player(4, u"Ann", u"X", 0), Player(5, u"Bob", u"X", 1)},
                     withoutX});
    // Each goes back in at its own place, whoever drives it.
    cases.push_back({"Y and X",
                     full,
                     {Player(3, u"Hank", u"B", 0), Player(4, u"Ann", u"Y", 2), Player(5, u"Bob", u"X", 1)},
                     withoutXY});
    SetCarTypes(withZ);
    cases.push_back({"Ann's Z", withZ, {Player(3, u"Hank", u"C", 1), Player(4, u"Ann", u"Z", 1)}, withoutZ});
    SetCarTypes(withW);
    cases.push_back({"Ann's W", withW, {Player(3, u"Hank", u"C", 1), Player(4, u"Ann", u"W", 0)}, withoutXY});
    SetCarTypes(withV);
    cases.push_back({"Ann's V", withV, {Player(3, u"Hank", u"C", 1), Player(4, u"Ann", u"V", 0)}, withoutZ});
    for (const auto& c : cases)
    {
        for (std::int32_t seed = -60; seed <= 60; seed += 3)
        {
            SCOPED_TRACE(::testing::Message() << c.what << ", seed " << seed);
            SetCarTypes(c.has);
            const kxMatchPlan has = PlanMatch(c.players, Records(), seed, 3, true, 1);
            ASSERT_EQ(Racers(has), AsTheRulesDraw(c.players, seed));
            SetCarTypes(c.lacking);
            const kxMatchPlan lacks = PlanMatch(c.players, Records(), seed, 3, true, 1);
            EXPECT_EQ(Racers(lacks), Racers(PlanMatch(c.players, Records(), seed, 4, false, 1)))
                << "every machine that lacks the cars plans alike";
            EXPECT_EQ(lacks.script, has.script);
            ASSERT_EQ(lacks.racers.size(), has.racers.size());
            for (std::size_t i = 0; i < has.racers.size(); ++i)
            {
                kxMatchRacer expected = has.racers[i];
                if (FindCarType(expected.carType, false) < 0)
                {
                    // A stand-in this machine has, in a colour of it.
                    const std::int32_t standIn = FindCarType(lacks.racers[i].carType, false);
                    ASSERT_GE(standIn, 0) << i;
                    expected.carType = lacks.racers[i].carType;
                    if (expected.ai != 0)
                    {
                        const std::size_t colours = CarTypes[static_cast<std::size_t>(standIn)]->skins.size();
                        EXPECT_LT(lacks.racers[i].colour, static_cast<std::int32_t>(colours));
                        expected.colour = lacks.racers[i].colour;
                    }
                }
                EXPECT_EQ(lacks.racers[i], expected) << i;
            }
        }
    }
}

TEST_F(MatchPlanTest, TheLocalPlayersOptionUnlessTheMissionForbidsIt)
{
    // Record 2 forbids the option; every seed that draws it gives 0, the others the setting.
    for (std::int32_t seed = 0; seed < 12; ++seed)
    {
        const kxMatchPlan plan = PlanMatch({Player(3, u"Hank", u"A", 0), Player(4, u"Ann", u"A", 1)}, Records(),
                                           seed, 3, true, 1);
        const bool forbidden = plan.script == u"Scripts\\MP\\Three.kxScript";
        EXPECT_EQ(plan.racers[0].firstFlag, forbidden ? 0 : 1) << seed;
        EXPECT_EQ(plan.racers[1].firstFlag, 1) << "another player's is always 1";
    }
    EXPECT_TRUE(PlanMatch({Player(3, u"Hank", u"A", 0)}, {}, 1, 3, true, 1).script.empty())
        << "no mission, no match";
}

class MatchStartTest : public LobbyTest
{
protected:
    void SetUp() override
    {
        LobbyTest::SetUp();
        game = std::make_unique<kxGameState>();
        game->firstGameEntityId = 1500;
    }
    void TearDown() override
    {
        machines.clear();
        if (gEngine->current != nullptr)
        {
            gEngine->current->Release();
            gEngine->current = nullptr;
        }
        game->EndGame();
        game.reset();
        LobbyTest::TearDown();
    }

    std::unique_ptr<kxGameState> game;
};

TEST_F(MatchStartTest, TheHostsStartHandsTheNetworkToTheGameAndLoadsUnderTheHostsId)
{
    // The host's career holds car A worn and nearly empty: the match's cars are as new on every machine.
    GameConfig.ownedCars = {kxOwnedCar{u"A", 0.25f, 5.0f}};
    Machine& host = Host();
    ASSERT_TRUE(PumpUntil([&] { return Listed(1); }));
    kxNewCarMPSection& lobby = host.Lobby();
    kxNetServer* server = lobby.netServer;
    const std::int32_t firstId = lobby.serverNode->nextId;
    lobby.PressStart();
    ASSERT_TRUE(PumpUntil([&] { return lobby.netClient == nullptr; }));

    auto* screen = dynamic_cast<kxLoadScreen*>(gEngine->current);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->id, firstId) << "the id the host sent, the same on every machine";
    // The start message: the first id, then the seed.
    const auto sent = std::find(host.recorder.received.begin(), host.recorder.received.end(), "StartLoadMessage");
    ASSERT_NE(sent, host.recorder.received.end());
    const std::vector<std::uint8_t>& start = host.recorder.payloads[static_cast<std::size_t>(sent - host.recorder.received.begin())];
    ASSERT_EQ(start.size(), 8u);
    EXPECT_EQ(LoadLE32(start.data()), firstId);
    EXPECT_EQ(ToUpperCopy(screen->scriptPath), u"SCRIPTS\\MP\\DEATHMATCH.KXSCRIPT");
    ASSERT_EQ(screen->players.size(), 1u);
    EXPECT_EQ(screen->players[0].name, u"Hank");
    EXPECT_EQ(game->netServer, server);
    EXPECT_NE(game->clientNode, nullptr);
    EXPECT_EQ(game->entities->nextId, 1500) << "the game numbers on from its last world load";
    ASSERT_EQ(ScriptParameters.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        const auto* racer = dynamic_cast<kxRushCreatePlayerParameter*>(game->entities->FindEntity(ScriptParameters[i]));
        ASSERT_NE(racer, nullptr);
        EXPECT_TRUE(i > 0 || ToUpperCopy(racer->carType) == u"A") << "the host drives its worn car";
        EXPECT_EQ(racer->healthFactor, 1.0f) << i;
        EXPECT_EQ(racer->fuel, 60.0f) << i;
    }
    const auto* match = dynamic_cast<kxScriptMPCarParameter*>(game->entities->FindEntity(ScriptParameters.back()));
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->name, u"Red");
    ASSERT_EQ(match->players.size(), 1u);
    EXPECT_EQ(match->players[0].playerName, u"Hank");
    EXPECT_EQ(GameConfig.playerName, u"Hank");
    EXPECT_EQ(lobby.serverNode, nullptr);
}

// A player who leaves after the host's Start, before the start comes back to the host's own lobby: every
// other machine has the start before the word of the leaving and builds the match with that player, so the
// host does too. The player then leaves the match as it loads.
TEST_F(MatchStartTest, TheHostBuildsTheMatchFromThePlayersAsTheyWereAtItsStart)
{
    Machine& host = Host();
    Machine& bob = Client(u"Bob");
    ASSERT_TRUE(PumpUntil([&] { return Listed(2); }));
    bob.Lobby().PressStart();
    ASSERT_TRUE(PumpUntil([&] { return host.Lobby().EveryoneReady(); }));
    kxNewCarMPSection& lobby = host.Lobby();
    const std::int32_t bobId = bob.Id();
    // Bob's word reaches the host's server before its start has gone out and come back.
    bob.Lobby().Leave();
    ASSERT_TRUE(nettest::BytesWait(lobby.netServer->FindPeer(bobId)->socket));
    lobby.PressStart();
    for (int i = 0; i < 5000 && lobby.netClient != nullptr; ++i)
    {
        lobby.Update(0.0f);
        platform::SleepMilliseconds(1);
    }
    ASSERT_EQ(lobby.netClient, nullptr) << "the host's start came back";
    EXPECT_EQ(lobby.FindPlayer(bobId), nullptr) << "the lobby heard Bob leave";

    auto* screen = dynamic_cast<kxLoadScreen*>(gEngine->current);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->players.size(), 2u);
    EXPECT_EQ(screen->players[1].peerId, bobId);
    const auto* match = dynamic_cast<kxScriptMPCarParameter*>(game->entities->FindEntity(ScriptParameters.back()));
    ASSERT_NE(match, nullptr);
    ASSERT_EQ(match->players.size(), 2u);
    EXPECT_EQ(match->players[1].playerName, u"Bob");
    const auto* second = dynamic_cast<kxRushCreatePlayerParameter*>(game->entities->FindEntity(ScriptParameters[1]));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->playerName, u"Bob");
    EXPECT_EQ(second->ai, 0);
}

// A machine that connects after the host's Start, before the start has come back to the host's own lobby:
// the match is built from the players at the Start, so it is told the match has started and is let go.
TEST_F(MatchStartTest, AMachineThatConnectsAfterTheStartIsToldTheMatchHasStarted)
{
    Machine& host = Host();
    ASSERT_TRUE(PumpUntil([&] { return Listed(1); }));
    kxNewCarMPSection& lobby = host.Lobby();
    lobby.PressStart();
    Machine& dan = Client(u"Dan");
    // Dan's greeting waits at the host before the host's next update sends the start out.
    for (int i = 0; i < 50; ++i)
    {
        dan.Lobby().Update(0.0f);
        platform::SleepMilliseconds(1);
    }
    ASSERT_TRUE(PumpUntil([&] { return dan.Menu().leaving != 0 && lobby.netClient == nullptr; }));
    const auto kicked = std::find(dan.recorder.received.begin(), dan.recorder.received.end(), "KickedMessage");
    ASSERT_NE(kicked, dan.recorder.received.end());
    EXPECT_EQ(dan.recorder.payloads[static_cast<std::size_t>(kicked - dan.recorder.received.begin())],
              std::vector<std::uint8_t>{kKickedMatchStarted});
    // One engine plays both machines here: Dan's connect screen may lie under the host's load screen.
    kxMPScreen* screen = dynamic_cast<kxMPScreen*>(gEngine->current);
    for (MLP* state : gEngine->stack)
    {
        screen = screen != nullptr ? screen : dynamic_cast<kxMPScreen*>(state);
    }
    ASSERT_NE(screen, nullptr) << "Dan is back on the connect screen";
    EXPECT_EQ(screen->Status(), u"The match has already started.");
    // Nothing else is left to say: the host did answer, and the connect screen opened again says nothing.
    ShowMPScreen();
    auto* again = dynamic_cast<kxMPScreen*>(gEngine->current);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Status(), u"");
    const auto* match = dynamic_cast<kxScriptMPCarParameter*>(game->entities->FindEntity(ScriptParameters.back()));
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->players.size(), 1u) << "no car for Dan";
}

// A machine the host kicked stays out for as long as the host hosts the game: it is told it was sent away when it
// comes back while the match loads, and again in the lobby that the match's end opens.
TEST_F(MatchStartTest, AKickedMachineStaysOutAfterAMatch)
{
    Machine& host = Host();
    Machine& bob = Client(u"Bob");
    ASSERT_TRUE(PumpUntil([&] { return Listed(2); }));
    kxListBox& list = host.Lobby().playerList;
    list.SetSelected(list.rows[0].key == bob.Id() ? 0 : 1);
    host.Lobby().KickSelected();
    ASSERT_TRUE(PumpUntil([&] { return bob.Menu().leaving != 0; }));
    // The host plays a match alone.
    host.Lobby().PressStart();
    ASSERT_TRUE(PumpUntil([&] { return host.Lobby().netClient == nullptr; }));
    auto* loading = dynamic_cast<kxLoadScreen*>(gEngine->current);
    ASSERT_NE(loading, nullptr);
    // What the kicked machine is told when it tries again.
    const auto tryAgain = [&](const std::function<void()>& hostFrame) {
        Machine& again = Client(u"Bob");
        const bool left = PumpUntil([&] {
            hostFrame();
            return again.Menu().leaving != 0;
        });
        const auto kicked = std::find(again.recorder.received.begin(), again.recorder.received.end(), "KickedMessage");
        return left && kicked != again.recorder.received.end()
                   ? again.recorder.payloads[static_cast<std::size_t>(kicked - again.recorder.received.begin())]
                   : std::vector<std::uint8_t>{};
    };
    EXPECT_EQ(tryAgain([&] { loading->Update(); }), std::vector<std::uint8_t>{kKickedByHost}) << "while the match loads";
    // The match's end opens a new lobby with the same network.
    OpenSetupScreen(true);
    auto* menu = dynamic_cast<kxSelectMenuState*>(gEngine->current);
    ASSERT_NE(menu, nullptr);
    kxNewCarMPSection& after = *menu->menu->lobby;
    ASSERT_NE(after.netServer, nullptr);
    EXPECT_EQ(tryAgain([&] { after.Update(0.0f); }), std::vector<std::uint8_t>{kKickedByHost}) << "after the match";
    EXPECT_EQ(after.players.size(), 1u);
}

// The same storm once the host has pressed Start: the latecomer is told the match has started.
TEST_F(MatchStartTest, AStormOfGreetingsStillLeavesALatecomerTheMatchStartedNotice)
{
    Machine& host = Host();
    ASSERT_TRUE(PumpUntil([&] { return Listed(1); }));
    host.Lobby().PressStart();
    EXPECT_EQ(StormThenLatecomer(host), u"The match has already started.");
}

} // namespace
