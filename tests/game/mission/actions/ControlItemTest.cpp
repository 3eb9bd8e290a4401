/*
 * Drives two trigger nodes, one that compares sets of handles and one that works the weapon, aim,
 * horn or boost of cars, against entities held by the fixture's manager. List nodes act as sources
 * that answer with fixed handles, and probe nodes write to a shared log which link fired and with
 * what subject. The behaviour tests wire nodes together by id, send a trigger and then read the
 * log or the car's own state. The version tests read the same fields from script data on both
 * sides of a version step, to pin what older data falls back to.
 */
#include <gtest/gtest.h>

#include "CarItemFixture.h"
#include "game/effects/projectiles/Missile.h"
#include "game/mission/actions/ControlItem.h"

namespace
{

using CompareTriggerTest = CarItemFixture;
using ControlItemTest = CarItemFixture;

// The handles answered on a side are pooled before the two sides are compared. In the first case
// the right nodes pool to 3 and 2, handle 2 is also on the left, and the own links fire; operation
// 1 swaps the outcome. An empty side shares nothing, so it counts as unequal. The subject is asked
// for the left side when no left node gives a handle.
TEST_F(CompareTriggerTest, TheSetsDecideBetweenOwnAndElseLinks)
{
    using Handles = std::vector<std::int32_t>;
    const struct
    {
        const char* what;
        std::vector<Handles> left;
        std::vector<Handles> right;
        Handles subject;
        std::int32_t operation;
        const char* fired;
    } cases[] = {
        {"shared handle", {{1, 2}}, {{3}, {2}}, {}, 0, "own"},
        {"shared handle, !=", {{1, 2}}, {{2}}, {}, 1, "else"},
        {"nothing shared", {{1}}, {{2}}, {}, 0, "else"},
        {"nothing shared, !=", {{1}}, {{2}}, {}, 1, "own"},
        {"right answers nothing", {{1}}, {{}}, {}, 0, "else"},
        {"right answers nothing, !=", {{1}}, {{}}, {}, 1, "own"},
        {"no left nodes: the subject's", {}, {{5}}, {5}, 0, "own"},
        {"silent left nodes: the subject's", {{}, {}}, {{5}}, {5}, 0, "own"},
        {"left answers: the subject is not asked", {{4}}, {{5}}, {5}, 0, "else"},
        {"empty everywhere", {}, {}, {}, 0, "else"},
        {"an operation past the editor's", {{1}}, {{1}}, {}, 7, "own"},
    };
    for (const auto& c : cases)
    {
        auto* compare = Add<kxCompareTrigger>();
        for (const Handles& answer : c.left)
        {
            compare->leftNodes.push_back(Add<ListNode>(answer)->id);
        }
        for (const Handles& answer : c.right)
        {
            compare->rightNodes.push_back(Add<ListNode>(answer)->id);
        }
        compare->operation = c.operation;
        compare->links = {Add<ProbeNode>(log, "own")->id};
        compare->elseLinks = {Add<ProbeNode>(log, "else")->id};
        auto* subject = Add<ListNode>(c.subject);
        // The log outlives a case, and the check below expects exactly one entry.
        log.clear();
        Trigger(compare, subject->id);
        // The compare node names itself as the subject of the link it fires, not the subject it
        // was triggered with.
        EXPECT_EQ(log, std::vector<std::string>{std::string(c.fired) + " " + std::to_string(compare->id)}) << c.what;
    }
    EXPECT_EQ(std::u16string(kxCompareTrigger::OpText(1)), u"!=");
    // A code without a text of its own shows as ==, and an unknown text parses to 0, the operation
    // that fires the own links on a match.
    EXPECT_EQ(std::u16string(kxCompareTrigger::OpText(5)), u"==");
    EXPECT_EQ(kxCompareTrigger::ParseOp(u"!="), 1);
    EXPECT_EQ(kxCompareTrigger::ParseOp(u"<>"), 0);
}

TEST_F(CompareTriggerTest, ElseLinksAreReadFromVersion6)
{
    // Both versions are given the same else list, so the size of 0 at version 5 comes from the
    // version alone.
    for (const std::int32_t version : {5, 6})
    {
        auto* compare = ReadNode<kxCompareTrigger>(
            ScriptNode("kxCompareTrigger", {},
                       {{"operation", 1}, {"right", std::vector<std::int32_t>{1}}, {"left", std::vector<std::int32_t>{}},
                        {"else", std::vector<std::int32_t>{1}}}),
            version);
        ASSERT_NE(compare, nullptr);
        EXPECT_EQ(compare->operation, 1);
        EXPECT_EQ(compare->rightNodes.size(), 1u);
        EXPECT_EQ(compare->elseLinks.size(), version >= 6 ? 1u : 0u);
        DeleteAll(manager);
    }
}

// Start fires a missile once per trigger; Stop releases a chain gun; only the last car with last-only.
TEST_F(ControlItemTest, TheWeaponFiresOrStopsOnTheCarsTheSourcesName)
{
    // Each car needs both a driver and a gun before the control node is triggered. Item and value
    // keep their defaults, which here act as the weapon and as start.
    kxCar* cars[3] = {NewCar(), NewCar(), NewCar()};
    for (kxCar* car : cars)
    {
        Drive(car);
        GiveCarMiniGun(car, 1);
    }
    auto* source = Add<ListNode>(std::vector<std::int32_t>{cars[0]->id, cars[1]->id, cars[2]->id});
    auto* control = Add<kxControlItem>();
    control->sourceNodes = {source->id};
    // The source answers the cars in the order 0, 1, 2, so last-only picks cars[2].
    control->lastOnly = 1;
    Trigger(control, 0);
    const auto firing = [&](int i) { return static_cast<kxCarMiniGun*>(cars[i]->weapon)->firing; };
    EXPECT_EQ(firing(0), 0);
    EXPECT_EQ(firing(1), 0);
    EXPECT_EQ(firing(2), 1);
    // Car 0 has been idle so far, so its gun firing now shows that the whole list is served.
    control->lastOnly = 0;
    Trigger(control, 0);
    EXPECT_EQ(firing(0), 1);
    control->value = 0;
    Trigger(control, 0);
    EXPECT_EQ(firing(0), 0) << "Stop releases the trigger";
    EXPECT_EQ(firing(2), 0);

    GiveCarMissile(cars[0], 1);
    control->value = 1;
    // A source that names car 0 alone keeps the two mini gun cars out of the missile count.
    control->sourceNodes = {Add<ListNode>(std::vector<std::int32_t>{cars[0]->id})->id};
    const auto missiles = [&] {
        int n = 0;
        for (const auto& entry : manager.entities)
        {
            n += dynamic_cast<kxMissile*>(entry.second) != nullptr ? 1 : 0;
        }
        return n;
    };
    // No stop is sent between the shots: the second trigger must add a second missile by itself,
    // where a held trigger would leave the count at 1.
    for (int shot = 1; shot <= 2; ++shot)
    {
        Trigger(control, 0);
        EXPECT_EQ(missiles(), shot);
    }
}

// No source nodes are set, so the car is taken from the subject's answer. That answer also holds
// the aim node's id, which is no car and must be passed over.
TEST_F(ControlItemTest, AimBoostHornAndTheSubjectPassedOn)
{
    kxCar* car = NewCar();
    kxDriver* driver = Drive(car);
    auto* aim = Add<ListNode>(std::vector<std::int32_t>{77, 88});
    auto* control = Add<kxControlItem>();
    control->item = kxControlItem::kSpecial;
    control->aimNode = aim->id;
    auto* next = Add<ProbeNode>(log, "next");
    control->links = {next->id};
    auto* subject = Add<ListNode>(std::vector<std::int32_t>{car->id, aim->id});
    Trigger(control, subject->id);
    // The aim node answers 77 and 88, and the last handle wins.
    EXPECT_EQ(driver->aimTarget, 88);
    EXPECT_EQ(driver->lastTarget, 88);
    EXPECT_EQ(car->special->on, 0) << "Special only aims";
    // Unlike the compare node, this one hands on the subject it was given, so nodes further down
    // can ask the same subject for the same cars.
    EXPECT_EQ(log, std::vector<std::string>{"next " + std::to_string(subject->id)});

    // An aim node that answers nothing leaves the aim alone.
    aim->handles.clear();
    control->item = kxControlItem::kHorn;
    Trigger(control, subject->id);
    EXPECT_EQ(driver->aimTarget, 88);
    EXPECT_EQ(car->special->on, 1);
    control->value = 0;
    Trigger(control, subject->id);
    EXPECT_EQ(car->special->on, 0);

    car->boost->amount = 1.0f;
    control->item = kxControlItem::kBoost;
    // The value is still 0 from switching the horn off and has to go back to 1 to start the boost.
    control->value = 1;
    Trigger(control, subject->id);
    EXPECT_EQ(car->boost->active, 1);
}

TEST_F(ControlItemTest, LastOnlyIsReadFromVersion17)
{
    for (const std::int32_t version : {16, 17})
    {
        auto* control = ReadNode<kxControlItem>(ScriptNode("kxControlItem", {1},
                                                          {{"sources", std::vector<std::int32_t>{1}},
                                                           {"item", 3},
                                                           {"value", 0},
                                                           {"aim", 1},
                                                           {"lastOnly", 1}}),
                                               version);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->item, 3);
        EXPECT_EQ(control->value, 0);
        // The script holds the aim as a node index, which reading turns into the handle of an
        // entity; a 0 here would mean no aim node.
        EXPECT_NE(control->aimNode, 0);
        EXPECT_EQ(control->lastOnly, version >= 17 ? 1 : 0);
        EXPECT_EQ(control->links.size(), 1u);
        DeleteAll(manager);
    }
}

} // namespace
