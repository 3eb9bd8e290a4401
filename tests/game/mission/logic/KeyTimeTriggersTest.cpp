// Key and time triggers: arming and polling in each key mode, the countdown in world steps (the 150th step
// for two seconds, restarts, resets, the client's gate), their texts and the minutes-and-seconds form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/EngineMessages.h"
#include "game/mission/logic/KeyTimeTriggers.h"
#include "game/mission/MissionTestSupport.h"
#include "support/EngineDoubles.h"

namespace
{

constexpr float kStep = 1.0f / 75.0f;

class KeyTimeTriggersTest : public ::testing::Test
{
protected:
    void SetUp() override { gEngine->input = input = new ScriptedInput(); }
    void TearDown() override
    {
        DeleteAll(manager);
        delete gEngine->input;
        gEngine->input = nullptr;
    }

    template <typename Node>
    Node* Add()
    {
        auto* node = new Node();
        node->links = {probe->id};
        manager.Add(node);
        return node;
    }
    void Trigger(kxTrigger* node)
    {
        std::int32_t subject = 3;
        manager.HandleById(node->id, kxTriggerMessage, subject);
    }
    void Poll(kxTrigger* node)
    {
        float step = kStep;
        manager.HandleById(node->id, kxUserInput, step);
    }
    // World steps until the node fires (at most `limit`); 0 when it did not.
    int StepsUntilFired(kxTrigger* node, int limit = 1000)
    {
        const std::size_t before = log.size();
        for (int step = 1; step <= limit; ++step)
        {
            float dt = kStep;
            manager.HandleById(node->id, kxUpdate, dt);
            if (log.size() > before)
            {
                return step;
            }
        }
        return 0;
    }
    std::u16string Text(kxTrigger* node, std::int32_t mode)
    {
        kxTriggerTextPayload payload{u"unchanged", mode};
        manager.HandleById(node->id, kxTriggerText, payload);
        return payload.text;
    }

