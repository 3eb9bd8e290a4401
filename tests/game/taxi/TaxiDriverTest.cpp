// The computer taxis: the creating node (cars, replaced drivers, fields, the player list, stored forms), the
// route search against the search written out over one sorted list, and the driver's update (target
// choice, waiting beside a fare, pursuit, reach radii, boost, stuck handling, a target that is gone).
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <random>

#include "TaxiFixture.h"
#include "game/mission/MissionTestSupport.h"
#include "game/taxi/TaxiDriver.h"
#include "game/taxi/TaxiNodes.h"
#include "game/taxi/TaxiRoute.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/drivers/AIDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "support/PathGraphs.h"

namespace
{

// Something that only says where it stands (a car the taxi chases, say).
class Standing : public kxEntity
{
    KX_DECLARE_TYPE(Standing)
    KX_DECLARE_HANDLERS(Standing, kxEntity, kxOn<kxOrientation, &Standing::OnOrientation>)

public:
    void OnOrientation(kxOrientationPayload* payload) { payload->position = position; }

    Vec3 position;
};

// A fare as the taxi asks it: where to go, whether the local player carries it, whether it is finished.
class FakeFare : public Standing
{
    KX_DECLARE_TYPE(FakeFare)
    KX_DECLARE_HANDLERS(FakeFare, Standing, kxOn<kxPassengerAIData, &FakeFare::OnAIData>)

public:
    void OnAIData(kxPassengerAIDataPayload* data)
    {
        askedBy = data->carId;
        data->target = position;
        data->carriedByLocalPlayer = carried;
        data->finished = finished;
    }

    std::uint8_t carried = 0;
    std::uint8_t finished = 0;
    std::int32_t askedBy = 0;
};

using Edge = PathEdge;

// The search as the taxi's design words it, over one sorted list, an index of records by node and a closed
// list: the slow reference.
std::vector<int> ListSearch(const kxPathGraph& graph, int start, const std::vector<Vec3>& goals)
{
    struct Rec
    {
        const Rec* previous;
        int node;
        float g;
        float f;
    };
    const auto& nodes = graph.nodes;
    const auto pos = [&](int i) { return nodes[static_cast<std::size_t>(i)].position; };
    const auto h = [&](int i) {
        float best = 0.0f;
        for (std::size_t k = 0; k < goals.size(); ++k)
        {
            const float d = (pos(i) - goals[k]).Length();
            best = k == 0 || d < best ? d : best;
        }
        return best;
    };
    std::list<Rec> all;
    std::list<Rec*> open;
    std::vector<Rec*> index(nodes.size(), nullptr);
    std::vector<int> closed;
    const auto insert = [&open](Rec* r) {
        auto at = open.begin();
        while (at != open.end() && !((*at)->f > r->f))
        {
            ++at;
        }
        open.insert(at, r);
    };
    all.push_back(Rec{nullptr, start, 0.0f, h(start)});
    index[static_cast<std::size_t>(start)] = &all.back();
    insert(&all.back());
    std::vector<int> route;
    while (!open.empty())
    {
        Rec* cur = open.front();
        open.pop_front();
        closed.push_back(cur->node);
        for (const kxPathNode* neighbour : nodes[static_cast<std::size_t>(cur->node)].neighbours)
        {
            const int n = static_cast<int>(neighbour - nodes.data());
            if (std::find(closed.begin(), closed.end(), n) != closed.end())
            {
                continue;
            }
            const float g = cur->g + (pos(n) - pos(cur->node)).Length();
            const float hn = 1.1f * h(n);
            const float f = g + hn;
            if (hn < 1.0f)
            {
                route.push_back(n);
                for (const Rec* r = cur; r != nullptr; r = r->previous)
                {
                    route.insert(route.begin(), r->node);
                }
                return route;
            }
            if (Rec* r = index[static_cast<std::size_t>(n)])
            {
                if (f < r->f)
                {
                    open.remove(r);
                    *r = Rec{cur, n, g, f};
                    insert(r);
                }
                continue;
            }
            all.push_back(Rec{cur, n, g, f});
            index[static_cast<std::size_t>(n)] = &all.back();
            insert(&all.back());
        }
    }
    return route;
}

TEST(TaxiRouteTest, MatchesTheListSearchOnRandomGraphs)
{
    std::mt19937 random(54);
    kxTaxiRouteSearch search; // reused across graphs of different sizes
    int found = 0;
    for (int round = 0; round < 40; ++round)
    {
        const int count = 10 + static_cast<int>(random() % 150);
        std::vector<Vec3> points;
        std::uniform_int_distribution<int> cell(0, 20);
        // Coarse grid coordinates make equal distances, and so ties, common.
        for (int i = 0; i < count; ++i)
        {
            points.push_back(Vec3{100.0f * static_cast<float>(cell(random)), 0.0f, 100.0f * static_cast<float>(cell(random))});
        }
        std::vector<Edge> edges;
        for (int i = 0; i < count * 2; ++i)
        {
            edges.push_back(Edge{static_cast<int>(random() % count), static_cast<int>(random() % count)});
        }
        const kxPathGraph graph = MakePathGraph(points, edges);
        for (int query = 0; query < 10; ++query)
        {
            const int start = static_cast<int>(random() % count);
            // One to three goals: on a node, a hair beside one (still within reach), or between nodes.
            std::vector<Vec3> goals;
            for (int k = 0; k <= static_cast<int>(random() % 3); ++k)
            {
                const Vec3 at = points[random() % points.size()];
                const float offsets[] = {0.0f, 0.5f, 50.0f};
                goals.push_back(at + Vec3{offsets[random() % 3], 0.0f, 0.0f});
            }
            std::vector<const kxPathNode*> route;
            const bool ok = search.Search(graph, start, goals, route);
            const std::vector<int> expected = ListSearch(graph, start, goals);
            ASSERT_EQ(RouteIndices(graph, route), expected) << "round " << round << " from " << start;
            ASSERT_EQ(ok, !expected.empty());
            found += ok ? 1 : 0;
        }
    }
    EXPECT_GT(found, 100) << "most queries find a route";
}

class TaxiDriverTest : public TaxiFixture
{
protected:
    void SetUp() override
    {
        TaxiFixture::SetUp();
        // A street along +z: nodes every 500 units, both ways.
        CarPathGraphA = MakePathGraph({{0, 0, 0}, {0, 0, 500}, {0, 0, 1000}, {0, 0, 1500}, {0, 0, 2000}},
                                  {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 3}, {3, 2}, {3, 4}, {4, 3}});
    }

