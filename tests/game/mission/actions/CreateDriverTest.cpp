// The create-driver nodes: their fields by data version, which car gets a driver, the replaced driver, the
// local player they make and the reset.
#include <gtest/gtest.h>

#include "CarItemFixture.h"
#include "game/mission/actions/CreateDriver.h"
#include "game/vehicles/drivers/AIDriver.h"
#include "game/vehicles/drivers/HumanDriver.h"

namespace
{

// Adds a game to the car fixture, because the human driver test looks up the local player and the
// list of points there.
class CreateDriverTest : public CarItemFixture
{
protected:
    MissionGameScope scope;
};

// The columns after the cars hold what the node must end up with. The same full set of fields is
// offered to each version, so a default in the table, such as 1000000 for the velocity at version
// 2 or 0.5 for the priority at version 8, means that the version does not carry that field.
TEST_F(CreateDriverTest, AIDriverFieldsByDataVersionSurviveAWriteBack)
{
    // A car index of -1 means no source and leaves the list empty. The list form at version 5
    // names the same node twice and keeps both entries, so duplicates are not merged.
    const struct
    {
        std::int32_t version;
        const char* carField;
        kxScriptValue cars;
        std::size_t carSources;
        float maxVelocity;
        std::uint8_t weaponControl;
        std::u16string model;
        float priority;
        std::uint8_t crush;
    } cases[] = {
        {2, "car", -1, 0, 1000000.0f, 1, u"", 0.5f, 0},
        {4, "car", 1, 1, 300.0f, 1, u"", 0.5f, 0},
        {5, "cars", std::vector<std::int32_t>{1, 1}, 2, 300.0f, 1, u"", 0.5f, 0},
        {7, "cars", std::vector<std::int32_t>{1}, 1, 300.0f, 0, u"", 0.5f, 0},
        {8, "cars", std::vector<std::int32_t>{1}, 1, 300.0f, 0, u"Driver", 0.5f, 0},
        {11, "cars", std::vector<std::int32_t>{1}, 1, 300.0f, 0, u"Driver", 0.9f, 0},
        {41, "cars", std::vector<std::int32_t>{1}, 1, 300.0f, 0, u"Driver", 0.9f, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        const kxScriptNode node = ScriptNode("kxCreateAIDriver", {},
                                             {{c.carField, c.cars},
                                              {"targets", std::vector<std::int32_t>{1}},
                                              {"maxVelocity", 300.0f},
                                              {"allowWeaponControl", std::uint8_t{0}},
                                              {"driver", std::u16string(u"Driver")},
                                              {"priority", 0.9f},
                                              {"crushTraffic", std::uint8_t{1}},
                                              {"firstPathNode", std::u16string(u"P1")}});
        auto* read = ReadNode<kxCreateAIDriver>(node, c.version);
        ASSERT_NE(read, nullptr);
        // The first pass checks the node read from the old version, the second the node read back
        // from its rewritten form. A default filled in for old data must therefore be written out
        // as a real value, or the second pass would see a different one.
        for (int pass = 0; pass < 2; ++pass)
        {
            EXPECT_EQ(read->carSources.size(), c.carSources);
            EXPECT_EQ(read->targetSources.size(), 1u);
            EXPECT_FLOAT_EQ(read->maxVelocity, c.maxVelocity);
            EXPECT_EQ(read->allowWeaponControl, c.weaponControl);
            EXPECT_EQ(read->driverModel, c.model);
            EXPECT_FLOAT_EQ(read->priority, c.priority);
            EXPECT_EQ(read->crushTraffic, c.crush);
            EXPECT_EQ(read->firstPathNode, u"P1");
            // The game's writer writes the newest form; reading it back gives the same fields.
            const std::vector<std::uint8_t> bytes = WrittenBack(manager, {read->id});
            // The bytes are taken before this, since deleting the nodes leaves the read pointer
            // dangling until it is set again below.
            DeleteAll(manager);
            std::vector<std::int32_t> roots;
            ASSERT_TRUE(ReadScriptBytes(manager, bytes, roots));
            read = NodeAt<kxCreateAIDriver>(manager, roots[0]);
            ASSERT_NE(read, nullptr);
        }
        DeleteAll(manager);
    }
}

// Version 1 has one source and versions 2 and 8 have two fixed places, where an index of -1 still
// takes up a place: {1, -1} gives two sources. This differs from the AI driver's single car field,
// where -1 gives none. Version 9 has a list of free length.
TEST_F(CreateDriverTest, HumanDriverSourcesByDataVersionAndCutShortFilesFail)
{
    const struct
    {
        std::int32_t version;
        std::map<std::string, kxScriptValue> fields;
        std::size_t sources;
    } cases[] = {
        {1, {{"source", 1}}, 1},
        {2, {{"source", 1}, {"second", -1}}, 2},
        {8, {{"source", -1}, {"second", 1}}, 2},
        {9, {{"sources", std::vector<std::int32_t>{1, 1, 1}}}, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        auto* read = ReadNode<kxCreateHumanDriver>(ScriptNode("kxCreateHumanDriver", {}, c.fields), c.version);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->sources.size(), c.sources);
        const std::vector<std::uint8_t> bytes = WrittenBack(manager, {read->id});
        DeleteAll(manager);
        std::vector<std::int32_t> roots;
        ASSERT_TRUE(ReadScriptBytes(manager, bytes, roots));
        EXPECT_EQ(NodeAt<kxCreateHumanDriver>(manager, roots[0])->sources.size(), c.sources);
        DeleteAll(manager);

        // Every shorter file fails cleanly and leaves nothing behind.
        kxScript script;
        script.version = c.version;
        // The dummy trigger is node 1, the one the source indices point to, so the uncut script
        // has no dangling index and a failed read is due to the cut.
        script.nodes = {ScriptNode("kxCreateHumanDriver", {}, c.fields), ScriptNode("kxDummyTrigger")};
        script.roots = {0};
        std::vector<std::uint8_t> full = WriteScript(script);
        // Starts one byte short of the full file and goes down three bytes at a time while more
        // than ten remain. A failed read must also take back nodes it had already made, so the
        // manager is checked after each cut.
        for (std::size_t cut = full.size() - 1; cut > 10; cut -= 3)
        {
            std::vector<std::uint8_t> shorter(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            std::vector<std::int32_t> none;
            EXPECT_FALSE(ReadScriptBytes(manager, shorter, none)) << cut;
            EXPECT_TRUE(manager.entities.empty());
        }
    }
}

TEST_F(CreateDriverTest, AIDriverGoesIntoTheNewestCarAndReplacesTheOldDriver)
{
    kxCar* first = NewCar();
    kxCar* newest = NewCar();
    // The node uses the last handle of the answer, so the order of this list decides that newest
    // gets the driver and first stays without one.
    auto* cars = Add<ListNode>(std::vector<std::int32_t>{first->id, newest->id});
    auto* node = Add<kxCreateAIDriver>();
    node->carSources = {cars->id};
    node->targetSources = {cars->id};
    node->maxVelocity = 300.0f;
    node->allowWeaponControl = 0;
    kxDriver* old = Drive(newest);
    // The id is kept because the trigger deletes the driver, after which the pointer must not be
    // used.
    const std::int32_t oldId = old->id;

    Trigger(node, 0);
    EXPECT_EQ(manager.FindEntity(oldId), nullptr) << "the replaced driver is deleted";
    auto* driver = dynamic_cast<kxAIDriver*>(newest->GetDriver());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(first->GetDriver(), nullptr);
    EXPECT_FLOAT_EQ(driver->pedals.speedLimit, 300.0f);
    EXPECT_EQ(driver->useWeapons, 0);
    // The driver receives the handles of the source nodes themselves, not the cars they answer
    // with at this moment.
    EXPECT_EQ(driver->targetSources, std::vector<std::int32_t>{cars->id});
    // The node's priority was not set, so the car gets its default of 0.5.
    EXPECT_FLOAT_EQ(newest->targetPriority, 0.5f);
    kxTriggerTargets targets;
    node->GetTargets(&targets);
    // The node answers with the car that got the driver, not with the driver.
    EXPECT_EQ(targets, std::vector<std::int32_t>{newest->id});

    // Fired again, the car's first computer driver goes too.
    const std::int32_t firstAI = driver->id;
    Trigger(node, 0);
    EXPECT_EQ(manager.FindEntity(firstAI), nullptr);
    EXPECT_NE(dynamic_cast<kxAIDriver*>(newest->GetDriver()), nullptr);

    // A pair the node is asked about is dropped, answered as handled.
    kxCollisionCullPayload pair{nullptr, nullptr, 1};
    // The pair starts with collide at 1, so the 0 below can only have been written by the handler.
    EXPECT_EQ(manager.HandleById(node->id, kxCollisionCull, pair), 1);
    EXPECT_EQ(pair.collide, 0);
}

TEST_F(CreateDriverTest, HumanDriverMakesTheLocalPlayerAndResetTakesItAway)
{
    kxCar* car = NewCar();
    auto* cars = Add<ListNode>(std::vector<std::int32_t>{car->id});
    auto* node = Add<kxCreateHumanDriver>();
    node->sources = {cars->id};
    Trigger(node, 0);

    auto* driver = dynamic_cast<kxHumanDriver*>(manager.FindEntity(node->driverHandle));
    // The node keeps the driver's handle rather than a pointer, so the driver can be looked up
    // again after it may have been deleted.
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(car->GetDriver(), driver);
    kxPlayer* slot = scope.game.localPlayer;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->carId, car->id);
    // Making the player also enters the car in the game's list of points, under the car's id and
    // not the player's.
    ASSERT_EQ(scope.game.points.size(), 1u);
    EXPECT_EQ(scope.game.points[0].handle, car->id);
    kxTriggerTargets targets;
    node->GetTargets(&targets);
    // Here the answer is the player slot, where the AI driver node answers with the car.
    EXPECT_EQ(targets, std::vector<std::int32_t>{slot->id});

    // Both controls are set away from zero first, so that the reset is seen to clear them. Without
    // that the car would go on with the last input of a driver who is gone.
    car->throttle = 1.0f;
    car->steer = -0.5f;
    std::uint8_t reset = 0;
    manager.HandleById(node->id, kxTriggerReset, reset);
    EXPECT_EQ(manager.FindEntity(node->driverHandle), nullptr);
    EXPECT_EQ(car->GetDriver(), nullptr);
    EXPECT_FLOAT_EQ(car->throttle, 0.0f);
    EXPECT_FLOAT_EQ(car->steer, 0.0f);
    EXPECT_NE(manager.FindEntity(slot->id), nullptr) << "the player slot stays";

    // A reset whose driver is gone does nothing.
    manager.HandleById(node->id, kxTriggerReset, reset);
}

} // namespace