    TestEntityManager manager;
    ScriptedInput* input = nullptr;
    std::vector<std::string> log;
    ProbeNode* probe = [this] {
        auto* node = new ProbeNode(log, "p");
        manager.Add(node);
        return node;
    }();
};

TEST_F(KeyTimeTriggersTest, KeyTriggerFiresOnceForAWatchedKeyAfterItWasArmed)
{
    struct Case
    {
        const char* what;
        std::int32_t mode;
        std::vector<std::int32_t> keys;
        // Which of the input's answers holds code 28 (Enter): pressed, released or held.
        char event;
        bool fires;
    };
    const Case cases[] = {
        {"pressed, default keys", kxKeyTrigger::kPressed, {57, 156, 28}, 'p', true},
        {"released", kxKeyTrigger::kReleased, {28}, 'r', true},
        {"held", kxKeyTrigger::kHeld, {28}, 'h', true},
        {"pressed is not released", kxKeyTrigger::kReleased, {28}, 'p', false},
        {"held is not pressed", kxKeyTrigger::kPressed, {28}, 'h', false},
        {"a key not watched", kxKeyTrigger::kPressed, {57}, 'p', false},
        {"no keys", kxKeyTrigger::kPressed, {}, 'p', false},
        {"an unknown mode tests nothing", 3, {28}, 'p', false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        input->pressed.clear();
        input->released.clear();
        input->held.clear();
        auto* key = Add<kxKeyTrigger>();
        key->mode = c.mode;
        key->keys = c.keys;
        (c.event == 'p' ? input->pressed : c.event == 'r' ? input->released : input->held).insert(28);
        // Not armed yet: every key is ignored.
        Poll(key);
        EXPECT_TRUE(log.empty());
        Trigger(key);
        Poll(key);
        EXPECT_EQ(log.size(), c.fires ? 1u : 0u);
        // Fired means disarmed: the same key again does nothing until the next trigger.
        Poll(key);
        EXPECT_EQ(log.size(), c.fires ? 1u : 0u);
        if (c.fires)
        {
            EXPECT_EQ(log[0], "p " + std::to_string(key->id));
        }
    }
}

TEST_F(KeyTimeTriggersTest, KeyTriggerArmsOnlyWhileEnabledAndAResetDisarmsIt)
{
    auto* key = Add<kxKeyTrigger>();
    input->pressed = {57};
    key->enabled = 0;
    Trigger(key);
    Poll(key);
    EXPECT_TRUE(log.empty());
    key->enabled = 1;
    Trigger(key);
    std::uint8_t unused = 0;
    manager.HandleById(key->id, kxTriggerReset, unused);
    Poll(key);
    EXPECT_TRUE(log.empty());
    // Disabled after arming: the poll tests only the arming.
    Trigger(key);
    key->enabled = 0;
    Poll(key);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(KeyTimeTriggersTest, TimeTriggerCountsDownInWorldSteps)
{
    auto* time = Add<kxTimeTrigger>();
    struct Case
    {
        float duration;
        int step;
    };
    // Two seconds are 150 steps of 1/75 s (single-precision sums may move it by one).
    for (const Case& c : {Case{2.0f, 150}, Case{0.0f, 1}, Case{-5.0f, 1}, Case{std::nanf(""), 1}})
    {
        SCOPED_TRACE(c.duration);
        time->duration = c.duration;
        Trigger(time);
        const int fired = StepsUntilFired(time);
        EXPECT_GE(fired, c.step - (c.step > 1 ? 1 : 0));
        EXPECT_LE(fired, c.step + (c.step > 1 ? 1 : 0));
        // Idle again: further steps fire nothing.
        EXPECT_EQ(StepsUntilFired(time, 200), 0);
    }
    // A second trigger restarts the countdown from the full duration.
    time->duration = 1.0f;
    Trigger(time);
    EXPECT_EQ(StepsUntilFired(time, 50), 0);
    Trigger(time);
    const int restarted = StepsUntilFired(time);
    EXPECT_GE(restarted, 74);
    EXPECT_LE(restarted, 76);
    // A reset stops it silently; a disabled node is not started but one disabled while counting fires.
    Trigger(time);
    std::uint8_t unused = 0;
    manager.HandleById(time->id, kxTriggerReset, unused);
    EXPECT_EQ(StepsUntilFired(time, 200), 0);
    time->enabled = 0;
    Trigger(time);
    EXPECT_EQ(StepsUntilFired(time, 200), 0);
    time->enabled = 1;
    Trigger(time);
    time->enabled = 0;
    EXPECT_GT(StepsUntilFired(time, 200), 0);
}

TEST_F(KeyTimeTriggersTest, OnANetworkClientTheCountdownRunsButTheLinksStayShut)
{
    MissionGameScope client;
    client.game.networkGame = true;
    auto* time = Add<kxTimeTrigger>();
    time->duration = 0.1f;
    Trigger(time);
    EXPECT_EQ(StepsUntilFired(time, 50), 0);
    EXPECT_EQ(time->remaining, 0.0f);
}

TEST_F(KeyTimeTriggersTest, TimeTriggerTellsElapsedAndRemainingTime)
{
    auto* time = Add<kxTimeTrigger>();
    struct Case
    {
        float duration;
        float remaining;
        std::int32_t mode;
        const char16_t* text;
    };
    const Case cases[] = {
        {90.0f, 60.0f, 0, u"0:30"},   {90.0f, 60.0f, 1, u"1:00"},      {90.0f, 60.0f, 2, u"0:30/1:30"},
        {10.0f, 2.5f, 0, u"7.5"},     {10.0f, 2.5f, 1, u"2.5"},        {10.0f, 2.5f, 2, u"7.5/10.0"},
        {60.0f, 0.0f, 2, u"60.0/60.0"}, {61.0f, 0.0f, 0, u"1:01"},     {10.0f, 2.5f, 3, u"unchanged"},
    };
    for (const Case& c : cases)
    {
        time->duration = c.duration;
        time->remaining = c.remaining;
        EXPECT_EQ(Text(time, c.mode), c.text) << c.duration << " " << c.remaining << " " << c.mode;
    }
}

TEST(FormatMinutesSecondsTest, MinutesAndTwoDigitSeconds)
{
    const std::pair<float, const char16_t*> cases[] = {
        {75.5f, u"1:15"}, {64.2f, u"1:04"}, {9.9f, u"0:09"},  {0.0f, u"0:00"},
        {-3.0f, u"0:00"}, {60.0f, u"1:00"}, {3599.5f, u"59:59"}, {std::nanf(""), u"0:00"},
    };
    for (const auto& [seconds, text] : cases)
    {
        EXPECT_EQ(FormatMinutesSeconds(seconds), text) << seconds;
    }
    // Beyond the int32 range the minutes stop at its end rather than overflow.
    EXPECT_FALSE(FormatMinutesSeconds(std::numeric_limits<float>::infinity()).empty());
}

} // namespace