    void TearDown() override
    {
        TaxiFixture::TearDown();
        CarPathGraphA.nodes.clear();
    }

    FakeFare* Fare(const Vec3& at)
    {
        auto* fare = Add(new FakeFare());
        fare->position = at;
        return fare;
    }

    // A taxi on a car standing at the point (facing -z), driving for the fares the probe answers.
    kxTaxiDriver* Taxi(const Vec3& at, std::vector<std::int32_t> fares, std::uint8_t pursuit = 1)
    {
        kxCar* car = MakeCar(at, Vec3{}, false);
        auto* cars = Add(new TriggerProbe());
        cars->answer = {car->id};
        auto* passengers = Add(new TriggerProbe());
        passengers->answer = std::move(fares);
        auto* node = Add(new kxCreateTaxiDriver());
        node->carNodes = {cars->id};
        node->passengerNodes = {passengers->id};
        node->pursuit = pursuit;
        std::int32_t subject = 0;
        kxSend(node, kxTriggerMessage, subject);
        auto* driver = dynamic_cast<kxTaxiDriver*>(car->GetDriver());
        if (driver != nullptr)
        {
            driver->startDelay = 0.0f;
        }
        return driver;
    }
};

TEST_F(TaxiDriverTest, TheNodeGivesEachAnsweredCarATaxiDriverAndPassesItsSubjectOn)
{
    kxCar* first = MakeCar(Vec3{0.0f, 0.0f, 100.0f}, Vec3{}, false);
    kxCar* second = MakeCar(Vec3{50.0f, 0.0f, 100.0f}, Vec3{}, false);
    auto* oldDriver = new kxAIDriver();
    oldDriver->SetCar(second);
    oldDriver->Register(0);
    const std::int32_t oldId = oldDriver->id;
    auto* silent = Add(new TriggerProbe());
    auto* firstNode = Add(new TriggerProbe());
    firstNode->answer = {second->id, first->id};
    auto* secondNode = Add(new TriggerProbe());
    secondNode->answer = {second->id};
    auto* fares = Add(new TriggerProbe());
    auto* after = Add(new TriggerProbe());
    auto* node = Add(new kxCreateTaxiDriver());
    node->carNodes = {silent->id, firstNode->id, secondNode->id};
    node->passengerNodes = {fares->id};
    node->maxVelocity = 100.0f;
    node->maxAcceleration = 0.5f;
    node->aggressiveness = 3.0f;
    node->pursuit = 0;
    node->links = {after->id};
    std::int32_t subject = 77;
    kxSend(node, kxTriggerMessage, subject);

    for (kxCar* car : {first, second})
    {
        auto* driver = dynamic_cast<kxTaxiDriver*>(car->GetDriver());
        ASSERT_NE(driver, nullptr) << "the last handle of each answer is the car";
        EXPECT_EQ(car->targetPriority, 1.0f);
        EXPECT_NEAR(driver->maxSpeed, 277.77777f, 1e-3f);
        EXPECT_EQ(driver->maxThrottle, 0.5f);
        EXPECT_EQ(driver->aggressiveness, 3.0f);
        EXPECT_EQ(driver->pursuit, 0);
        EXPECT_EQ(driver->targetNodes, std::vector<std::int32_t>{fares->id});
        EXPECT_EQ(driver->player->driverId, driver->id);
        EXPECT_GE(driver->startDelay, 0.25f);
        EXPECT_LE(driver->startDelay, 0.5f);
    }
    EXPECT_EQ(entities.FindEntity(oldId), nullptr) << "the replaced driver is deleted";
    EXPECT_EQ(Count<kxTaxiDriver>(), 2);
    ASSERT_EQ(game.points.size(), 2u) << "one record per car";
    EXPECT_EQ(game.points[0].handle, first->id);
    EXPECT_EQ(game.points[1].handle, second->id);
    EXPECT_EQ(game.points[0].active, 0) << "no human";
    EXPECT_EQ(after->subjects, std::vector<std::int32_t>{77});

    // Without car nodes the subject's answer is the car; no passengers keeps it off the player list.
    kxCar* third = MakeCar(Vec3{0.0f, 0.0f, 900.0f}, Vec3{}, false);
    auto* thirdNode = Add(new TriggerProbe());
    thirdNode->answer = {third->id};
    node->carNodes.clear();
    node->noPassengers = 1;
    subject = thirdNode->id;
    kxSend(node, kxTriggerMessage, subject);
    auto* driver = dynamic_cast<kxTaxiDriver*>(third->GetDriver());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->acceptsPassengers, 0);
    EXPECT_EQ(game.points.size(), 2u);
}

