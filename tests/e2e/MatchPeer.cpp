// One machine of a two-machine match over loopback, run twice by MatchPeersTest.sh: "--host" opens the
// transport on 127.0.0.1 (port 0: any free one, printed as "port N") and "--client PORT" joins it. A stand-in
// for the lobby tells the client its peer id; both register the same match parameter (the host's player,
// id 0, and the client's), read the sample Deathmatch script and step a flat street at the game's fixed
// rate. The client sends a steady throttle for its own car, which the host drives by it; the host drives
// its own car as well (the client sees it only through the host's snapshots) and fires the script's score
// action until the side reaches the match's limit. Each writes "cars", "score", "moved" and the game's
// match lines for the script to compare.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "game/mission/MissionTestSupport.h"
#include "game/mission/modes/MultiplayerNodes.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/race/RaceTrack.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/CarFolder.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/core/Clock.h"
#include "support/LogCapture.h"
#include "support/NetworkCarGame.h"
#include "tools/cartype/SampleCars.h"
#include "tools/script/ScriptSource.h"

namespace
{

constexpr float kStep = 1.0f / 75.0f;
constexpr float kGround = -25.0f;
// Both machines number their entities from here once connected, so the script's nodes share handles.
constexpr std::int32_t kFirstHandle = 1000;
// Simulated seconds on the host: ten score actions half a second apart, then time for the cars to roll.
constexpr int kHostSteps = 8 * 75;
constexpr int kWaitMilliseconds = 15000;

// Set by main from the command line.
bool asHost = false;
int hostPort = 0;

// The stand-in lobby's own frames: the host tells the client its peer id, the client says it is ready.
const kxTypeName kPeerIdFrame("MatchPeerId");
const kxTypeName kReadyFrame("MatchPeerReady");

// The default handler of either node: keeps the last frame of the stand-in lobby.
class LobbyMailbox final : public kxMessageHandler
{
public:
    std::u16string& GetTypeName(std::u16string& out) const override { return out = u"LobbyMailbox"; }
    std::uint32_t GetTypeId() const override { return 0; }
    bool CanHandle(std::int32_t) const override { return true; }
    int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t) override
    {
        if (messageId == static_cast<std::int32_t>(kReadyFrame.Id()))
        {
            ready = true;
        }
        else if (messageId == static_cast<std::int32_t>(kPeerIdFrame.Id()) && payload != nullptr &&
                 size == static_cast<std::int32_t>(sizeof peerId))
        {
            std::memcpy(&peerId, payload, sizeof peerId);
        }
        return 1;
    }

    bool ready = false;
    std::int32_t peerId = 0;
};

// Seconds since the last call (the first: since it was made).
class RealTime
{
public:
    float Next()
    {
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::duration<float> passed = now - last;
        last = now;
        return passed.count();
    }

private:
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

float Distance(const Vec3& a, const Vec3& b)
{
    return (a - b).Length();
}

class MatchPeer : public CarFolder
{
protected:
    void SetUp() override
    {
        CarFolder::SetUp();
        ASSERT_TRUE(WriteSampleCar(Root(), SampleCarTypes().front()));
        LoadCarTypes(false);
        ASSERT_FALSE(CarTypes.empty());
        SwitchDamageOff();
        ScriptParameters.clear();
        scope.game.networkGame = true;
    }

    void TearDown() override
    {
        ScriptParameters.clear();
        FreeCarTypes();
        CarFolder::TearDown();
    }

    // Pumps the transport (and steps nothing) until `done` holds or the wait runs out; whether it held.
    template <typename Pump, typename Done> static bool WaitFor(Pump pump, Done done)
    {
        for (int ms = 0; ms < kWaitMilliseconds && !done(); ++ms)
        {
            pump();
            platform::SleepMilliseconds(1);
        }
        return done();
    }

