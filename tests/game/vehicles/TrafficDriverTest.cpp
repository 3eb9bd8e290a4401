/*
 * Runs kxTrafficDriver on a small grid of crossings and checks how it picks nodes, waits, recovers
 * and is deleted. Drive gives a new driver a car and starts it on a node; Arrive then sets the car
 * down on nextNode and takes one step, so a test can go through many crossings without simulating
 * the drive between them. Timers such as waitTime and reverseTime advance through the seconds
 * passed to Step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "car/CarTestSupport.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/drivers/TrafficDriver.h"

namespace
{

// A 4 by 4 grid of crossings 500 apart, every crossing linked both ways to its neighbours.
kxPathGraph Grid()
{
    kxPathGraph graph;
    // All nodes exist before any is linked, because neighbours are pointers into this vector and
    // growing it later would leave them dangling.
    graph.nodes.resize(16);
    for (int i = 0; i < 16; ++i)
    {
        graph.nodes[static_cast<std::size_t>(i)].position =
            Vec3{static_cast<float>(i % 4) * 500.0f, 0.0f, static_cast<float>(i / 4) * 500.0f};
    }
    for (int i = 0; i < 16; ++i)
    {
        kxPathNode& node = graph.nodes[static_cast<std::size_t>(i)];
        // Left and right neighbours give -1 at the ends of a row; otherwise node 3 would be linked
        // to node 4, which begins the next row. Steps of 4 that leave the grid are dropped below.
        // Node 5 gets 1, 9, 4 and 6 in that order, node 0 gets 4 and 1.
        for (const int j : {i - 4, i + 4, i % 4 > 0 ? i - 1 : -1, i % 4 < 3 ? i + 1 : -1})
        {
            if (j >= 0 && j < 16)
            {
                node.neighbours.push_back(&graph.nodes[static_cast<std::size_t>(j)]);
            }
        }
    }
    return graph;
}

class TrafficDriverTest : public CarFixture
{
protected:
    kxTrafficDriver* Drive(kxPathNode* start, std::int32_t seed)
    {
        kxCar* car = SpawnCar(coupe);
        auto* driver = new kxTrafficDriver();
        // The car must be in the driver's slot before Start, which sets it on the start node and
        // gets it rolling.
        driver->player->SetCar(car->id);
        driver->Start(&graph, &companion, start, seed, 0);
        return driver;
    }

    // Puts the car on the node it heads for, standing, and takes one step.
    static void Arrive(kxTrafficDriver& driver)
    {
        driver.GetCar()->Place(driver.nextNode->position, driver.GetCar()->GetRotation(), ZeroVector);
        driver.Step(0.05f);
    }

    kxPathGraph graph = Grid();
    kxPathGraph companion;
};

TEST_F(TrafficDriverTest, OneSeedOnOneNodeDrivesOneRoute)
{
    std::vector<std::vector<const kxPathNode*>> routes;
    for (const std::int32_t seed : {7, 7, 8})
    {
        kxTrafficDriver* driver = Drive(&graph.nodes[5], seed);
        EXPECT_EQ(driver->companionGraph, &companion);
        EXPECT_NEAR(driver->GetCar()->GetPosition().x, graph.nodes[5].position.x, 1.0f);
        EXPECT_NEAR(driver->GetCar()->GetPosition().z, graph.nodes[5].position.z, 1.0f);
        // It starts facing its next crossing (forward is -z), already rolling toward it.
        Vec3 ahead = driver->nextNode->position - driver->previousNode->position;
        ahead.Normalize();
        const Vec3 forward = RotateVector(driver->GetCar()->GetRotation(), Vec3{0.0f, 0.0f, -1.0f});
        // A cosine of 0.99 allows about 8 degrees between the car's heading and the road.
        EXPECT_GT(forward.Dot(ahead), 0.99f) << seed;
        EXPECT_GT(driver->GetCar()->GetLinearVelocity().Dot(ahead), 49.0f) << seed;
        std::vector<const kxPathNode*> route{driver->previousNode, driver->nextNode};
        // Thirty arrivals make a route of 32 nodes, long enough that two different seeds are very
        // unlikely to choose the same one by chance.
        for (int i = 0; i < 30; ++i)
        {
            Arrive(*driver);
            route.push_back(driver->nextNode);
        }
        routes.push_back(route);
        entities.Delete(driver);
    }
    EXPECT_EQ(routes[0], routes[1]);
    EXPECT_NE(routes[0], routes[2]);
}

TEST_F(TrafficDriverTest, ABlockedNodeHoldsTheCarUntilItIsFree)
{
    kxTrafficDriver* driver = Drive(&graph.nodes[0], 3);
    kxPathNode* held = driver->nextNode;
    held->blocked = true;
    for (int i = 0; i < 3; ++i)
    {
        // The car is set on the held node each time, yet nextNode must not advance. Once the node
        // is free, one arrival makes it previousNode and picks another.
        Arrive(*driver);
        EXPECT_EQ(driver->nextNode, held);
        EXPECT_EQ(driver->GetCar()->throttle, 0.0f);
        EXPECT_EQ(driver->GetCar()->brake, 1.0f);
    }
    held->blocked = false;
    Arrive(*driver);
    EXPECT_EQ(driver->previousNode, held);
    EXPECT_NE(driver->nextNode, held);
}

TEST_F(TrafficDriverTest, BumpsPauseTheCarUpToTwoSeconds)
{
    kxTrafficDriver* driver = Drive(&graph.nodes[0], 3);
    kxCar* car = driver->GetCar();
    // Each contact adds half a second up to the limit of 2, so the fifth changes nothing.
    const float waits[] = {0.5f, 1.0f, 1.5f, 2.0f, 2.0f};
    for (const float wait : waits)
    {
        driver->Contact();
        EXPECT_FLOAT_EQ(driver->waitTime, wait);
        EXPECT_EQ(car->steer, -1.0f) << "straight wheels turn to one side";
    }
    car->steer = 0.5f;
    driver->Contact();
    EXPECT_EQ(car->steer, 1.0f) << "turned wheels go full lock their way";
    car->throttle = 1.0f;
    driver->Step(0.5f);
    EXPECT_EQ(car->throttle, 0.0f);
    // The sixth contact left the wait at 2 seconds, and the step of 0.5 takes it to 1.5.
    EXPECT_FLOAT_EQ(driver->waitTime, 1.5f);
}

TEST_F(TrafficDriverTest, OffTheRoadItHeadsBackToTheSegmentAndStuckItReverses)
{
    kxTrafficDriver* driver = Drive(&graph.nodes[0], 3);
    kxCar* car = driver->GetCar();
    const Vec3 from = driver->previousNode->position;
    const Vec3 to = driver->nextNode->position;
    const Vec3 middle = (from + to) * 0.5f;
    // Up crossed with the road's direction is level and at right angles to it; normalised, it
    // makes away a distance in world units. The nearest point of the segment is therefore the
    // middle in both cases.
    Vec3 side = Vec3{0.0f, 1.0f, 0.0f}.Cross(to - from);
    side.Normalize();
    struct Case
    {
        float away;
        bool backToSegment;
    } cases[] = {{40.0f, false}, {120.0f, true}};
    for (const Case& c : cases)
    {
        car->Place(middle + side * c.away, car->GetRotation(), ZeroVector);
        driver->Step(0.05f);
        const Vec3 expected = c.backToSegment ? middle : to;
        EXPECT_NEAR((driver->targetPoint - expected).Length(), 0.0f, 2.0f) << c.away;
    }
    // Standing still for over three seconds starts three seconds of reversing.
    for (int i = 0; i < 31; ++i)
    {
        driver->Step(0.1f);
    }
    // Reversing may begin before the last of the 31 steps and lose some time to the rest, so the
    // test asks for more than 2.5 seconds instead of exactly 3.
    EXPECT_GT(driver->reverseTime, 2.5f);
    driver->Step(0.1f);
    EXPECT_EQ(car->gear, -1);
}

TEST_F(TrafficDriverTest, TheCarOutlivesItsDriverButTheSlotDoesNot)
{
    kxTrafficDriver* driver = Drive(&graph.nodes[0], 3);
    kxCar* car = driver->GetCar();
    kxPlayer* slot = driver->player;
    ASSERT_EQ(car->playerSlot, slot);
    // The identifier is copied now because the slot goes away with the driver and must not be read
    // afterwards.
    const std::int32_t slotId = slot->id;
    entities.Delete(driver);
    EXPECT_EQ(kxEntityManager::FindEntity(&entities, car->id), car);
    EXPECT_EQ(kxEntityManager::FindEntity(&entities, slotId), nullptr);
    EXPECT_EQ(car->playerSlot, nullptr);
}

} // namespace
