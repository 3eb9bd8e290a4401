/*
 * Checks the item-giving node from two sides. The first two tests trigger it on cars and read the
 * weapon, special and boost afterwards, along with the subject that reaches the next node. The
 * other two build nodes from script data or source text and check how fields depend on the
 * version, survive saving and resolve labels to handles.
 */
#include <gtest/gtest.h>

#include "CarItemFixture.h"
#include "game/mission/actions/ControlItem.h"
#include "game/mission/actions/GiveItem.h"
#include "tools/script/ScriptSource.h"

namespace
{

using GiveItemTest = CarItemFixture;

TEST_F(GiveItemTest, EachKindEquipsOrStripsTheCar)
{
    // Each row is the state after the gift. Every car starts with a mine weapon and a boost of
    // 0.25, so an empty weapon means it was taken away, and only kind 3 fills the boost to 1.
    const struct
    {
        std::int32_t kind;
        std::string weapon;
        bool hasSpecial;
        float boost;
    } kinds[] = {
        {0, "", false, 0.25f},
        {1, "kxCarMine", false, 0.25f},
        {2, "", true, 0.25f},
        {3, "kxCarMine", true, 1.0f},
        {4, "kxCarMine", true, 0.25f},
        {5, "kxCarAirStrike", true, 0.25f},
        {6, "kxCarFlamer", true, 0.25f},
        {7, "kxCarMine", true, 0.25f},
        {8, "kxCarMiniGun", true, 0.25f},
        {9, "kxCarMissile", true, 0.25f},
        {10, "kxCarRocket", true, 0.25f},
        {11, "kxCarMine", true, 0.25f},
        {-1, "kxCarMine", true, 0.25f},
    };
    for (const auto& k : kinds)
    {
        kxCar* car = NewCar();
        GiveCarMine(car, 1);
        car->boost->amount = 0.25f;
        auto* give = Add<kxGiveItem>();
        give->targetNodes = {Add<ListNode>(std::vector<std::int32_t>{car->id})->id};
        give->kind = k.kind;
        // The subject 3 is not the list, so the car is reached through targetNodes.
        Trigger(give, 3);
        EXPECT_EQ(WeaponName(car), k.weapon) << k.kind;
        EXPECT_EQ(car->special != nullptr, k.hasSpecial) << k.kind;
        EXPECT_EQ(car->boost->amount, k.boost) << k.kind;
        if (k.kind == kxGiveItem::kRock)
        {
            ASSERT_NE(dynamic_cast<kxCarRock*>(car->special), nullptr);
            EXPECT_EQ(car->special->on, 1) << "the rock is switched on";
        }
    }
}

// Every car a target node answers, or only the last; what is no car is passed over; the subject when no
// target nodes are set.
TEST_F(GiveItemTest, LastTargetOnlyAndTheSubjectStandIn)
{
    for (const std::uint8_t lastOnly : {0, 1})
    {
        kxCar* cars[3] = {NewCar(), NewCar(), NewCar()};
        auto* notACar = Add<ListNode>();
        // The third car is last in the list, so it is the one that lastOnly picks. The list node
        // in second place has a live handle but is no car.
        auto* source = Add<ListNode>(std::vector<std::int32_t>{cars[0]->id, notACar->id, cars[1]->id, cars[2]->id});
        auto* give = Add<kxGiveItem>();
        give->kind = kxGiveItem::kMissile;
        give->lastOnly = lastOnly;
        auto* next = Add<ProbeNode>(log, "next");
        give->links = {next->id};
        log.clear();
        Trigger(give, source->id);
        // A new car has no weapon, so an empty name means this car was passed over.
        EXPECT_EQ(WeaponName(cars[0]), lastOnly != 0 ? "" : "kxCarMissile");
        EXPECT_EQ(WeaponName(cars[1]), lastOnly != 0 ? "" : "kxCarMissile");
        EXPECT_EQ(WeaponName(cars[2]), "kxCarMissile");
        EXPECT_EQ(log, std::vector<std::string>{"next " + std::to_string(source->id)}) << "the subject goes on";

        // With target nodes, the node passes on its own handle and answers with its nodes' targets.
        give->targetNodes = {source->id};
        log.clear();
        Trigger(give, 99);
        EXPECT_EQ(log, std::vector<std::string>{"next " + std::to_string(give->id)});
        kxTriggerTargets asked;
        kxSend(give, kxGetTriggerTarget, asked);
        // The answer is the raw list: all four handles, including the one that is no car, even
        // when lastOnly armed a single car.
        EXPECT_EQ(asked, source->handles);
    }
}

// The last-target byte exists from data version 17; saving keeps the kind written and wraps it by 11.
TEST_F(GiveItemTest, ScriptsOfVersion16And17AndSavingAKindPastTheTable)
{
    for (const std::int32_t version : {16, 17})
    {
        // The script sets lastOnly to 1 for both versions, so the 0 expected at version 16 comes
        // from the reader leaving the field out.
        auto* give = ReadNode<kxGiveItem>(
            ScriptNode("kxGiveItem", {1}, {{"targets", std::vector<std::int32_t>{1}}, {"kind", 14}, {"lastOnly", 1}}),
            version);
        ASSERT_NE(give, nullptr);
        EXPECT_EQ(give->kind, 14);
        EXPECT_EQ(give->lastOnly, version >= 17 ? 1 : 0);
        ASSERT_EQ(give->targetNodes.size(), 1u);
        // Links and targets both name script node 1. They are read after the version-dependent
        // byte, so a byte too many or too few would upset them.
        EXPECT_EQ(give->links, give->targetNodes) << "the base fields follow";

        const std::vector<std::uint8_t> saved = WrittenBack(manager, {give->id});
        EXPECT_EQ(give->kind, 3) << "the node goes on with 14 mod 11";
        // The saved bytes are read into the same manager as a second node. The first one already
        // holds 3, so the 14 can only come from the bytes.
        std::vector<std::int32_t> again;
        ASSERT_TRUE(ReadScriptBytes(manager, saved, again));
        EXPECT_EQ(NodeAt<kxGiveItem>(manager, again[0])->kind, 14) << "what was saved is the kind as it was";
        DeleteAll(manager);
    }
}

// A script's source names the nodes of these fields by label, as it names links.
TEST_F(GiveItemTest, SourcesNameTheNodesOfNodeFieldsByLabel)
{
    kxScript script;
    std::string error;
    // Labels a and b are used before the lines that define them, so a reference may point forward.
    ASSERT_TRUE(ParseScriptSource("version 41\n"
                                  "node give kxGiveItem targets=a,b kind=7\n"
                                  "node ctl kxControlItem sources=b aim=a\n"
                                  "node a kxDummyTrigger\n"
                                  "node b kxDummyTrigger\n"
                                  "root give ctl\n",
                                  script, error))
        << error;
    std::vector<std::int32_t> roots;
    ASSERT_TRUE(ReadScript(manager, script, roots));
    auto* give = NodeAt<kxGiveItem>(manager, roots[0]);
    auto* control = NodeAt<kxControlItem>(manager, roots[1]);
    ASSERT_NE(give, nullptr);
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(give->targetNodes.size(), 2u);
    // The order of targets=a,b is kept: a is at index 0 and b at index 1, which ties the other
    // node's fields to the same two nodes.
    EXPECT_EQ(control->sourceNodes, std::vector<std::int32_t>{give->targetNodes[1]});
    EXPECT_EQ(control->aimNode, give->targetNodes[0]);

    // The first text names a label that no node carries. The second gives two labels to aim, which
    // holds a single handle.
    for (const char* bad : {"node g kxGiveItem targets=nobody\nroot g\n", "node c kxControlItem aim=c,c\nroot c\n"})
    {
        EXPECT_FALSE(ParseScriptSource(bad, script, error)) << bad;
    }
}

} // namespace
