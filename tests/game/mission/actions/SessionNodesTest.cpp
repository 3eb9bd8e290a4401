// The session nodes: the script clean's two phases under a raised dispatch depth (also split over the
// relayed subjects 0 and 1), the script link on a peer taking the host's handles, the reset node, the time
// scalar's sequence and log lines, the sky and end-of-game hand-overs, and names that would leave the
// game's folders.
#include <gtest/gtest.h>

#include <climits>

#include "engine/net/NetNode.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/mission/MissionTestSupport.h"
#include "game/mission/actions/SessionNodes.h"
#include "platform/core/CodePage.h"
#include "support/LogCapture.h"

namespace
{

// The fixture points the GameEntities global at its own entity manager, and each test builds nodes
// with Add and then drives them by handle through Trigger and Update. What the nodes do shows up
// in three places: the log that the probes append to, the game object in scope (time scale, skies,
// calls) and which handles the manager still finds. Nodes may delete themselves while handling a
// message, so tests copy the ids they need first and ask Alive afterwards. TearDown must lower a
// raised dispatch depth before it deletes the nodes.
class SessionNodesTest : public ::testing::Test
{
protected:
    void SetUp() override { GameEntities = &manager; }
    void TearDown() override
    {
        // A test that stops between the script clean's two phases leaves the depth raised. It is
        // lowered level by level, so that the deletion below does not run inside an open dispatch.
        while (manager.dispatchDepth > 0)
        {
            manager.EndDispatch();
        }
        // The nodes go while GameEntities still points at the manager and while the log and the
        // game scope exist: probes write to the log, and a deleted time scalar sets the game's
        // speed.
        DeleteAll(manager);
        GameEntities = nullptr;
    }
    template <typename Node, typename... Args> Node* Add(Args&&... args)
    {
        // The manager holds the node before the pointer is returned, so the caller can use its id
        // as a handle at once; DeleteAll frees it later.
        auto* node = new Node(std::forward<Args>(args)...);
        manager.Add(node);
        return node;
    }
    void Trigger(kxMessageHandler* node, std::int32_t subject)
    {
        // The message goes by handle through the manager. The id is read before the call, but a
        // node that destroys itself leaves the caller's pointer dangling.
        manager.HandleById(node->id, kxTriggerMessage, subject);
    }
    bool Alive(std::int32_t handle) const { return manager.FindEntity(handle) != nullptr; }
    void Update(kxMessageHandler* node, float dt) { manager.HandleById(node->id, kxUpdate, dt); }

