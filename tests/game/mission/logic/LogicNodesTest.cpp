// The logic nodes: the count trigger's tests, counter and texts (overflow and "%" by 0 and -1 defined), the
// delay and dummy pass-throughs, resets spreading through dummies, switching links on and off, and the
// random trigger's picks from the engine's generator.
#include <gtest/gtest.h>

#include <climits>

#include "game/mission/logic/LogicNodes.h"
#include "game/mission/MissionTestSupport.h"
#include "platform/core/Rand.h"

namespace
{

// Answers a target request with its own handle.
class LogicTargetNode : public kxTrigger
{
    KX_DECLARE_TYPE(LogicTargetNode)
    KX_DECLARE_HANDLERS(LogicTargetNode, kxTrigger, kxOn<kxGetTriggerTarget, &LogicTargetNode::OnTargets>)

public:
    // Appends instead of replacing, so handles the caller already put in the list stay in front.
    void OnTargets(kxTriggerTargets* targets) { targets->push_back(id); }
};

// An entity that is no node: it answers nothing.
class SilentEntity : public kxEntity
{
    KX_DECLARE_TYPE(SilentEntity)
};

// The manager holds the nodes and the tests keep raw pointers to them, good until TearDown empties
// it. Probes write into log, which as the later member is destroyed before manager, so the nodes
// have to go in TearDown while both still live.
class LogicNodesTest : public ::testing::Test
{
protected:
    template <typename Node, typename... Args>
    Node* Add(Args&&... args)
    {
        auto* node = new Node(std::forward<Args>(args)...);
        manager.Add(node);
        return node;
    }
    ProbeNode* Probe(const std::string& name) { return Add<ProbeNode>(log, name); }

    // The default subject 5 is the number that shows up in probe entries such as "c 5".
    void Trigger(kxTrigger* node, std::int32_t subject = 5) { manager.HandleById(node->id, kxTriggerMessage, subject); }
    void Reset(kxTrigger* node)
    {
        std::uint8_t unused = 0;
        manager.HandleById(node->id, kxTriggerReset, unused);
    }
    std::u16string Text(kxTrigger* node, std::int32_t mode)
    {
        // The text starts as a marker, so a mode the node does not answer can be told from one
        // that writes an empty text.
        kxTriggerTextPayload payload{u"unchanged", mode};
        manager.HandleById(node->id, kxTriggerText, payload);
        return payload.text;
    }

    void TearDown() override { DeleteAll(manager); }