    // The match parameter, the same on both machines, and the script read into `entities`.
    void LoadMatch(kxEntityManager& entities, std::int32_t clientId, std::vector<std::int32_t>& roots)
    {
        std::ifstream file(VR_DATA_DIR "/scripts/Deathmatch.txt", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        kxScript script;
        std::string error;
        ASSERT_TRUE(ParseScriptSource(text, script, error)) << error;
        entities.nextId = kFirstHandle;
        auto* match = new kxScriptMPCarParameter();
        match->name = u"Match";
        match->teamName = u"Street";
        match->players = {{0, u"Host", CarTypes.front()->name, 0}, {clientId, u"Client", CarTypes.front()->name, 1}};
        AddScriptParameter(entities, match);
        ASSERT_TRUE(ReadScript(entities, script, roots));
    }

    static kxMPCreateCar* CarsNode(kxEntityManager& entities)
    {
        for (const auto& entry : entities.entities)
        {
            if (auto* node = dynamic_cast<kxMPCreateCar*>(entry.second))
            {
                return node;
            }
        }
        return nullptr;
    }

    static kxCar* CarOf(kxEntityManager& entities, const kxMPCreateCar& node, std::size_t player)
    {
        return player < node.createdCars.size()
                   ? dynamic_cast<kxCar*>(entities.FindEntity(node.createdCars[player]))
                   : nullptr;
    }

    static void SayCars(const kxMPCreateCar& node)
    {
        std::string line = "cars";
        for (const std::int32_t handle : node.createdCars)
        {
            line += " " + std::to_string(handle);
        }
        Say(line);
    }

    static kxCarInputPayload Throttle()
    {
        kxCarInputPayload input;
        input.throttle = 1.0f;
        input.gear = 1;
        return input;
    }

    void SayMatchLines(const LogCapture& captured)
    {
        for (const std::u16string& line : captured.Lines())
        {
            if (line.starts_with(u"kxMP"))
            {
                Say(std::string(line.begin(), line.end()));
            }
        }
        for (const std::string& call : scope.game.calls)
        {
            Say("game: " + call);
        }
    }

    MissionGameScope scope;
    NetworkCarGame cars;
    LobbyMailbox mailbox;
};

TEST_F(MatchPeer, PlaysTheSampleMatch)
{
    LogCapture captured;
    if (asHost)
    {
        kxServerNode node;
        kxNetServer server;
        node.AttachServer(&server);
        node.defaultHandler = &mailbox;
        ASSERT_TRUE(server.Start(u"127.0.0.1", hostPort, false));
        Say("port " + std::to_string(server.Port()));
        // The transport's clock is the real one, as in a game's frame: the other machine runs in real time,
        // and its silences are measured by it.
        RealTime frameTime;
        const auto pump = [&] { server.Update(frameTime.Next()); };
        ASSERT_TRUE(WaitFor(pump, [&] { return !server.Peers().empty() && server.Peers()[0]->active; }));
        std::int32_t clientId = server.Peers()[0]->peerId;
        node.Send(kClientTarget, static_cast<std::int32_t>(kPeerIdFrame.Id()), &clientId, sizeof clientId, clientId);
        ASSERT_TRUE(WaitFor(pump, [&] { return mailbox.ready; })) << "the client read the script";

        FlatWorld world(node, kGround);
        cars.server = &node;
        CarGame = &cars;
        scope.game.server = &node;
        std::vector<std::int32_t> roots;
        ASSERT_NO_FATAL_FAILURE(LoadMatch(node, clientId, roots));
        TriggerRoots(&node, roots);
        kxMPCreateCar* side = CarsNode(node);
        ASSERT_NE(side, nullptr);
        SayCars(*side);
        kxCar* own = CarOf(node, *side, 0);
        kxCar* remote = CarOf(node, *side, 1);
        ASSERT_NE(own, nullptr);
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(remote->ownerPeer, clientId);
        ASSERT_TRUE(WaitFor(pump, [&] { return remote->throttle > 0.0f; })) << "the client's throttle arrived";
        kxCarInputPayload input = Throttle();
        kxSend(own, kxCarInput, input);

        const Vec3 ownStart = own->GetPosition();
        const Vec3 remoteStart = remote->GetPosition();
        kxMessageHandler* point = nullptr;
        for (const auto& entry : node.entities)
        {
            point = dynamic_cast<kxMPAction*>(entry.second) != nullptr ? entry.second : point;
        }
        ASSERT_NE(point, nullptr);
        for (int step = 1; step <= kHostSteps; ++step)
        {
            // What the score key does, every half second from the first.
            if (step % 38 == 0 && side->teamScore < 10)
            {
                std::int32_t subject = 0;
                kxSend(point, kxTriggerMessage, subject);
                Say("score " + std::to_string(side->teamScore));
            }
            world.Step(node, kStep);
            server.Update(frameTime.Next());
            platform::SleepMilliseconds(1);
        }
        Say("car " + std::to_string(own->id) + " moved " + std::to_string(Distance(own->GetPosition(), ownStart)));
        Say("car " + std::to_string(remote->id) + " moved " +
            std::to_string(Distance(remote->GetPosition(), remoteStart)));
        EXPECT_GT(Distance(remote->GetPosition(), remoteStart), 20.0f) << "the client's throttle drove its car here";
        // The client leaves once it has seen the match end; what is queued goes out until then.
        WaitFor(pump, [&] {
            return server.Peers().empty() || server.Peers()[0]->removed || !server.Peers()[0]->active;
        });
        SayMatchLines(captured);
        server.Stop();
        DeleteAll(node);
        CarGame = nullptr;
        return;
    }

    kxClientNode node;
    kxNetClient client;
    node.AttachClient(&client);
    node.defaultHandler = &mailbox;
    ASSERT_TRUE(client.Connect(u"127.0.0.1", hostPort));
    const auto pump = [&] { client.Update(kStep, true); };
    ASSERT_TRUE(WaitFor(pump, [&] { return mailbox.peerId > 0; })) << "the host named this machine";
    client.peerId = mailbox.peerId;
    scope.game.client = &node;
    scope.game.localPlayerId = mailbox.peerId;

    FlatWorld world(node, kGround);
    CarGame = &cars;
    // A client reads the script but does not start it: the host's messages build the cars.
    std::vector<std::int32_t> roots;
    ASSERT_NO_FATAL_FAILURE(LoadMatch(node, mailbox.peerId, roots));
    node.Send(kServerTarget, static_cast<std::int32_t>(kReadyFrame.Id()), nullptr, 0);
    kxMPCreateCar* side = CarsNode(node);
    ASSERT_NE(side, nullptr);
    ASSERT_TRUE(WaitFor(pump, [&] { return side->createdCars.size() == 2; })) << "the host's cars arrived";
    SayCars(*side);
    kxCar* hostCar = CarOf(node, *side, 0);
    kxCar* own = CarOf(node, *side, 1);
    ASSERT_NE(hostCar, nullptr);
    ASSERT_NE(own, nullptr);
    // The steady throttle, here and to the host, as the local driver sends it.
    kxCarInputPayload input = Throttle();
    kxSend(own, kxCarInput, input);
    node.Send(own->id, static_cast<std::int32_t>(kxCarInput.Id()), &input, sizeof input);

    const Vec3 hostStart = hostCar->GetPosition();
    const Vec3 ownStart = own->GetPosition();
    auto* menu = [&]() -> kxMPScoreMenu* {
        for (const auto& entry : node.entities)
        {
            if (auto* found = dynamic_cast<kxMPScoreMenu*>(entry.second))
            {
                return found;
            }
        }
        return nullptr;
    }();
    ASSERT_NE(menu, nullptr);
    std::int32_t score = 0;
    const bool over = WaitFor(
        [&] {
            pump();
            world.Step(node, kStep);
            if (side->teamScore != score)
            {
                score = side->teamScore;
                Say("score " + std::to_string(score));
            }
        },
        [&] { return menu->roundOver != 0; });
    EXPECT_TRUE(over) << "the match ended here too";
    Say("car " + std::to_string(hostCar->id) + " moved " +
        std::to_string(Distance(hostCar->GetPosition(), hostStart)));
    Say("car " + std::to_string(own->id) + " moved " + std::to_string(Distance(own->GetPosition(), ownStart)));
    EXPECT_GT(Distance(hostCar->GetPosition(), hostStart), 20.0f) << "the host's snapshots moved its car here";
    SayMatchLines(captured);
    client.Disconnect();
    DeleteAll(node);
    CarGame = nullptr;
}

} // namespace

// "--host [PORT]" or "--client PORT", after GoogleTest's own flags.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--host") == 0)
    {
        asHost = true;
        hostPort = argc >= 3 ? std::atoi(argv[2]) : 0;
    }
    else if (argc == 3 && std::strcmp(argv[1], "--client") == 0)
    {
        hostPort = std::atoi(argv[2]);
    }
    else
    {
        std::fprintf(stderr, "usage: %s --host [PORT] | --client PORT\n", argv[0]);
        return 2;
    }
    if (hostPort < 0 || hostPort > 65535 || (!asHost && hostPort == 0))
    {
        std::fprintf(stderr, "%s: no usable port\n", argv[0]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