    MissionGameScope scope;
    ScriptFilesInUse files;
    TestEntityManager manager;
    std::vector<std::string> log;
};

TEST_F(SessionNodesTest, ScriptCleanDestroysTheRestFiresItsLinksThenDestroysThemAndItself)
{
    auto* clean = Add<kxScriptClean>();
    ProbeNode* other = Add<ProbeNode>(log, "other");
    ProbeNode* linked = Add<ProbeNode>(log, "linked");
    // The handles are copied now because the pointers are dead once the clean has run.
    const std::int32_t cleanId = clean->id;
    const std::int32_t otherId = other->id;
    const std::int32_t linkedId = linked->id;
    bool otherGoneWhenLinkedFired = false;
    // This runs while the links fire, so it records the order: the unlinked node must already be
    // unfindable at that moment, not just at the end of the phase.
    linked->onTrigger = [&] { otherGoneWhenLinkedFired = !Alive(otherId); };
    clean->links = {linkedId};

    // A peer gets phase one alone: the depth stays raised until phase two.
    Trigger(clean, 0);
    EXPECT_EQ(manager.dispatchDepth, 1);
    EXPECT_FALSE(Alive(otherId));
    EXPECT_TRUE(Alive(linkedId));
    EXPECT_TRUE(otherGoneWhenLinkedFired);
    // The link hears the clean's own handle as its subject, not the 0 that the clean was triggered
    // with.
    EXPECT_EQ(log, (std::vector<std::string>{"linked " + std::to_string(cleanId)}));

    Trigger(clean, 1);
    EXPECT_EQ(manager.dispatchDepth, 0);
    EXPECT_FALSE(Alive(linkedId));
    EXPECT_FALSE(Alive(cleanId));
    // Nothing deleted under the raised depth may still be waiting once the depth is back at 0.
    EXPECT_TRUE(manager.pendingDeletes.empty());
}

TEST_F(SessionNodesTest, ScriptCleanPhasesByOrdinarySubjectAndWithoutDestroying)
{
    const struct
    {
        const char* what;
        std::uint8_t destroy;
        // Subject 0 runs phase one, 1 runs phase two, and another value such as 5 runs both in one
        // call.
        std::vector<std::int32_t> subjects;
        bool otherGoes;
        bool cleanGoes;
    } cases[] = {
        {"both phases in one call", 1, {5}, true, true},
        {"destroy flag clear", 0, {5}, false, false},
        // Phase two before any phase one has nothing to lower.
        {"phase two alone", 1, {1}, false, true},
    };
    for (const auto& c : cases)
    {
        auto* clean = Add<kxScriptClean>();
        clean->destroy = c.destroy;
        const std::int32_t cleanId = clean->id;
        const std::int32_t otherId = Add<ProbeNode>(log, "other")->id;
        // Each case lists one subject. A second one would read the id of a clean that the first
        // may have destroyed.
        for (const std::int32_t subject : c.subjects)
        {
            Trigger(clean, subject);
        }
        EXPECT_EQ(manager.dispatchDepth, 0) << c.what;
        EXPECT_EQ(!Alive(otherId), c.otherGoes) << c.what;
        EXPECT_EQ(!Alive(cleanId), c.cleanGoes) << c.what;
        // The case with the clear flag leaves both nodes alive; they go here so that the next case
        // starts with an empty manager.
        DeleteAll(manager);
    }
}

TEST_F(SessionNodesTest, AScriptLinkOnAPeerTakesTheHostsHandlesThenLocalOnes)
{
    kxScript next;
    // Two nodes, so loading the script takes two handles in a row.
    next.nodes = {ScriptNode("kxDummyTrigger", {1}), ScriptNode("kxDummyTrigger")};
    next.roots = {0};
    files.Add(u"Scripts\\Next.kxScript", next);
    kxClientNode client;
    scope.game.networkGame = true;
    scope.game.client = &client;

    auto* link = Add<kxScriptLink>();
    link->scriptName = u"Next";
    // The first number is the handle for the script's first node: 5000 goes to the root and 5001
    // to the node it links to.
    const std::int32_t message[2] = {5000, 0};
    manager.HandleById(link->id, kxScriptLinkMessage.Id(), const_cast<std::int32_t*>(message),
                       static_cast<std::int32_t>(sizeof message), kHostSender);
    EXPECT_NE(manager.FindEntity(5000), nullptr);
    EXPECT_NE(manager.FindEntity(5001), nullptr);
    // Once the host's handles are used up, the client's own counter stands at the bottom of the
    // range, far from the handles the host gives out.
    EXPECT_EQ(client.nextId, INT_MIN);

    // Short frames, frames from another peer and a next handle at or below one in use are dropped.
    LogCapture captured;
    // 5001 is in use since the load above. Were this frame accepted, the script's second node
    // would land on 5002, which the check below rules out.
    const std::int32_t taken[2] = {5001, 0};
    manager.HandleById(link->id, kxScriptLinkMessage.Id(), const_cast<std::int32_t*>(message), 4, kHostSender);
    manager.HandleById(link->id, kxScriptLinkMessage.Id(), const_cast<std::int32_t*>(message), 8, 7);
    manager.HandleById(link->id, kxScriptLinkMessage.Id(), const_cast<std::int32_t*>(taken), 8, kHostSender);
    EXPECT_EQ(manager.FindEntity(5002), nullptr);
    EXPECT_EQ(captured.Lines().size(), 3u);
}

TEST_F(SessionNodesTest, NamesThatLeaveTheGameFoldersAreRefusedAndMissingScriptsLogged)
{
    auto* link = Add<kxScriptLink>();
    auto* sky = Add<kxLoadSky>();
    link->links = {Add<ProbeNode>(log, "after link")->id};
    for (const char16_t* name : {u"..\\Secret", u"C:Scripts", u"\\Root", u"/Root", u""})
    {
        // A capture for each name, so that a line logged for an earlier name cannot satisfy the
        // check.
        LogCapture captured;
        link->scriptName = name;
        sky->skyName = name;
        Trigger(link, 0);
        Trigger(sky, 0);
        EXPECT_TRUE(captured.Has(u"kxScriptLink: the name")) << platform::Utf8FromUtf16(name);
        EXPECT_TRUE(captured.Has(u"kxLoadSky: the name"));
    }
    EXPECT_TRUE(scope.game.skies.empty());
    // One entry for each of the five names; the probe hangs on the script link alone, so the sky
    // node adds none.
    EXPECT_EQ(log.size(), 5u) << "the links fire all the same";

    LogCapture captured;
    // This name passes the check, and the node adds the folder and the extension itself. No such
    // script was registered, so the load fails with a line in the log.
    link->scriptName = u"Race";
    sky->skyName = u"Night";
    Trigger(link, 0);
    Trigger(sky, 0);
    EXPECT_TRUE(captured.Has(u"kxScriptLink: there is no Scripts\\Race.kxScript"));
    EXPECT_EQ(scope.game.skies, (std::vector<std::u16string>{u"Skies\\Night"}));
}

TEST_F(SessionNodesTest, TheResetNodeResetsItsLinksWithoutTriggeringThem)
{
    auto* reset = Add<kxResetTrigger>();
    auto* scalar = Add<kxTimeScalar>();
    ProbeNode* probe = Add<ProbeNode>(log, "probe");
    // No node has the handle 4242. It stands in the middle to show that the reset passes over it
    // and carries on with the links behind it.
    reset->links = {scalar->id, 4242, probe->id};
    Trigger(reset, 0);
    EXPECT_TRUE(log.empty());
    // The sum is the point where the fade-out begins, so a reset skips the fade-in and the wait.
    EXPECT_FLOAT_EQ(scalar->timer, scalar->fadeIn + scalar->wait);
}

TEST_F(SessionNodesTest, TheTimeScalarFadesOnRealTimeAndFiresWhenTheWaitEnds)
{
    const float dt = 0.25f;
    const struct
    {
        const char* what;
        float fadeIn;
        float fadeOut;
        std::vector<float> scales;
        int firesAt;
    } cases[] = {
        // Each step's dt is divided by the scale the step before set.
        {"fades", 0.5f, 0.5f, {0.75f, 0.5f, 0.5f, 0.5f, 0.75f, 1.0f}, 3},
        {"no fade-in starts at the scalar", 0.0f, 0.5f, {0.5f, 0.5f, 0.75f, 1.0f}, 1},
        {"no fade-out ends at once", 0.5f, 0.0f, {0.75f, 0.5f, 0.5f, 1.0f}, 3},
    };
    for (const auto& c : cases)
    {
        scope.game.timeScale = 1.0f;
        auto* scalar = Add<kxTimeScalar>();
        scalar->scalar = 0.5f;
        scalar->fadeIn = c.fadeIn;
        scalar->wait = 0.5f;
        scalar->fadeOut = c.fadeOut;
        // 10 lies past the end of each sequence, so the node is idle and the trigger has to start
        // it from the beginning.
        scalar->timer = 10.0f;
        scalar->links = {Add<ProbeNode>(log, "fired")->id};
        log.clear();
        Trigger(scalar, 0);
        std::vector<float> scales;
        int firedAt = -1;
        // The longest case needs six steps; the limit of eight ends the loop if the node never
        // stops running.
        for (int step = 0; step < 8 && scalar->Running(); ++step)
        {
            // The node is handed world time, as in the game. At scale 0.5 it gets 0.125 and
            // divides by 0.5, so its timer still moves by 0.25.
            Update(scalar, dt * scope.game.timeScale);
            scales.push_back(scope.game.timeScale);
            if (firedAt < 0 && !log.empty())
            {
                firedAt = step;
            }
        }
        // Exact comparison works because these times and scales are sums of quarters, which a
        // float holds without rounding.
        EXPECT_EQ(scales, c.scales) << c.what;
        EXPECT_EQ(firedAt, c.firesAt) << c.what;
        EXPECT_EQ(log.size(), 1u) << c.what;
        DeleteAll(manager);
    }
}

TEST_F(SessionNodesTest, TheTimeScalarLogsResetsFromIdleAndRestoresSpeedWhenDestroyed)
{
    auto* scalar = Add<kxTimeScalar>();
    scalar->scalar = 0.0f;
    scalar->fadeIn = 0.0f;
    scalar->wait = 1.0f;
    scalar->fadeOut = 1.0f;
    // 0 + 1 + 1 is 2, the end of the sequence, so the node starts out idle.
    scalar->timer = 2.0f;
    scalar->links = {Add<ProbeNode>(log, "fired")->id};

    // A reset of an idle node plays the fade-out from the scalar; a scalar of 0 never stops the world.
    std::uint8_t unused = 0;
    manager.HandleById(scalar->id, kxTriggerReset, unused);
    LogCapture captured;
    LogCapture console(0);
    Update(scalar, 0.5f);
    // The reset put the timer at 1.0 and this step moves it to 1.5, halfway through the fade-out
    // from 0 to 1. The links stay silent because the end of the wait was not crossed.
    EXPECT_FLOAT_EQ(scope.game.timeScale, 0.5f);
    EXPECT_TRUE(log.empty());
    // The last five lines belong to this step: the timer, the three durations and the scale just
    // set. Fewer than five captured lines would put the start before the beginning.
    const std::vector<std::u16string> lines(captured.Lines().end() - 5, captured.Lines().end());
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"Timer = 1.50", u"Fadein = 0.00", u"Wait = 1.00", u"Fadeout = 1.00",
                                                  u"0.50"}));
    EXPECT_FALSE(console.Has(u"Timer = ")) << "every step's lines stay below the default level";

    Trigger(scalar, 0);
    Update(scalar, 0.01f);
    EXPECT_FLOAT_EQ(scope.game.timeScale, kxTimeScalar::kSlowestScale);
    Update(scalar, 0.01f);
    EXPECT_TRUE(scalar->Running()) << "the timer runs on real time however slow the world";
    // The node is deleted in mid-sequence; without the restore the game would stay at the slowest
    // scale with nobody left to raise it.
    manager.Delete(scalar);
    EXPECT_FLOAT_EQ(scope.game.timeScale, 1.0f);
}

