/*
 * Flies a boss helicopter against test targets and checks its salvos, approach, smoke, death,
 * choice of target and network messages. No world loop runs here: a test spawns the chopper with
 * the ids of its sources, sends it update messages at 75 steps a second and reads its fields
 * afterwards. The targets are asked for place and priority as the chopper steps, so a test can
 * change them between two steps. Random seed and global damage factors are set before each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "car/CarTestSupport.h"
#include "engine/net/NetNode.h"
#include "game/common/DamageScale.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/vehicles/bosses/ChopperBoss.h"
#include "platform/core/Rand.h"

namespace
{

const kxTypeName AskTargets("kxGetTriggerTarget");

// Answers kxTargetMessage with its place and priority, and kxEntityKilled by counting.
class Prey final : public kxEntity
{
    KX_DECLARE_TYPE(Prey)
    KX_DECLARE_HANDLERS(Prey, kxEntity, kxOn<kxTargetMessage, &Prey::OnTarget>,
                        kxOn<kxEntityKilled, &Prey::OnKilled>)

public:
    // Reads the fields at the moment of the question, so a place or priority changed by a test
    // counts from the next question on.
    void OnTarget(kxTargetPayload* payload)
    {
        payload->position = position;
        payload->health = 1.0f;
        payload->priority = priority;
    }
    void OnKilled(const kxEntityKilledPayload* payload) { deaths.push_back(*payload); }

    Vec3 position;
    float priority = 1.0f;
    std::vector<kxEntityKilledPayload> deaths;
};

// A mission node standing for its targets.
class SourceNode final : public kxEntity
{
    KX_DECLARE_TYPE(SourceNode)
    KX_DECLARE_HANDLERS(SourceNode, kxEntity, kxOn<AskTargets, &SourceNode::OnTargets>)

public:
    void OnTargets(std::vector<std::int32_t>* list)
    {
        list->insert(list->end(), targets.begin(), targets.end());
    }
    std::vector<std::int32_t> targets;
};

class ChopperBossTest : public CarFixture
{
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        platform::SeedRand(39);
        // This table is global and outlives the test. Factors of 1 let the death test work out
        // health by plain arithmetic; TearDown leaves 0 behind, so a test needing other values
        // must set them itself.
        for (float& factor : DamageScale[2])
        {
            factor = 1.0f;
        }
        prey = new Prey();
        entities.Add(prey);
    }
    void TearDown() override
    {
        for (float& factor : DamageScale[2])
        {
            factor = 0.0f;
        }
        CarFixture::TearDown();
    }

    // Returns the chopper even if its own Spawn reports failure. EXPECT_TRUE is used because the
    // ASSERT macros return without a value and fit only void functions.
    kxChopperBoss* Spawn(const Vec3& at, std::vector<std::int32_t> sources)
    {
        auto* chopper = new kxChopperBoss();
        EXPECT_TRUE(chopper->Spawn(at, IdentityQuaternion, sources, entities.NewId()));
        return chopper;
    }
    static void Step(kxChopperBoss* chopper, int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
        {
            float dt = kStep;
            kxSend(chopper, kxUpdate, dt);
        }
    }
    static float Horizontal(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

    static constexpr float kStep = 1.0f / 75.0f;
    Prey* prey = nullptr;
};

// Works out the launches from salvoCount alone. A rise marks a new salvo and gives its size, a
// fall marks a rocket leaving. In a salvo of 3, the fall from 3 to 2 is the first launch, because
// the count before it equals the size; the falls to 1 and 0 are later ones.
TEST_F(ChopperBossTest, FirstSalvoAfterThreeAndAHalfSecondsThenSalvosOfTwoToSixWithPausesOfFiveToTen)
{
    kxChopperBoss* chopper = Spawn(Vec3{0.0f, 300.0f, 500.0f}, {prey->id});
    struct Launch
    {
        float time;
        bool firstOfSalvo;
    };
    std::vector<Launch> launches;
    std::vector<std::int32_t> salvoSizes;
    std::int32_t before = 0;
    for (int i = 0; i < 75 * 60; ++i)
    {
        Step(chopper);
        if (chopper->salvoCount > before)
        {
            salvoSizes.push_back(chopper->salvoCount);
            before = chopper->salvoCount;
            continue;
        }
        if (chopper->salvoCount < before)
        {
            const bool first = launches.empty() || salvoSizes.back() == before;
            launches.push_back({chopper->time, first});
        }
        before = chopper->salvoCount;
    }
    // Four salvos fit into the 60 s even at the longest gaps allowed below: six rockets take five
    // gaps of 1 s, the next salvo follows within 11 s, so the fourth starts at about 3.5 + 3 * 16
    // = 51.5 s.
    ASSERT_GE(salvoSizes.size(), 4u);
    for (const std::int32_t size : salvoSizes)
    {
        EXPECT_GE(size, 2);
        EXPECT_LE(size, 6);
    }
    ASSERT_FALSE(launches.empty());
    // The pause of 3.5 s runs out after the turn-in step; the rocket leaves on the next.
    EXPECT_NEAR(launches.front().time, 3.5f + 2.0f * kStep, 1.5f * kStep);
    for (std::size_t i = 1; i < launches.size(); ++i)
    {
        SCOPED_TRACE(i);
        const float gap = launches[i].time - launches[i - 1].time;
        if (launches[i].firstOfSalvo)
        {
            EXPECT_GE(gap, 5.0f);
            EXPECT_LE(gap, 11.0f + 2.0f * kStep);
        }
        else
        {
            EXPECT_GE(gap, 0.25f);
            EXPECT_LE(gap, 1.0f + 2.0f * kStep);
        }
    }
}

TEST_F(ChopperBossTest, ClosesInAtFiveHundredPerSecondAndStopsAtAThousand)
{
    // At 500 per second the first row covers 500 of its 3000. The second could cover 5000 but
    // halts at 1000. The third starts inside that limit and must neither advance nor back away.
    const struct
    {
        float start;
        float seconds;
        float distance;
    } cases[] = {{3000.0f, 1.0f, 2500.0f}, {3000.0f, 10.0f, 1000.0f}, {800.0f, 2.0f, 800.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        kxChopperBoss* chopper = Spawn(Vec3{0.0f, 300.0f, c.start}, {prey->id});
        // One step at full speed covers 500 / 75, about 6.7, so the tolerance of 10 below allows
        // for a step more or less.
        Step(chopper, static_cast<int>(std::lround(c.seconds * 75.0f)));
        // The turn-in step moves 250 / 75 sideways.
        EXPECT_NEAR(Horizontal(chopper->box.GetPosition(), prey->position), c.distance, 10.0f);
        chopper->Delete();
    }
}

TEST_F(ChopperBossTest, SmokesByHealthBand)
{
    auto* smoke = new SmokeMaker(u"Smoke.KXT");
    entities.Add(smoke);
    kxChopperBoss* chopper = Spawn(Vec3{0.0f, 300.0f, 500.0f}, {prey->id});
    // One chopper goes through the rows with falling health. No smoke at 0.40 and smoke at 0.39
    // pin the upper edge closely; the other rows show the blend changing by 0.24 and the shade
    // going from 1 to 0 by 0.04.
    const struct
    {
        float health;
        bool smokes;
        std::int16_t blend;
        float shade;
    } cases[] = {{0.40f, false, 0, 0.0f},
                 {0.39f, true, kxParticle::kAdditive, 1.0f},
                 {0.24f, true, kxParticle::kModulate, 1.0f},
                 {0.04f, true, kxParticle::kModulate, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.health);
        // Without this the puffs of earlier rows would be counted again.
        smoke->ReleaseAll();
        chopper->health = c.health * kxChopperBoss::kMaxHealth;
        Step(chopper);
        ASSERT_EQ(smoke->active.size(), c.smokes ? 1u : 0u) << "one puff per step of 1/75 s";
        if (c.smokes)
        {
            EXPECT_EQ(smoke->active.back()->blend, c.blend);
            EXPECT_EQ(smoke->active.back()->colour.r, c.shade);
        }
    }
}

// Bullets of 4000 take off 400 and leave 3600. The blast counts in full, so 5000 ends it with
// health held at 0; at a tenth it would leave 3100. The listener is added twice and the blast sent
// twice, yet one report must arrive.
TEST_F(ChopperBossTest, ReportsItsDeathOnceAndCountsBulletsAtATenth)
{
    kxChopperBoss* chopper = Spawn(Vec3{0.0f, 300.0f, 500.0f}, {prey->id});
    kxEntityListenerPayload listen{prey->id};
    kxSend(chopper, kxAddEntityListener, listen);
    kxSend(chopper, kxAddEntityListener, listen);
    kxDamagePayload bullets;
    bullets.type = kxDamagePayload::kBullet;
    bullets.amount = 4000.0f;
    kxSend(chopper, kxDamageMessage, bullets);
    EXPECT_FLOAT_EQ(chopper->health, 3600.0f);
    kxDamagePayload blast;
    blast.type = kxDamagePayload::kExplosion;
    blast.amount = 5000.0f;
    blast.source = prey;
    kxSend(chopper, kxDamageMessage, blast);
    kxSend(chopper, kxDamageMessage, blast);
    EXPECT_EQ(chopper->health, 0.0f);
    EXPECT_EQ(chopper->state, kxChopperBoss::kDestroyed);
    ASSERT_EQ(prey->deaths.size(), 1u);
    EXPECT_EQ(prey->deaths[0].killerId, prey->id);
    EXPECT_EQ(prey->deaths[0].killedId, chopper->id);
    // Down it goes.
    const float height = chopper->box.GetPosition().y;
    Step(chopper, 75);
    EXPECT_NEAR(chopper->box.GetPosition().y, height - 100.0f, 1.0f);
}

// The prey has no list of targets and stands for itself with priority 1. The node answers with two
// ids, of priority 0 and 2, so the choice falls on the second prey although it is not itself a
// source.
TEST_F(ChopperBossTest, PicksTheTargetOfHighestPriorityAmongItsSourcesTargets)
{
    auto* second = new Prey();
    second->priority = 2.0f;
    entities.Add(second);
    auto* ignored = new Prey();
    ignored->priority = 0.0f;
    entities.Add(ignored);
    auto* node = new SourceNode();
    node->targets = {ignored->id, second->id};
    entities.Add(node);
    // A source that is gone stands for itself and answers nothing.
    kxChopperBoss* chopper = Spawn(Vec3{0.0f, 300.0f, 500.0f}, {prey->id, 99999, node->id});
    Step(chopper);
    EXPECT_EQ(chopper->targetId, second->id);

    // Nobody with a priority: the chopper stays where it is.
    prey->priority = 0.0f;
    second->priority = 0.0f;
    const Vec3 before = chopper->box.GetPosition();
    Step(chopper, 10);
    EXPECT_EQ(chopper->box.GetPosition(), before);
}

TEST_F(ChopperBossTest, PeerMessagesComeOnlyFromTheHostAndOnlyWhole)
{
    kxChopperBoss* chopper = Spawn(Vec3{0.0f, 300.0f, 500.0f}, {prey->id});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row has an x of its own, so the place shows whether that very message was taken. The
    // accepted row comes first and moves the chopper to 50; the refused ones must then leave it
    // there.
    const struct
    {
        const char* what;
        std::int32_t sender;
        std::int32_t size;
        float x;
        float w;
        bool moved;
    } cases[] = {
        {"from the host", kHostSender, 32, 50.0f, 1.0f, true},
        {"from a client on the host", 5, 32, 60.0f, 1.0f, false},
        {"cut short", kHostSender, 31, 70.0f, 1.0f, false},
        {"position not a number", kHostSender, 32, nan, 1.0f, false},
        {"rotation infinite", kHostSender, 32, 80.0f, inf, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Vec3 before = chopper->box.GetPosition();
        kxChopperDataPayload data;
        data.position[0] = c.x;
        data.rotation[3] = c.w;
        data.targetId = prey->id;
        // Handle is called directly because the test has to choose the size and the sender itself.
        chopper->Handle(kxChopperData.Id(), &data, c.size, c.sender);
        const Vec3 after = chopper->box.GetPosition();
        // A NaN equals nothing, not even itself, so for that row the comparison with the old place
        // below is what decides.
        EXPECT_EQ(after.x == c.x, c.moved);
        if (!c.moved)
        {
            EXPECT_EQ(after, before);
        }
    }
    kxChopperRocketPayload rocket;
    rocket.position[1] = nan;
    EXPECT_EQ(chopper->Handle(kxChopperRocket.Id(), &rocket, 28, 7), 0) << "a client's launch is refused";
}

} // namespace
