// A joiner far from its host: the handshake and every frame take a real round trip (SlowLink), longer than the
// spacing of the joiner's connects, as for a player on the other side of the world.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "NetPeers.h"
#include "SlowLink.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"

namespace
{

struct LinkCase
{
    double roundTripSeconds;
    float framesPerSecond;
};

class SlowLinkJoin : public ::testing::TestWithParam<LinkCase>
{
};

// Each join is one admission at the host, and the connection the host admitted is the one the joiner keeps and
// the host keeps while the joiner lives. Both machines run frames of 1/fps s, each of at least that much of the
// machine's time, since the link's delay is the machine's; the joiner is through within its connect limit.
TEST_P(SlowLinkJoin, AJoinerIsOnePlayerWhateverTheRoundTrip)
{
    const LinkCase link = GetParam();
    nettest::SlowLink slow;
    std::string why;
    if (!slow.Open(link.roundTripSeconds / 2.0, why))
    {
        GTEST_SKIP() << why;
    }
    nettest::Recorder handler;
    kxServerNode node;
    kxNetServer server;
    slow.InHost([&] {
        node.AttachServer(&server);
        node.defaultHandler = &handler;
        ASSERT_TRUE(server.Start(u"", 0, false));
    });
    const float dt = 1.0f / link.framesPerSecond;
    const auto frameTime = std::chrono::duration<double>(dt);
    const std::u16string hostAddress = u"10.77.0.2";
    for (int join = 0; join < 3; ++join)
    {
        SCOPED_TRACE(join);
        nettest::Player joiner;
        const std::size_t admittedBefore = handler.connects.size();
        const auto frame = [&] {
            server.Update(dt);
            joiner.client.Update(dt, true);
            std::this_thread::sleep_for(frameTime);
        };
        ASSERT_TRUE(joiner.client.Connect(hostAddress, server.Port()));
        float joinerSeconds = 0.0f;
        while (joiner.client.GetState() != kxNetClient::State::Connected &&
               joiner.client.GetState() != kxNetClient::State::Failed)
        {
            frame();
            joinerSeconds += dt;
        }
        ASSERT_EQ(joiner.client.GetState(), kxNetClient::State::Connected) << joiner.client.FailureReason();
        EXPECT_LE(joinerSeconds, kxNetClient::kConnectSeconds);
        // Long enough for any other greeting of the join, sent before it was through, to have come.
        const int settle = static_cast<int>((1.5 * link.roundTripSeconds + 0.5) * link.framesPerSecond) + 1;
        for (int i = 0; i < settle; ++i)
        {
            frame();
        }
        EXPECT_EQ(handler.connects.size() - admittedBefore, 1u) << "admissions of one join";
        int players = 0;
        bool keptIsAdmitted = false;
        for (const auto& peer : server.Peers())
        {
            if (!peer->removed && peer->active)
            {
                ++players;
                keptIsAdmitted = keptIsAdmitted || peer->remotePort == joiner.client.LocalPort();
            }
        }
        EXPECT_EQ(players, 1);
        EXPECT_TRUE(keptIsAdmitted) << "the host's player is not the connection the joiner kept";
        joiner.client.Disconnect();
        for (int i = 0; i < settle && !server.Peers().empty(); ++i)
        {
            frame();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RoundTrips, SlowLinkJoin,
                         ::testing::Values(LinkCase{0.3, 3.0f}, LinkCase{0.6, 3.0f}, LinkCase{1.0, 3.0f},
                                           LinkCase{0.3, 60.0f}, LinkCase{0.6, 60.0f}, LinkCase{1.0, 60.0f}),
                         [](const auto& info) {
                             return "RoundTrip" + std::to_string(static_cast<int>(info.param.roundTripSeconds * 1000)) +
                                    "msAt" + std::to_string(static_cast<int>(info.param.framesPerSecond)) + "Fps";
                         });

} // namespace
