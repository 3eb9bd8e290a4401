// The node base: link firing in its two passes with the list read afresh at every step, the network gate,
// the base's own messages, nested triggers kept inside the stack, and the host's relay over loopback (with
// the host refusing trigger frames a peer addresses to its nodes).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "game/mission/logic/LogicNodes.h"
#include "game/mission/MissionTestSupport.h"
#include "platform/core/Clock.h"
#include "support/LogCapture.h"

namespace
{

// Notes its own destruction, so a test sees when a deferred deletion ran.
class MortalProbe : public ProbeNode
{
    KX_DECLARE_TYPE(MortalProbe)

public:
    using ProbeNode::ProbeNode;
    ~MortalProbe() override { log.push_back(name + " deleted"); }
};

// Takes kxTriggerEnable itself: the base's handler for it must not run.
class OwnEnableNode : public kxTrigger
{
    KX_DECLARE_TYPE(OwnEnableNode)
    KX_DECLARE_HANDLERS(OwnEnableNode, kxTrigger, kxOn<kxTriggerEnable, &OwnEnableNode::OnEnable>)

public:
    void OnEnable() { ++ownEnables; }
    int ownEnables = 0;
};

class TriggerTest : public ::testing::Test
{
protected:
    template <typename Node = ProbeNode>
    Node* Add(const std::string& name)
    {
        auto* node = new Node(log, name);
        manager.Add(node);
        return node;
    }

    void TearDown() override { DeleteAll(manager); }