TEST_F(SessionNodesTest, EndGameClosesTheSessionResetsTheCareerAndShowsTheCredits)
{
    GameConfig.careerStarted = 1;
    GameConfig.money = 500.0f;
    GameConfig.ownedCars = {{u"Coupe"}};
    auto* end = Add<kxEndGame>();
    // The node does its work and fires its links even with this flag at 0.
    end->enabled = 0;
    end->links = {Add<ProbeNode>(log, "after")->id};
    Trigger(end, 9);
    EXPECT_EQ(scope.game.calls, (std::vector<std::string>{"stop server", "credits"}));
    EXPECT_EQ(GameConfig.careerStarted, 0);
    EXPECT_EQ(GameConfig.money, 0.0f);
    EXPECT_TRUE(GameConfig.ownedCars.empty());
    // Unlike the script clean, this node hands on the subject it was triggered with.
    EXPECT_EQ(log, (std::vector<std::string>{"after 9"}));
}

TEST_F(SessionNodesTest, SessionNodesReadTheirFields)
{
    kxScript script;
    script.nodes = {
        ScriptNode("kxDummyTrigger", {1, 2, 3, 4}),
        ScriptNode("kxScriptClean", {}, {{"cleanWorld", 0}, {"destroy", 0}}),
        ScriptNode("kxScriptLink", {}, {{"script", std::u16string(u"Race")}}),
        ScriptNode("kxTimeScalar", {}, {{"scalar", 0.25f}, {"fadeIn", 1.0f}, {"wait", 2.0f}, {"fadeOut", 3.0f}}),
        ScriptNode("kxEndGame", {}, {{"success", 1}, {"silent", 1}})};
    script.roots = {0};
    std::vector<std::int32_t> roots;
    ASSERT_TRUE(ReadScript(manager, script, roots));
    // Writing the loaded nodes back must give the same bytes, which catches a field that is read
    // but lost, or written in another order.
    EXPECT_EQ(WrittenBack(manager, roots), WriteScript(script));
    const auto* root = NodeAt<kxTrigger>(manager, roots[0]);
    // The file's link indices 1 to 4 have become handles in the same order, so position 2 is the
    // time scalar.
    const auto* scalar = NodeAt<kxTimeScalar>(manager, root->links[2]);
    // 1 + 2 + 3 is the whole sequence, so a freshly loaded node does not start fading by itself.
    EXPECT_FLOAT_EQ(scalar->timer, 6.0f) << "idle after loading";
    EXPECT_EQ(NodeAt<kxScriptLink>(manager, root->links[1])->scriptName, u"Race");
}

} // namespace
