/*
 * Checks the route search of kxRaceRoute and the way kxRaceDriver uses a route. The search is held
 * to a few small graphs with known answers, then to ListSearch, a slow reference that must give
 * the same nodes on random graphs, ties included. The driver tests spawn a car, attach it to the
 * driver's player slot, call Init and then step only the driver by hand, so the car stands still
 * while the driver's timers run.
 */
#include <gtest/gtest.h>

#include <list>
#include <random>
#include <vector>

#include "car/CarTestSupport.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/drivers/RaceDriver.h"
#include "game/vehicles/drivers/RaceRoute.h"
#include "support/PathGraphs.h"

namespace
{

using Edge = PathEdge;

// The search written out literally over one sorted list of records, as the slow reference.
std::vector<int> ListSearch(const kxPathGraph& graph, int start, int goal)
{
    // One way of reaching a node: g is the cost so far, h the straight distance to the goal, and
    // the open list is kept sorted by g + h. A node can have several records over a search,
    // because a better one replaces the older one in the open list only.
    struct Rec
    {
        const Rec* parent;
        int node;
        float g;
        float h;
    };
    std::list<Rec> all; // stable storage for parents
    std::list<const Rec*> open;
    std::vector<const Rec*> closed;
    const auto& nodes = graph.nodes;
    const auto pos = [&](int i) { return nodes[static_cast<std::size_t>(i)].position; };
    all.push_back(Rec{nullptr, start, 0.0f, (pos(start) - pos(goal)).Length()});
    open.push_back(&all.back());
    const Rec* reached = nullptr;
    // The search stops as soon as the goal is seen as a neighbour, not when it would be taken from
    // the front of the list, so the result is the first route found and not necessarily the
    // cheapest.
    while (!open.empty() && reached == nullptr)
    {
        const Rec* r = open.front();
        open.pop_front();
        closed.push_back(r);
        for (const kxPathNode* n : nodes[static_cast<std::size_t>(r->node)].neighbours)
        {
            // Neighbours point into graph.nodes, so the pointer difference is the node's index.
            const int v = static_cast<int>(n - nodes.data());
            bool isClosed = false;
            for (const Rec* c : closed)
            {
                isClosed = isClosed || c->node == v;
            }
            // A closed node is never opened again, even by a cheaper way. The start is closed
            // first, so when it is also the goal the test for the goal is never met, the list runs
            // empty and the route stays empty.
            if (isClosed)
            {
                continue;
            }
            // Every hop is 10 cheaper than its length, which favours routes with more nodes: two
            // hops of 100 cost 180, one hop of 200 costs 190. Hops shorter than 10 have a negative
            // cost.
            const float g = r->g + (pos(v) - pos(r->node)).Length() - 10.0f;
            const float h = (pos(v) - pos(goal)).Length();
            if (v == goal)
            {
                all.push_back(Rec{r, v, g, h});
                reached = &all.back();
                break;
            }
            const float f = g + h;
            bool skip = false;
            // A node has at most one open record, because either the old one is erased here or the
            // new one is skipped. With equal sums the older record stays. The break must follow
            // the erase, which leaves the iterator invalid.
            for (auto it = open.end(); it != open.begin();)
            {
                --it;
                if ((*it)->node == v)
                {
                    if ((*it)->g + (*it)->h > f)
                    {
                        open.erase(it);
                    }
                    else
                    {
                        skip = true;
                    }
                    break;
                }
            }
            if (skip)
            {
                continue;
            }
            all.push_back(Rec{r, v, g, h});
            auto at = open.begin();
            // The new record goes behind those with an equal sum, so ties are served in the order
            // in which they were found.
            while (at != open.end() && !((*at)->g + (*at)->h > f))
            {
                ++at;
            }
            open.insert(at, &all.back());
        }
    }
    std::vector<int> route;
    // Parents lead from the goal back to the start, hence the insertion at the front; if the goal
    // was not reached, the loop does not run and the route is empty.
    for (const Rec* r = reached; r != nullptr; r = r->parent)
    {
        route.insert(route.begin(), r->node);
    }
    return route;
}

TEST(RaceRouteTest, FindsTheRoutesOfTheCases)
{
    // A diamond 0 -> {1, 2} -> 3 of equal sides, a dead end 4 and an island 5.
    const std::vector<Vec3> points{{0, 0, 0},   {100, 0, 100}, {100, 0, -100},
                                   {200, 0, 0}, {-100, 0, 0},  {900, 0, 0}};
    struct Case
    {
        const char* name;
        std::vector<Edge> edges;
        int start;
        int goal;
        std::vector<int> route;
    };
    // In the first case nodes 1 and 2 both get about 141.4 - 10 + 141.4 = 272.8. Node 1 is listed
    // first, so it is expanded first and reaches 3; swapping the first two edges turns the route
    // to node 2.
    const std::vector<Case> cases{
        {"a tie goes to the neighbour listed first", {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, 0, 3, {0, 1, 3}},
        {"the other order, the other way", {{0, 2}, {0, 1}, {1, 3}, {2, 3}}, 0, 3, {0, 2, 3}},
        {"an unreachable goal leaves no route", {{0, 1}, {1, 3}, {0, 4}}, 0, 5, {}},
        {"the start is the goal: never reached", {{0, 1}, {1, 0}}, 0, 0, {}},
        {"a direct neighbour", {{0, 4}, {0, 1}}, 0, 4, {0, 4}},
    };
    kxRaceRoute search;
    for (const Case& c : cases)
    {
        const kxPathGraph graph = MakePathGraph(points, c.edges);
        // The route already holds a node, so the comparison also shows that Plan replaces old
        // content, and empties it when no route is found.
        std::vector<const kxPathNode*> route{&graph.nodes[0]};
        EXPECT_EQ(search.Plan(graph, &graph.nodes[static_cast<std::size_t>(c.start)],
                              &graph.nodes[static_cast<std::size_t>(c.goal)], route),
                  !c.route.empty())
            << c.name;
        EXPECT_EQ(RouteIndices(graph, route), c.route) << c.name;
    }
}

TEST(RaceRouteTest, MatchesTheListSearchOnRandomGraphs)
{
    std::mt19937 random(35);
    kxRaceRoute search; // reused across graphs of different sizes
    for (int round = 0; round < 40; ++round)
    {
        const int count = 20 + static_cast<int>(random() % 200);
        std::vector<Vec3> points;
        std::uniform_real_distribution<float> coordinate(0.0f, 2000.0f);
        // Coarse grid coordinates make equal distances, and so ties, common.
        for (int i = 0; i < count; ++i)
        {
            points.push_back(Vec3{std::round(coordinate(random) / 100.0f) * 100.0f, 0.0f,
                                  std::round(coordinate(random) / 100.0f) * 100.0f});
        }
        std::vector<Edge> edges;
        for (int i = 0; i < count * 3; ++i)
        {
            // Edges may repeat or lead from a node to itself, so both searches have to cope with
            // that too.
            edges.push_back(Edge{static_cast<int>(random() % count), static_cast<int>(random() % count)});
        }
        const kxPathGraph graph = MakePathGraph(points, edges);
        for (int query = 0; query < 10; ++query)
        {
            const int start = static_cast<int>(random() % count);
            const int goal = static_cast<int>(random() % count);
            std::vector<const kxPathNode*> route;
            search.Plan(graph, &graph.nodes[static_cast<std::size_t>(start)],
                        &graph.nodes[static_cast<std::size_t>(goal)], route);
            ASSERT_EQ(RouteIndices(graph, route), ListSearch(graph, start, goal))
                << "round " << round << " from " << start << " to " << goal;
        }
    }
}

using RaceDriverTest = CarFixture;

// A stuck racer far from every player jumps to the next node; near one it reverses.
TEST_F(RaceDriverTest, AStuckRacerJumpsWhenNoPlayerIsNearElseReverses)
{
    const kxPathGraph graph =
        MakePathGraph({{0, 0, 200}, {0, 0, 1200}, {0, 0, 2200}}, {{0, 1}, {1, 2}, {1, 0}, {2, 1}});
    struct Case
    {
        float playerDistance;
        bool jumps;
        // A car standing at the node the jump would reach holds it back.
        bool blocked;
    };
    for (const Case c : {Case{5000.0f, true, false}, Case{1500.0f, false, false}, Case{5000.0f, false, true}})
    {
        game.points = {kxActivityPoint{1, Vec3{c.playerDistance, 0.0f, 200.0f}, IdentityQuaternion, 1}};
        kxCar* blocker = nullptr;
        if (c.blocked)
        {
            blocker = new kxCar(&coupe, 0);
            blocker->Spawn(Vec3{20.0f, 0.0f, 1200.0f}, IdentityQuaternion, ZeroVector, 0);
        }
        kxCar* car = SpawnCar(coupe);
        auto* driver = new kxRaceDriver();
        driver->player->SetCar(car->id);
        driver->Init(&graph, nullptr, 0);
        // This fixed route replaces whatever Init left, so that the node after the current one is
        // node 1 at z = 1200, where a jump must land.
        driver->route = {&graph.nodes[0], &graph.nodes[1], &graph.nodes[2]};
        driver->routeIndex = 0;
        EXPECT_GE(driver->startDelay, 0.25f);
        EXPECT_LE(driver->startDelay, 0.5f);
        // With the delay of a quarter to half a second removed, the steps counted below measure
        // only the time being stuck.
        driver->startDelay = 0.0f;
        // The car stands still (the world is not stepped) until the racer gives up.
        int steps = 0;
        // A jump makes stuckTime negative and giving up near a player makes reverseTime positive.
        // The blocked case does neither, so the limit of 40 steps, 4 seconds, ends its loop.
        while (driver->stuckTime >= 0.0f && driver->reverseTime <= 0.0f && steps < 40)
        {
            driver->Step(0.1f);
            ++steps;
        }
        if (c.blocked)
        {
            EXPECT_EQ(steps, 40);
            // The timer runs on past 3 seconds while the node is occupied, which is why a single
            // step is enough for the jump after the blocker is deleted.
            EXPECT_GT(driver->stuckTime, 3.0f);
            EXPECT_NEAR(car->GetPosition().z, 200.0f, 1.0f);
            entities.Delete(blocker);
            driver->Step(0.1f);
            EXPECT_EQ(driver->stuckTime, -2.0f) << "jumps once the node is clear";
            EXPECT_NEAR(car->GetPosition().z, 1200.0f, 1.0f);
            entities.Delete(driver);
            continue;
        }
        // Three seconds at 0.1 a step are 30 steps; one more is allowed because the sum of rounded
        // floats may fall just short of 3.
        EXPECT_GE(steps, 30);
        EXPECT_LE(steps, 31);
        if (c.jumps)
        {
            EXPECT_EQ(driver->stuckTime, -2.0f) << c.playerDistance;
            EXPECT_NEAR(car->GetPosition().z, 1200.0f, 1.0f);
            EXPECT_EQ(driver->reverseTime, 0.0f);
            // Facing along the route (+z here; a car's forward is its -z), rolling on at 100.
            Matrix4 frame = IdentityMatrix;
            frame.SetRotation(car->GetRotation());
            EXPECT_NEAR(frame.Row(2).z, -1.0f, 1e-4f);
            EXPECT_NEAR(car->GetLinearVelocity().z, 100.0f, 1.0f);
        }
        else
        {
            EXPECT_EQ(driver->stuckTime, 0.0f) << c.playerDistance;
            EXPECT_NEAR(driver->reverseTime, 3.0f, 1e-4f);
            EXPECT_NEAR(car->GetPosition().z, 200.0f, 1.0f);
            driver->Step(0.1f);
            EXPECT_EQ(car->gear, -1);
        }
        entities.Delete(driver);
    }
}

// Without a route the racer brakes; a checkpoint added later makes it plan from where the car stands.
TEST_F(RaceDriverTest, AfterAFailedSearchTheNextStartsAtTheNodeNearestTheCar)
{
    const kxPathGraph graph = MakePathGraph({{0, 0, 200}, {0, 0, 1200}, {0, 0, 2200}}, {{0, 1}, {1, 2}, {2, 1}});
    kxCar* car = SpawnCar(coupe);
    auto* driver = new kxRaceDriver();
    driver->player->SetCar(car->id);
    driver->Init(&graph, nullptr, 0);
    driver->PlanPath(Vec3{0.0f, 0.0f, 200.0f}); // the start node's successor is 1; 0 is unreachable
    EXPECT_TRUE(driver->route.empty());
    driver->startDelay = 0.0f;
    driver->Step(0.1f);
    EXPECT_EQ(car->brake, 1.0f);

    // The failed search left no route to continue from. The car stands near z = 200, so node 0 is
    // the nearest and the new route begins there, not at its successor.
    driver->PlanPath(Vec3{0.0f, 0.0f, 2200.0f});
    EXPECT_EQ(RouteIndices(graph, driver->route), (std::vector<int>{0, 1, 2}));
}

} // namespace