TEST_F(TaxiDriverTest, TheTargetIsTheFareMostNearlyAheadTheFirstOfEquals)
{
    // The car at the origin faces -z. A node lists every fare it made: one that is over, finished where it
    // stands or gone, is passed over however far ahead it stands.
    const struct
    {
        const char* name;
        std::vector<Vec3> fares;
        int chosen;
        int finished = -1;
        int gone = -1;
        Vec3 car{};
    } cases[] = {
        {"ahead beats nearly ahead, beside and behind", {{300, 0, 0}, {0, 0, 500}, {-20, 0, -2000}, {0, 0, -800}}, 3},
        {"two equally far ahead: the first", {{100, 0, -400}, {-100, 0, -400}}, 0},
        {"none", {}, -1},
        {"a finished fare ahead: the waiting one beside", {{0, 0, -800}, {300, 0, 0}}, 1, 0},
        {"a fare gone (unanswered, it counts as at the origin, straight ahead): the one behind",
         {{0, 0, -800}, {0, 0, 1500}}, 1, -1, 0, {0, 0, 800}},
        {"only finished fares: none", {{0, 0, -800}}, -1, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<std::int32_t> handles;
        for (std::size_t i = 0; i < c.fares.size(); ++i)
        {
            FakeFare* fare = Fare(c.fares[i]);
            fare->finished = static_cast<int>(i) == c.finished ? 1 : 0;
            handles.push_back(fare->id);
            if (static_cast<int>(i) == c.gone)
            {
                entities.Delete(fare);
            }
        }
        kxTaxiDriver* driver = Taxi(c.car, handles);
        ASSERT_NE(driver, nullptr) << c.name;
        EXPECT_EQ(driver->target, c.chosen < 0 ? 0 : handles[static_cast<std::size_t>(c.chosen)]) << c.name;
    }
}

TEST_F(TaxiDriverTest, TheStoredFormsReadNoPassengersFromVersion40On)
{
    InstallTaxiClassRows();
    for (const std::int32_t version : {39, 40, kxDumpWriter::kEditorVersion})
    {
        kxScript script;
        script.version = version;
        kxScriptNode node = ScriptNode("kxCreateTaxiDriver", {});
        node.values["noPassengers"] = 1;
        node.values["pursuit"] = 0;
        node.values["maxVelocity"] = 120.0f;
        script.nodes.push_back(node);
        script.roots = {0};
        const std::vector<std::uint8_t> bytes = WriteScript(script);
        TestEntityManager manager;
        std::vector<std::int32_t> roots;
        ASSERT_TRUE(ReadScriptBytes(manager, bytes, roots)) << version;
        auto* read = dynamic_cast<kxCreateTaxiDriver*>(manager.FindEntity(roots.at(0)));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->noPassengers, version == 39 ? 0 : 1) << version;
        EXPECT_EQ(read->pursuit, 0);
        EXPECT_EQ(read->maxVelocity, 120.0f);
        if (version == kxDumpWriter::kEditorVersion)
        {
            EXPECT_EQ(WrittenBack(manager, roots), bytes);
        }
        DeleteAll(manager);
    }
}