    TestEntityManager manager;
    std::vector<std::string> log;
};

TEST_F(LogicNodesTest, CountTriggerFiresWhileItsTestHoldsAndCountsEveryTrigger)
{
    struct Case
    {
        const char* what;
        std::int32_t op;
        std::int32_t start;
        std::int32_t target;
        // One character per trigger: 1 fired, 0 silent.
        std::string fires;
    };
    // The counter is tested first and counted up afterwards: for "<" with start 0 and target 3 the
    // triggers see 0, 1, 2, 3, 4 and give 11100. In the wrap case they see INT_MAX, INT_MIN and
    // INT_MIN + 1, so just the second one equals the target.
    const Case cases[] = {
        {"< fires while below", kxCountTrigger::kLess, 0, 3, "11100"},
        {"== fires at the target only", kxCountTrigger::kEqual, 0, 3, "00010"},
        {"!=", kxCountTrigger::kNotEqual, 0, 1, "1011"},
        {">", kxCountTrigger::kGreater, 0, 1, "0011"},
        {"<=", kxCountTrigger::kLessOrEqual, 0, 1, "1100"},
        {">=", kxCountTrigger::kGreaterOrEqual, 0, 1, "0111"},
        {"% fires on multiples", kxCountTrigger::kDivisible, 0, 2, "10101"},
        {"% by 0 never holds", kxCountTrigger::kDivisible, 0, 0, "000"},
        {"% by -1 holds for the smallest int", kxCountTrigger::kDivisible, INT_MIN, -1, "11"},
        {"an operation beyond the table never holds", 7, 0, 3, "000"},
        {"the counter wraps past the largest int", kxCountTrigger::kEqual, INT_MAX, INT_MIN, "010"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        auto* count = Add<kxCountTrigger>();
        count->operation = c.op;
        count->start = c.start;
        // Set together with start because no reset is sent here that would carry start into the
        // counter.
        count->current = c.start;
        count->target = c.target;
        count->links = {Probe("p")->id};
        std::string fired;
        // The length of the expected string decides how many triggers are sent; log growth is
        // measured per trigger, so earlier entries do not matter.
        for (std::size_t i = 0; i < c.fires.size(); ++i)
        {
            const std::size_t before = log.size();
            Trigger(count, 9);
            fired += log.size() > before ? '1' : '0';
        }
        EXPECT_EQ(fired, c.fires);
        if (!log.empty())
        {
            // The subject passes on.
            EXPECT_EQ(log[0], "p 9");
        }
    }
}

TEST_F(LogicNodesTest, CountTriggerResetsToItsStartAndTellsItsCount)
{
    auto* count = Add<kxCountTrigger>();
    count->start = 0;
    count->target = 3;
    auto* probe = Probe("p");
    count->links = {probe->id};
    // With the default operation the node fires at 0, 1 and 2 and is silent at 3, so four triggers
    // leave three entries and the counter past its target.
    for (int i = 0; i < 4; ++i)
    {
        Trigger(count);
    }
    EXPECT_EQ(log.size(), 3u);
    // Reset works while disabled, and a disabled node neither counts nor fires.
    count->enabled = 0;
    Reset(count);
    Trigger(count);
    EXPECT_EQ(count->current, 0);
    count->enabled = 1;
    // The reset put the counter back to 0 and the ignored trigger left it there, so the same four
    // triggers add three more entries, six in total.
    for (int i = 0; i < 4; ++i)
    {
        Trigger(count);
    }
    EXPECT_EQ(log.size(), 6u);

    // For 2 of 5, mode 0 gives the count, mode 1 what is left (5 - 2 = 3) and mode 2 both; mode 3
    // leaves the payload alone.
    count->target = 5;
    count->current = 2;
    EXPECT_EQ(Text(count, 0), u"2");
    EXPECT_EQ(Text(count, 1), u"3");
    EXPECT_EQ(Text(count, 2), u"2/5");
    EXPECT_EQ(Text(count, 3), u"unchanged");
    // INT_MIN - 1 does not fit an int, so the remainder has to wrap round to INT_MAX.
    count->target = INT_MIN;
    count->current = 1;
    EXPECT_EQ(Text(count, 1), u"2147483647");
}

TEST_F(LogicNodesTest, CountOperationsReadAndWriteTheEditorsTexts)
{
    // The index in this array is the operation's value, so the order here must follow the
    // constants. Unknown values and unknown texts both fall back to entry 0, "==".
    const char16_t* texts[] = {u"==", u"!=", u"<", u">", u"<=", u">=", u"%"};
    for (std::int32_t op = 0; op < 7; ++op)
    {
        EXPECT_EQ(kxCountTrigger::OpText(op), texts[op]);
        EXPECT_EQ(kxCountTrigger::ParseOp(texts[op]), op);
    }
    EXPECT_EQ(kxCountTrigger::OpText(7), u"==");
    EXPECT_EQ(kxCountTrigger::OpText(-1), u"==");
    EXPECT_EQ(kxCountTrigger::ParseOp(u"=<"), 0);
    EXPECT_EQ(kxCountTrigger::ParseOp(u""), 0);
}

TEST_F(LogicNodesTest, PassThroughsForwardTheSubjectAndTheDelayNodeComesLast)
{
    auto* delay = Add<kxDelayTrigger>();
    auto* dummy = Add<kxDummyTrigger>();
    delay->links = {Probe("after delay")->id};
    dummy->links = {Probe("after dummy")->id};
    auto* firer = Add<kxDummyTrigger>();
    // The delay node is linked first on purpose: plain link order would log "after delay" first,
    // so the opposite order shows that it holds its trigger back.
    firer->links = {delay->id, dummy->id};
    Trigger(firer, 77);
    EXPECT_EQ(log, (std::vector<std::string>{"after dummy 77", "after delay 77"}));
    // Disabled pass-throughs stop the trigger.
    log.clear();
    delay->enabled = 0;
    dummy->enabled = 0;
    Trigger(firer, 77);
    EXPECT_TRUE(log.empty());
}

TEST_F(LogicNodesTest, ResetsSpreadThroughDummiesEvenInACircle)
{
    auto* first = Add<kxDummyTrigger>();
    auto* second = Add<kxDummyTrigger>();
    auto* count = Add<kxCountTrigger>();
    count->start = 4;
    first->links = {second->id};
    // Closes the circle back to first, so a reset that did not stop at a node already being reset
    // would never end. The handles 0 and 12345 name no node and must be passed over, and second is
    // disabled to show that resets ignore the flag.
    second->links = {first->id, count->id, 0, 12345};
    second->enabled = 0;
    Reset(first);
    EXPECT_EQ(count->current, 4);
}

TEST_F(LogicNodesTest, EnableAndDisableNodesSwitchTheirLinks)
{
    auto* a = Probe("a");
    auto* b = Probe("b");
    auto* disable = Add<kxDisableTrigger>();
    auto* enable = Add<kxEnableTrigger>();
    // The handles without a node stand before b, so b is switched only if the walk goes on past
    // them.
    disable->links = {a->id, 0, 999, b->id};
    enable->links = {b->id};
    Trigger(disable);
    EXPECT_EQ(a->enabled, 0);
    EXPECT_EQ(b->enabled, 0);
    Trigger(enable);
    EXPECT_EQ(a->enabled, 0);
    EXPECT_EQ(b->enabled, 1);
    // They send no trigger; a disabled switch does nothing.
    EXPECT_TRUE(log.empty());
    // Probe a is still disabled from before, so a switch that ignored its own flag would show up
    // as a 1.
    enable->enabled = 0;
    enable->links = {a->id};
    Trigger(enable);
    EXPECT_EQ(a->enabled, 0);
}

TEST_F(LogicNodesTest, RandomTriggerPicksDistinctEnabledLinksFromTheEnginesGenerator)
{
    struct Case
    {
        const char* what;
        std::int32_t count;
        // Which of a, b, c are enabled.
        std::string enabled;
        std::vector<std::string> expected;
    };
    // From seed 1 the generator draws 41, 18467, 6334: 41 % 3 picks c, 18467 % 2 picks b, then a is left.
    const Case cases[] = {
        {"two of three", 2, "abc", {"c 5", "b 5"}},
        {"more than there are: each once", 5, "abc", {"c 5", "b 5", "a 5"}},
        {"disabled links are no candidates", 3, "a", {"a 5"}},
        {"all disabled", 2, "", {}},
        {"a count of 0", 0, "abc", {}},
        {"a negative count", -3, "abc", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        auto* random = Add<kxRandomTrigger>();
        random->count = c.count;
        for (const char* name : {"a", "b", "c"})
        {
            ProbeNode* probe = Probe(name);
            probe->enabled = c.enabled.find(name) != std::string::npos ? 1 : 0;
            random->links.push_back(probe->id);
        }
        // A node that does not answer kxTriggerEnabled is never a candidate.
        auto* silent = new SilentEntity();
        // Linked last on purpose: were it counted among four candidates, 41 % 4 = 1 would pick b
        // first instead of c.
        manager.Add(silent);
        random->links.push_back(silent->id);
        // Seeded again for each case, so that the first draw is 41 whatever the case before has
        // used up.
        platform::SeedRand(1);
        Trigger(random);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(LogicNodesTest, RandomTriggerAsksSomeOfItsLinksForTargets)
{
    auto* random = Add<kxRandomTrigger>();
    random->count = 2;
    std::vector<std::int32_t> all;
    for (int i = 0; i < 3; ++i)
    {
        auto* target = Add<LogicTargetNode>();
        target->enabled = 0; // asked whether enabled or not
        random->links.push_back(target->id);
        all.push_back(target->id);
    }
    // The random node's own flag does not matter for target requests either.
    random->enabled = 0;
    platform::SeedRand(1);
    kxTriggerTargets targets{4};
    EXPECT_EQ(SendGetTriggerTarget(&manager, random->id, targets), 1);
    // The 4 was in the list beforehand and stays. 41 % 3 = 2 takes the last target, then 18467 % 2
    // = 1 takes the second of the two left.
    EXPECT_EQ(targets, (kxTriggerTargets{4, all[2], all[1]}));
}

} // namespace