    TestEntityManager manager;
    std::vector<std::string> log;
};

TEST_F(TriggerTest, LinksFireInTwoPassesOverAListReadAfreshAtEveryStep)
{
    struct Case
    {
        const char* what;
        // Letters name probes: a and b plain, d answers the delay probe; '0' a zero handle, 'x' a deleted node.
        std::string links;
        // Run by a's trigger, on the list being fired.
        std::function<void(std::vector<std::int32_t>&, std::int32_t b)> onA;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a delay node fires after its later siblings", "adb", nullptr, {"a 7", "b 7", "d 7"}},
        {"only delay nodes", "dd", nullptr, {"d 7", "d 7"}},
        {"a handle twice fires twice", "aba", nullptr, {"a 7", "b 7", "a 7"}},
        {"zero and deleted links are skipped", "0axb", nullptr, {"a 7", "b 7"}},
        {"a link added while firing is fired in the same pass",
         "ad",
         [](std::vector<std::int32_t>& list, std::int32_t b) { list.push_back(b); },
         {"a 7", "b 7", "d 7"}},
        {"a link removed while firing is not fired", "ab",
         [](std::vector<std::int32_t>& list, std::int32_t) { list.pop_back(); }, {"a 7"}},
        {"a list emptied while firing stops both passes", "adb",
         [](std::vector<std::int32_t>& list, std::int32_t) { list.clear(); }, {"a 7"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        ProbeNode* a = Add("a");
        ProbeNode* b = Add("b");
        DelayProbeNode* d = Add<DelayProbeNode>("d");
        ProbeNode* gone = Add("x");
        const std::int32_t goneId = gone->id;
        manager.Delete(gone);
        std::vector<std::int32_t> list;
        for (const char letter : c.links)
        {
            list.push_back(letter == 'a'   ? a->id
                           : letter == 'b' ? b->id
                           : letter == 'd' ? d->id
                           : letter == 'x' ? goneId
                                           : 0);
        }
        if (c.onA)
        {
            a->onTrigger = [&, b] { c.onA(list, b->id); };
        }
        FireLinks(&manager, 7, list, false);
        EXPECT_EQ(log, c.expected);
        const auto dCount = static_cast<int>(std::count(c.links.begin(), c.links.end(), 'd'));
        if (c.onA == nullptr)
        {
            // Probed once in each pass per entry.
            EXPECT_EQ(d->probes, 2 * dCount);
        }
        for (kxMessageHandler* node : {static_cast<kxMessageHandler*>(a), static_cast<kxMessageHandler*>(b),
                                       static_cast<kxMessageHandler*>(d)})
        {
            manager.Delete(node);
        }
    }
}

TEST_F(TriggerTest, AlternateLinksProbeTheSameWayAndCarryTheForceFlag)
{
    ProbeNode* a = Add("a");
    DelayProbeNode* d = Add<DelayProbeNode>("d");
    FireAlternateLinks(&manager, 3, {d->id, a->id}, true);
    EXPECT_EQ(log, (std::vector<std::string>{"a alt 3", "d alt 3"}));
    EXPECT_EQ(d->lastForce, 1);
}

TEST_F(TriggerTest, ALinkedNodeThatDestroysTheFirerLeavesTheListAliveUntilFiringEnds)
{
    auto* firer = new MortalProbe(log, "firer");
    manager.Add(firer);
    ProbeNode* a = Add("a");
    ProbeNode* b = Add("b");
    DelayProbeNode* d = Add<DelayProbeNode>("d");
    firer->links = {a->id, d->id, b->id};
    a->onTrigger = [&] { firer->Destroy(nullptr); };
    firer->FireOwnLinks(false);
    // The firer left the registry at once but was deleted only after both passes.
    EXPECT_EQ(log, (std::vector<std::string>{"a " + std::to_string(firer->id), "b " + std::to_string(firer->id),
                                             "d " + std::to_string(firer->id), "firer deleted"}));
}

TEST_F(TriggerTest, NetworkGateOpensOnTheHostOnASingleMachineOrWhenForced)
{
    kxServerNode hostNode;
    struct Case
    {
        const char* what;
        bool installed;
        bool networkGame;
        bool host;
        bool force;
        bool fires;
    };
    const Case cases[] = {
        {"no game at all", false, false, false, false, true},
        {"single machine", true, false, false, false, true},
        {"client", true, true, false, false, false},
        {"client, forced", true, true, false, true, true},
        {"host", true, true, true, false, true},
    };
    ProbeNode* a = Add("a");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        std::unique_ptr<MissionGameScope> scope;
        if (c.installed)
        {
            scope = std::make_unique<MissionGameScope>();
            scope->game.networkGame = c.networkGame;
            scope->game.server = c.host ? &hostNode : nullptr;
        }
        FireLinks(&manager, 1, {a->id}, c.force);
        EXPECT_EQ(log.size(), c.fires ? 1u : 0u);
        EXPECT_EQ(MayFireLinks(), !c.installed || !c.networkGame || c.host);
    }
}

TEST_F(TriggerTest, BaseMessagesSwitchAnswerAndDestroyTheNode)
{
    auto* node = new kxTrigger();
    manager.Add(node);
    const std::int32_t id = node->id;
    std::uint8_t byte = 0xEE;
    EXPECT_EQ(manager.HandleById(id, kxTriggerDisable, byte), 1);
    EXPECT_EQ(manager.HandleById(id, kxTriggerEnabled, byte), 1);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(manager.HandleById(id, kxTriggerEnable, byte), 1);
    EXPECT_EQ(manager.HandleById(id, kxTriggerEnabled, byte), 1);
    EXPECT_EQ(byte, 1);
    // A message the base does not know is not handled.
    std::int32_t subject = 0;
    EXPECT_EQ(manager.HandleById(id, kxTriggerMessage, subject), 0);
    EXPECT_EQ(manager.HandleById(id, kxTriggerDestroy, byte), 1);
    EXPECT_EQ(manager.FindEntity(id), nullptr);

    // A derived class's entry hides the base's for the same message.
    auto* own = new OwnEnableNode();
    manager.Add(own);
    own->enabled = 0;
    manager.HandleById(own->id, kxTriggerEnable, byte);
    EXPECT_EQ(own->ownEnables, 1);
    EXPECT_EQ(own->enabled, 0);
    manager.Delete(own);
}

TEST_F(TriggerTest, CirclesAndFanOutsStopAtTheDepthOrCascadeBoundWithOneLogLine)
{
    {
        SCOPED_TRACE("two pass-throughs in a circle nest until the depth bound");
        LogCapture captured;
        auto* first = new kxDummyTrigger();
        auto* second = new kxDummyTrigger();
        manager.Add(first);
        manager.Add(second);
        ProbeNode* probe = Add("p");
        first->links = {second->id};
        second->links = {first->id, probe->id};
        first->FireOwnLinks(false);
        // Every level that was entered fired its probe on the way back out.
        EXPECT_EQ(log.size(), static_cast<std::size_t>(kMaxTriggerDepth / 2));
        EXPECT_TRUE(captured.Has(u"kxTrigger: triggers nested more than 1024 deep are dropped"));
        EXPECT_EQ(captured.Lines().size(), 1u);
    }
    {
        SCOPED_TRACE("links that fan out twice stop at the cascade bound");
        LogCapture captured;
        log.clear();
        auto* top = new kxDummyTrigger();
        auto* middle = new kxDummyTrigger();
        manager.Add(top);
        manager.Add(middle);
        ProbeNode* probe = Add("q");
        top->links.assign(500, middle->id);
        middle->links.assign(500, probe->id);
        top->FireOwnLinks(false);
        EXPECT_TRUE(captured.Has(u"a cascade of more than 200000 steps from one trigger is cut short"));
        EXPECT_EQ(captured.Lines().size(), 1u);
        // Each middle node's firing takes about three steps per probe: two passes and the delivery.
        EXPECT_GT(log.size(), 60000u);
        EXPECT_LT(log.size(), 70000u);
        // The next trigger from outside starts a cascade of its own.
        log.clear();
        middle->FireOwnLinks(false);
        EXPECT_EQ(log.size(), 500u);
    }
    {
        SCOPED_TRACE("a reset spreading down a long chain of pass-throughs");
        LogCapture captured;
        std::vector<kxDummyTrigger*> chain;
        for (int i = 0; i < 1500; ++i)
        {
            chain.push_back(new kxDummyTrigger());
            manager.Add(chain.back());
            if (i > 0)
            {
                chain[static_cast<std::size_t>(i - 1)]->links = {chain.back()->id};
            }
        }
        std::uint8_t unused = 0;
        kxSend(chain.front(), kxTriggerReset, unused);
        EXPECT_TRUE(captured.Has(u"kxTrigger: resets nested more than 1024 deep are dropped"));
    }
}

// A host and one player over loopback, each with a node under the same handle, as after both loaded the
// same script.
struct RelayNetwork
{
    static constexpr std::int32_t kNodeId = 1000;

    RelayNetwork()
    {
        hostNode.AttachServer(&server);
        started = server.Start(u"127.0.0.1", 0, false);
        playerNode.AttachClient(&client);
        connected = started && client.Connect(u"127.0.0.1", server.Port());
    }
    ~RelayNetwork()
    {
        client.Disconnect();
        server.Stop();
    }
    template <typename Done>
    bool PumpUntil(Done done)
    {
        for (int i = 0; i < 5000; ++i)
        {
            server.Update(0.01f);
            client.Update(0.01f, true);
            if (done())
            {
                return true;
            }
            platform::SleepMilliseconds(1);
        }
        return false;
    }

    kxServerNode hostNode;
    kxNetServer server;
    kxClientNode playerNode;
    kxNetClient client;
    bool started = false;
    bool connected = false;
};

TEST(RelayTest, TheHostRelaysTriggersToPeersAndDropsTriggerFramesFromThem)
{
    std::vector<std::string> log;
    RelayNetwork network;
    ASSERT_TRUE(network.connected);
    auto* hostCopy = new ProbeNode(log, "host");
    auto* playerCopy = new ProbeNode(log, "player");
    network.hostNode.Register(hostCopy, RelayNetwork::kNodeId);
    network.playerNode.Register(playerCopy, RelayNetwork::kNodeId);
    ASSERT_TRUE(network.PumpUntil([&] { return !network.server.Peers().empty() && network.server.Peers()[0]->active; }));

    MissionGameScope scope;
    // Not hosting: nothing goes out.
    RelayTrigger(RelayNetwork::kNodeId, 41);
    scope.game.networkGame = true;
    scope.game.server = &network.hostNode;
    RelayTrigger(RelayNetwork::kNodeId, 42);
    ASSERT_TRUE(network.PumpUntil([&] { return !log.empty(); }));
    // The peer's copy ran; the host's own copy was never triggered by its relay.
    EXPECT_EQ(log, std::vector<std::string>{"player 42"});

    // A peer addressing a trigger (or a reader to load from) to the host's node is refused.
    const std::int64_t refused = RefusedPeerMessages();
    const std::int32_t subject = 5;
    network.playerNode.Send(RelayNetwork::kNodeId, kxTriggerMessage.Id(), &subject, 4);
    network.playerNode.Send(RelayNetwork::kNodeId, kxSerializeLoad.Id(), "bytes", 5);
    ASSERT_TRUE(network.PumpUntil([&] { return RefusedPeerMessages() == refused + 2; }));
    EXPECT_EQ(log, std::vector<std::string>{"player 42"});
    delete hostCopy;
    delete playerCopy;
}

} // namespace