TEST_F(TaxiDriverTest, ATaxiWaitsBesideItsFareAndStopsForGoodWhenItIsFinishedOrGone)
{
    FakeFare* fare = Fare(Vec3{0.0f, 0.0f, -2000.0f});
    kxTaxiDriver* driver = Taxi(Vec3{0.0f, 0.0f, -1985.0f}, {fare->id});
    ASSERT_EQ(driver->target, fare->id);
    kxCar* car = driver->GetCar();
    // 15 units from the fare and 3 m to its side: within 10 m of the point beside it. The taxi lets go of
    // the throttle too, or it would creep on under its brake and push its fare away from the door.
    car->throttle = 1.0f;
    driver->Update(0.05f);
    EXPECT_EQ(fare->askedBy, car->id);
    EXPECT_EQ(car->brake, 1.0f);
    EXPECT_EQ(car->throttle, 0.0f);
    EXPECT_EQ(driver->enabled, 1) << "waiting, not stopped";

    fare->finished = 1;
    driver->Update(0.05f);
    EXPECT_EQ(driver->enabled, 0);
    car->brake = 0.0f;
    driver->Update(0.05f);
    EXPECT_EQ(car->brake, 0.0f) << "a stopped taxi does nothing";

    // A target that answers neither question counts as finished.
    FakeFare* gone = Fare(Vec3{0.0f, 0.0f, 1000.0f});
    kxTaxiDriver* second = Taxi(Vec3{20.0f, 0.0f, 0.0f}, {gone->id});
    entities.Delete(gone);
    second->Update(0.05f);
    EXPECT_EQ(second->enabled, 0);
    EXPECT_EQ(second->GetCar()->brake, 1.0f);
}

TEST_F(TaxiDriverTest, WhenThePlayerHasTheFareTheTaxiPursuesOrStops)
{
    // The local player's car carries the fare; a target that only says where it stands counts the same.
    for (const bool onlyStanding : {false, true})
    {
        for (const std::uint8_t pursuit : {0, 1})
        {
            Standing* fare = onlyStanding ? Add(new Standing()) : Fare(Vec3{});
            fare->position = Vec3{0.0f, 0.0f, -1000.0f};
            if (!onlyStanding)
            {
                static_cast<FakeFare*>(fare)->carried = 1;
            }
            kxTaxiDriver* driver = Taxi(Vec3{0.0f, 0.0f, -900.0f}, {fare->id}, pursuit);
            driver->Update(0.05f);
            EXPECT_EQ(driver->enabled, pursuit) << onlyStanding << int(pursuit);
            if (pursuit != 0)
            {
                // Straight at the player's car, no slow-down near it.
                EXPECT_EQ(driver->steeringPoint, fare->position);
                EXPECT_EQ(driver->GetCar()->throttle, 1.0f);
            }
            else
            {
                EXPECT_EQ(driver->GetCar()->brake, 1.0f);
            }
        }
    }
}

