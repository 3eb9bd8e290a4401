/*
 * Drives mission action nodes against cars held by one entity manager. Each test lists its victims
 * in ListNode objects, then either links those lists to the node or passes one as the subject of
 * Trigger. Results are read back by looking handles up in the manager and from the shared log that
 * probe nodes write to. The fixture must fill DamageScale before any hurt node runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "CarItemFixture.h"
#include "game/common/DamageScale.h"
#include "game/mission/actions/EntityActions.h"

namespace
{

class EntityActionsTest : public CarItemFixture
{
protected:
    // Damage counts in full: the table is the world's, and there is none here.
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so it has to be called here or the car
        // fixture is never prepared.
        CarItemFixture::SetUp();
        for (auto& row : DamageScale)
        {
            std::fill(std::begin(row), std::end(row), 1.0f);
        }
    }

    // A hurt node that kills whatever its target nodes name.
    kxHurtEntity* Killer(std::vector<std::int32_t> targetNodes)
    {
        // The node is only built here. The caller triggers it with subject 0, so the target nodes
        // alone decide who is hit.
        auto* hurt = Add<kxHurtEntity>();
        hurt->targetNodes = std::move(targetNodes);
        hurt->damageKind = kxDamagePayload::kExplosion;
        // Large enough that one trigger is one death, which the counts in the killed-event test
        // rely on.
        hurt->amount = 1.0e7f;
        return hurt;
    }
};

TEST_F(EntityActionsTest, DestroyDeletesTheTargetsOfEachLinkOnce)
{
    kxCar* a = NewCar();
    kxCar* b = NewCar();
    kxCar* kept = NewCar();
    // Neither 0 nor 4242 names an entity of this test, so the node has to pass over them and still
    // reach the second link.
    auto* first = Add<ListNode>(std::vector<std::int32_t>{a->id, 0, 4242});
    auto* second = Add<ListNode>(std::vector<std::int32_t>{b->id});
    auto* destroy = Add<kxDestroyEntity>();
    destroy->links = {first->id, second->id};
    // The handles are copied first because a and b dangle once the trigger has deleted the cars.
    const std::int32_t ids[] = {a->id, b->id};
    Trigger(destroy, 0);
    for (const std::int32_t id : ids)
    {
        EXPECT_EQ(manager.FindEntity(id), nullptr);
    }
    EXPECT_NE(manager.FindEntity(kept->id), nullptr);

    destroy->enabled = 0;
    first->handles = {kept->id};
    Trigger(destroy, 0);
    EXPECT_NE(manager.FindEntity(kept->id), nullptr) << "a disabled node does nothing";
}

TEST_F(EntityActionsTest, DestroyAIDriverRemovesTheDriverAndKeepsTheCarOnRequest)
{
    // Both values go through the same checks: the car outlives its driver with 0 as well as with
    // 1.
    for (const std::uint8_t keep : {0, 1})
    {
        SCOPED_TRACE(static_cast<int>(keep));
        kxCar* car = NewCar();
        kxCar* bare = NewCar();
        const std::int32_t driverId = Drive(car)->id;
        auto* cars = Add<ListNode>(std::vector<std::int32_t>{car->id, bare->id});
        auto* node = Add<kxDestroyAIDriver>();
        node->keepCar = keep;
        node->links = {cars->id};
        Trigger(node, 0);
        EXPECT_EQ(manager.FindEntity(driverId), nullptr);
        ASSERT_NE(manager.FindEntity(car->id), nullptr);
        EXPECT_EQ(car->GetDriver(), nullptr);
        EXPECT_NE(manager.FindEntity(bare->id), nullptr) << "a car without a driver is left alone";
    }
}

TEST_F(EntityActionsTest, HurtWithoutTargetNodesDamagesTheSubjectsTargetsAsTheAttacker)
{
    kxCar* victim = NewCar();
    kxCar* attacker = NewCar();
    victim->health = victim->maxHealth = 1000.0f;
    auto* subject = Add<ListNode>(std::vector<std::int32_t>{victim->id});
    auto* attackers = Add<ListNode>(std::vector<std::int32_t>{4242, attacker->id});
    auto* probe = Add<ProbeNode>(log, "after");
    auto* hurt = Add<kxHurtEntity>();
    hurt->attackerNode = attackers->id;
    hurt->amount = 300.0f;
    hurt->damageKind = kxDamagePayload::kExplosion;
    hurt->links = {probe->id};
    // The subject is the list, not the car, so the node has to ask it for its targets.
    Trigger(hurt, subject->id);
    EXPECT_LT(victim->health, 1000.0f);
    // The probe logs the subject it receives: the hurt node passes on its own handle, not that of
    // the list.
    EXPECT_EQ(log, (std::vector<std::string>{"after " + std::to_string(hurt->id)}));
}

TEST_F(EntityActionsTest, KilledEventFiresOnEveryDeathOrOnceAllAreDead)
{
    const struct
    {
        std::int32_t fireMode;
        std::int32_t referKiller;
        std::size_t firings;
    } cases[] = {{kxEntityKilledEvent::kEveryDeath, 0, 3}, {kxEntityKilledEvent::kAllDead, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fireMode);
        log.clear();
        std::vector<std::int32_t> cars;
        for (int i = 0; i < 3; ++i)
        {
            cars.push_back(NewCar()->id);
        }
        auto* group = Add<ListNode>(cars);
        auto* probe = Add<ProbeNode>(log, "fired");
        auto* event = Add<kxEntityKilledEvent>();
        event->fireMode = c.fireMode;
        event->referKiller = c.referKiller;
        event->links = {probe->id};
        // Triggered by a node: it watches that node's targets.
        Trigger(event, group->id);
        EXPECT_EQ(event->watched, cars);
        // One list and one hurt node per car make the deaths come one after another, so the
        // all-dead mode must stay quiet for the first two.
        for (const std::int32_t car : cars)
        {
            auto* each = Add<ListNode>(std::vector<std::int32_t>{car});
            Trigger(Killer({each->id}), 0);
        }
        EXPECT_EQ(log.size(), c.firings);
        EXPECT_TRUE(event->watched.empty());
        // Only the last victim is reported, not all three.
        kxTriggerTargets reported;
        manager.HandleById(event->id, kxGetTriggerTarget, reported);
        // A node's damage has no source: the dead car counts as its own killer.
        EXPECT_EQ(reported, (kxTriggerTargets{cars.back()}));
    }
}

TEST_F(EntityActionsTest, KilledEventTriggeredByAnEntityWatchesTheEntityItself)
{
    kxCar* car = NewCar();
    auto* event = Add<kxEntityKilledEvent>();
    Trigger(event, car->id);
    EXPECT_EQ(event->watched, (std::vector<std::int32_t>{car->id}));
}

TEST_F(EntityActionsTest, ModifyCharacterNeitherActsNorFires)
{
    auto* probe = Add<ProbeNode>(log, "probe");
    auto* modify = Add<kxModifyCharacter>();
    modify->links = {probe->id};
    Trigger(modify, 0);
    EXPECT_TRUE(log.empty());
}

} // namespace