TEST_F(TaxiDriverTest, ATaxiWhoseNearestNodeIsTheGoalFindsNoRouteAndSteersStraightAtItsFare)
{
    // The car and the fare are both nearest node 2: the start is closed before its neighbours are seen.
    FakeFare* fare = Fare(Vec3{-100.0f, 0.0f, 1100.0f});
    kxTaxiDriver* driver = Taxi(Vec3{0.0f, 0.0f, 950.0f}, {fare->id});
    EXPECT_TRUE(driver->route.empty());
    driver->Update(0.05f);
    EXPECT_EQ(driver->steeringPoint, (fare->position + Vec3{30.0f, 0.0f, 0.0f})) << "3 m to its right";

    // Across the street's end the route runs node by node.
    fare->position = Vec3{0.0f, 0.0f, -100.0f};
    driver->PlanRoute(fare->position);
    EXPECT_EQ(RouteIndices(CarPathGraphA, driver->route), (std::vector<int>{2, 1, 0}));
}

TEST_F(TaxiDriverTest, RouteNodesCountAsReachedWithinTheSpeedsRadiusAndTheLastWithin50)
{
    // At 80 km/h the next node is reached within 0.425 x 222.2 + 50 = 144.4 units.
    const struct
    {
        float distance;
        bool last;
        bool reached;
    } cases[] = {{144.0f, false, true}, {145.0f, false, false}, {49.0f, true, true}, {51.0f, true, false}};
    for (const auto& c : cases)
    {
        FakeFare* fare = Fare(Vec3{0.0f, 0.0f, 5000.0f});
        kxTaxiDriver* driver = Taxi(Vec3{0.0f, 0.0f, 500.0f - c.distance}, {fare->id});
        kxCar* car = driver->GetCar();
        car->Place(car->GetPosition(), IdentityQuaternion, Vec3{0.0f, 0.0f, -222.2f});
        driver->route = {&CarPathGraphA.nodes[0], &CarPathGraphA.nodes[1]};
        if (!c.last)
        {
            driver->route.push_back(&CarPathGraphA.nodes[2]);
        }
        driver->routeIndex = 0;
        driver->lastAimPoint = fare->position + Vec3{30.0f, 0.0f, 0.0f};
        driver->Update(0.05f);
        EXPECT_EQ(driver->routeIndex, c.reached ? 1 : 0) << c.distance;
        entities.Delete(driver);
    }
}

TEST_F(TaxiDriverTest, AFullBoostIsReArmedEveryUpdateAndRunsOutOnceItFalls)
{
    FakeFare* fare = Fare(Vec3{0.0f, 0.0f, 5000.0f});
    kxTaxiDriver* driver = Taxi(Vec3{0.0f, 0.0f, 0.0f}, {fare->id});
    kxCarBoost* boost = driver->GetCar()->boost.get();
    ASSERT_NE(boost, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        boost->amount = 1.0f;
        driver->Update(0.05f);
        EXPECT_GE(driver->boostTime, 0.5f);
        EXPECT_LE(driver->boostTime, 2.0f);
        EXPECT_EQ(boost->active, 1);
    }
    boost->amount = 0.9f;
    driver->boostTime = 0.07f;
    driver->Update(0.05f);
    EXPECT_NEAR(driver->boostTime, 0.02f, 1e-5f);
    EXPECT_EQ(boost->active, 1);
    driver->Update(0.05f);
    EXPECT_EQ(boost->active, 0) << "the remaining time ran out";
}

TEST_F(TaxiDriverTest, AStuckTaxiBacksOffNearAHumanElseIsPutBackOnItsRoute)
{
    const struct
    {
        const char* name;
        float humanDistance;
        std::uint8_t human;
        bool putBack;
    } cases[] = {{"a human within 200 m", 1500.0f, 1, false},
                 {"a human beyond 200 m", 2500.0f, 1, true},
                 {"a computer car near is no witness", 100.0f, 0, true}};
    for (const auto& c : cases)
    {
        FakeFare* fare = Fare(Vec3{0.0f, 0.0f, 5000.0f});
        kxTaxiDriver* driver = Taxi(Vec3{0.0f, 0.0f, 100.0f}, {fare->id});
        kxCar* car = driver->GetCar();
        driver->route = {&CarPathGraphA.nodes[0], &CarPathGraphA.nodes[1], &CarPathGraphA.nodes[2]};
        driver->routeIndex = 0;
        driver->lastAimPoint = fare->position + Vec3{30.0f, 0.0f, 0.0f};
        game.points.push_back(kxActivityPoint{9999, Vec3{c.humanDistance, 0.0f, 100.0f}, IdentityQuaternion, c.human});
        // The car stands still (the world is not stepped): stuck after more than 3 s.
        int steps = 0;
        while (driver->stuckTime >= 0.0f && driver->reverseTime <= 0.0f && steps < 40)
        {
            driver->Update(0.1f);
            driver->replanWhenStuck = 0;
            ++steps;
        }
        EXPECT_GE(steps, 30) << c.name;
        EXPECT_LE(steps, 31) << c.name;
        if (c.putBack)
        {
            EXPECT_EQ(driver->stuckTime, -2.0f) << c.name;
            EXPECT_NEAR(car->GetPosition().z, 500.0f, 1.0f) << c.name;
            // Facing along the route (+z; a car's forward is its -z), rolling on at 10 m/s.
            Matrix4 frame = IdentityMatrix;
            frame.SetRotation(car->GetRotation());
            EXPECT_NEAR(frame.Row(2).z, -1.0f, 1e-4f) << c.name;
            EXPECT_NEAR(car->GetLinearVelocity().z, 100.0f, 1.0f) << c.name;
        }
        else
        {
            EXPECT_EQ(driver->stuckTime, 0.0f) << c.name;
            EXPECT_EQ(driver->reverseTime, 1.5f) << c.name;
            driver->Update(0.1f);
            EXPECT_EQ(car->gear, -1) << c.name;
        }
        game.points.pop_back();
        entities.Delete(driver);
    }

    // Without a route to stand on, the put-back leaves the car where it is.
    FakeFare* fare = Fare(Vec3{0.0f, 0.0f, 5000.0f});
    kxTaxiDriver* driver = Taxi(Vec3{0.0f, 0.0f, 100.0f}, {fare->id});
    driver->route.clear();
    driver->stuckTime = 3.05f;
    driver->lastAimPoint = fare->position + Vec3{30.0f, 0.0f, 0.0f};
    driver->Update(0.1f);
    EXPECT_EQ(driver->stuckTime, -2.0f);
    EXPECT_EQ(driver->replanWhenStuck, 1);
    EXPECT_NEAR(driver->GetCar()->GetPosition().z, 100.0f, 1.0f);
}

TEST_F(TaxiDriverTest, TargetNodesAddedOrRemovedAskForANewRoute)
{
    kxTaxiDriver* driver = Taxi(Vec3{}, {});
    kxEntityIdPayload node{5};
    kxSend(driver, kxAddTarget, node);
    kxSend(driver, kxAddTarget, node);
    EXPECT_EQ(driver->replanOnMove, 1);
    driver->replanOnMove = 0;
    kxSend(driver, kxDelTarget, node);
    EXPECT_EQ(driver->replanOnMove, 1);
    const auto fives = std::count(driver->targetNodes.begin(), driver->targetNodes.end(), 5);
    EXPECT_EQ(fives, 1) << "the first one went";
}

// The taxi's mark stands on the mini-map while it is free and its car whole, drawn through the mini-map's
// own effect so that at the radar's rim it shows only inside the disc.
TEST_F(TaxiDriverTest, TheMiniMapMarkIsDrawnThroughTheMiniMapsEffectWhileTheTaxiIsFree)
{
    HudRecorder& overlay = RecordHud();
    TestShader miniMap;
    game.miniMapShader = &miniMap;
    kxTaxiDriver* driver = Taxi(Vec3{0.0f, 0.0f, 1000.0f}, {});
    ASSERT_NE(driver->marker, nullptr);
    kxCar* car = driver->GetCar();
    const struct
    {
        const char* name;
        std::int32_t pass;
        std::int32_t passenger;
        float health;
        bool drawn;
    } cases[] = {{"free", 30, 0, car->health, true},
                 {"another pass", 29, 0, car->health, false},
                 {"carrying a fare", 30, 77, car->health, false},
                 {"a wreck", 30, 0, 0.0f, false}};
    for (const auto& c : cases)
    {
        overlay.drawn.clear();
        car->passengerId = c.passenger;
        car->health = c.health;
        kxRenderPayload payload;
        payload.passIndex = c.pass;
        kxSend(driver, kxRender, payload);
        ASSERT_EQ(overlay.drawn.size(), c.drawn ? 1u : 0u) << c.name;
        if (c.drawn)
        {
            EXPECT_EQ(overlay.drawn[0].texture, driver->marker) << c.name;
            EXPECT_EQ(overlay.drawn[0].shader, &miniMap) << c.name;
        }
    }
    car->passengerId = 0;
    game.miniMapShader = nullptr;
}

} // namespace
