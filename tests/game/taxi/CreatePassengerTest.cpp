// The create-passenger node: choosing the destination, the passenger's figure, limits and events, the
// answer to a target request, the colour by data version, and the road distance against a plain A* search.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <list>
#include <random>

#include "TaxiFixture.h"
#include "engine/core/WideString.h"
#include "game/mission/MissionTestSupport.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/TaxiNodes.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "support/LogCapture.h"

namespace
{

// Triggered, it triggers `back` twice.
class Echo : public kxTrigger
{
    KX_DECLARE_TYPE(Echo)
    KX_DECLARE_HANDLERS(Echo, kxTrigger, kxOn<kxTriggerMessage, &Echo::OnTrigger>)

public:
    // Two triggers for each one received: if it is the destination of a node that triggers it, the
    // number of deliveries doubles with each round until something else stops it.
    void OnTrigger(const std::int32_t*)
    {
        for (int i = 0; i < 2; ++i)
        {
            SendTrigger(kxEntityManager::FindEntity(owner, back), kxTriggerMessage, id);
        }
    }

    // The id of the entity to trigger in return. It can be set only after that entity exists, and
    // that entity in turn needs this one's id.
    std::int32_t back = 0;
};

// Makes create-passenger nodes and drop-offs, and triggers the nodes as a script would, with the
// passenger handed back for the checks.
class CreatePassengerTest : public TaxiFixture
{
protected:
    void TearDown() override
    {
        // The car path graph is global, so roads left by one test would change the distances
        // measured in the next.
        CarPathGraphA.nodes.clear();
        TaxiFixture::TearDown();
    }

    kxCreatePassenger* Maker(std::int32_t destination)
    {
        auto* maker = Add(new kxCreatePassenger());
        // A figure name is set so that the node does not draw a random pedestrian type, which
        // fails when there is none. The test of the figures replaces it.
        maker->meshName = u"Nobody";
        maker->destination = destination;
        return maker;
    }

    // Sends the trigger and looks up the last passenger in the node's list. Null means that the
    // list is empty, that the entity is gone or that it is no passenger. If this trigger made
    // nothing but an earlier one did, the earlier passenger comes back, so tests of a refusal use
    // a new node.
    kxPassenger* Trigger(kxCreatePassenger& maker)
    {
        std::int32_t subject = 0;
        kxSend(&maker, kxTriggerMessage, subject);
        return maker.createdPassengers.empty()
                   ? nullptr
                   : dynamic_cast<kxPassenger*>(entities.FindEntity(maker.createdPassengers.back()));
    }

    kxDropoff* DropoffAt(const Vec3& at)
    {
        auto* dropoff = Add(new kxDropoff());
        dropoff->position = at;
        return dropoff;
    }
};

TEST_F(CreatePassengerTest, TheDestinationIsAskedAgainWhileItLiesWithin100Metres)
{
    // The two drop-offs lie on either side of the limit, which is 1000 units here: 900 is within
    // 100 metres and 1001 beyond it.
    kxDropoff* near = DropoffAt(Vec3{900.0f, 0.0f, 0.0f});
    kxDropoff* far = DropoffAt(Vec3{1001.0f, 0.0f, 0.0f});
    auto* car = MakeCar(Vec3{}, Vec3{}, false);
    const struct
    {
        const char* name;
        std::int32_t answer;
        int asked;
    } cases[] = {{"always within 100 m: the tenth answer is taken", near->id, 10},
                 {"beyond 100 m at once", far->id, 1}};
    for (const auto& c : cases)
    {
        // The probe stands in for the destination: it answers each request for a target with the
        // same drop-off and counts how often it was asked.
        auto* hub = Add(new TriggerProbe());
        hub->answer = {c.answer};
        kxPassenger* passenger = Trigger(*Maker(hub->id));
        ASSERT_NE(passenger, nullptr) << c.name;
        // The near drop-off is refused nine times and taken at the tenth asking, so a hub with
        // nothing but near answers cannot hold the node for ever. The far one is accepted at the
        // first.
        EXPECT_EQ(hub->asked, c.asked) << c.name;
        // The passenger gets the answer of the hub as its destination, not the hub itself.
        EXPECT_EQ(passenger->destination, c.answer) << c.name;
        EXPECT_NE(NodeAt<kxDropoff>(entities, c.answer)->hudTexture, nullptr) << c.name << ": triggered, shown";
    }
    // A destination that hands out nothing, or none at all, is taken as it is.
    for (const std::int32_t destination : {0, car->id, Add(new TriggerProbe())->id})
    {
        // The three destinations are no entity, a car, and a probe with no answer set. In each
        // case the id given to the node reaches the passenger unchanged.
        kxPassenger* passenger = Trigger(*Maker(destination));
        ASSERT_NE(passenger, nullptr);
        EXPECT_EQ(passenger->destination, destination);
    }
}

TEST_F(CreatePassengerTest, LimitsAreFixedOrPerKilometreOfRoadAndTenfoldInANetworkGame)
{
    const struct
    {
        const char* name;
        std::uint8_t autoCalculate;
        float distance;
        bool network;
        float minTime, maxTime, minFare, maxFare, happinessScale;
    } cases[] = {
        {"fixed", 0, 1000.0f, false, 60, 90, 100, 150, 1.0f},
        {"1000 units of road: n 360, a 5, b 9", 1, 1000.0f, false, 300, 810, 500, 1350, 1.0f},
        {"100 units of road: n 36, a = b = 0", 1, 100.0f, false, 0, 0, 0, 0, 1.0f},
        {"fixed, in a network game", 0, 1000.0f, true, 60, 90, 1000, 1500, 2.5f},
    };
    for (const auto& c : cases)
    {
        // Set in each round, so the network case does not leak into a case added after it.
        game.networkGame = c.network;
        kxCreatePassenger* maker = Maker(DropoffAt(Vec3{c.distance, 0.0f, 0.0f})->id);
        // Switches between the node's own limits and those by distance. At 1000 units the factors
        // are a = 5 for the minimums and b = 9 for the maximums: 60 x 5 = 300, 90 x 9 = 810, 100 x
        // 5 = 500 and 150 x 9 = 1350. At 100 units both factors are 0, and so are all four limits.
        maker->autoCalculate = c.autoCalculate;
        const kxPassenger* passenger = Trigger(*maker);
        ASSERT_NE(passenger, nullptr) << c.name;
        EXPECT_FLOAT_EQ(passenger->minTime, c.minTime) << c.name;
        EXPECT_FLOAT_EQ(passenger->maxTime, c.maxTime) << c.name;
        // In a network game the fares alone are tenfold, 100 to 1000 and 150 to 1500; the times
        // stay at 60 and 90.
        EXPECT_FLOAT_EQ(passenger->minFare, c.minFare) << c.name;
        EXPECT_FLOAT_EQ(passenger->maxFare, c.maxFare) << c.name;
        EXPECT_FLOAT_EQ(passenger->happinessScale, c.happinessScale) << c.name;
        EXPECT_FLOAT_EQ(passenger->startingHappiness, 2.0f) << c.name;
    }
}

// A pickup or destination where the roads measure no distance (no number, infinite, or farther than the
// count holds) gives no limits per kilometre: the passenger takes the node's own, one line names the node,
// and the dialog's button leaves the times as they are.
TEST_F(CreatePassengerTest, ARouteTheRoadsCannotMeasureKeepsTheNodesLimits)
{
    // The cases reach an unusable distance in different ways. The finite points lie 6e38 apart,
    // more than a float holds, so their distance becomes infinite. The last distance is a valid
    // float, but at 360 per 1000 units 1e10 gives 3.6e9, which is above the 2,147,483,647 of an
    // int32.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        Vec3 pickup;
        Vec3 destination;
    } cases[] = {
        {"a destination at no number", Vec3{}, Vec3{nan, 0.0f, 0.0f}},
        {"a pickup at no number", Vec3{0.0f, nan, 0.0f}, Vec3{1000.0f, 0.0f, 0.0f}},
        {"finite points whose distance overflows", Vec3{-3e38f, 0.0f, 0.0f}, Vec3{3e38f, 0.0f, 0.0f}},
        {"an infinite coordinate", Vec3{}, Vec3{0.0f, 0.0f, inf}},
        {"a finite distance past 2^31 in km/h terms", Vec3{}, Vec3{1e10f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        // A capture for each case, so the counts below belong to a single node.
        LogCapture log;
        kxCreatePassenger* maker = Maker(DropoffAt(c.destination)->id);
        maker->pickupPosition = c.pickup;
        maker->autoCalculate = 1;
        // Triggered twice because the message is due once for a node: both passengers get the
        // node's own limits, while the log gains one line.
        for (int trigger = 0; trigger < 2; ++trigger)
        {
            const kxPassenger* passenger = Trigger(*maker);
            ASSERT_NE(passenger, nullptr) << c.name;
            EXPECT_FLOAT_EQ(passenger->minTime, 60.0f) << c.name;
            EXPECT_FLOAT_EQ(passenger->maxTime, 90.0f) << c.name;
            EXPECT_FLOAT_EQ(passenger->minFare, 100.0f) << c.name;
            EXPECT_FLOAT_EQ(passenger->maxFare, 150.0f) << c.name;
        }
        // The expected line carries the ids of this node and its destination, so a message about
        // another node would not be counted.
        const std::u16string line =
            AnsiToWide(("kxCreatePassenger " + std::to_string(maker->id) + ": the road to destination " +
                        std::to_string(maker->destination) + " cannot be measured")
                           .c_str());
        // Counts the lines anew at each call, so it can be asked before and after the button.
        const auto told = [&]
        {
            return std::count_if(log.Lines().begin(), log.Lines().end(),
                                 [&](const std::u16string& l)
                                 { return l.find(line) != std::u16string::npos; });
        };
        EXPECT_EQ(told(), 1) << c.name << ": once a node";
        // Values the calculation would not give, so that a write to them on failure is noticed.
        std::int32_t shortest = -1;
        std::int32_t longest = -1;
        EXPECT_FALSE(maker->CalculateTimes(shortest, longest)) << c.name;
        EXPECT_EQ(shortest, -1) << c.name;
        // The request from the dialog reports each time it is made, apart from the once-only line
        // of the triggers: 1 + 1 = 2.
        EXPECT_EQ(told(), 2) << c.name << ": the button's own line";
    }
    std::int32_t shortest = 0;
    std::int32_t longest = 0;
    // The counterpart that can be measured. It gives the factors 5 and 9 of the 1000-unit case
    // above, and it works without autoCalculate being set on the node.
    ASSERT_TRUE(Maker(DropoffAt(Vec3{1000.0f, 0.0f, 0.0f})->id)->CalculateTimes(shortest, longest));
    EXPECT_EQ(shortest, 5);
    EXPECT_EQ(longest, 9);
}

TEST_F(CreatePassengerTest, LinkedTaxiEventsJoinTheRecordsOfTheirKind)
{
    kxCreatePassenger* maker = Maker(0);
    // The expected nodes of each kind, collected in link order. Kind 3 occurs twice to show that
    // one record takes several events.
    std::vector<std::int32_t> byKind[kPassengerEventCount];
    for (const std::int32_t kind : {3, 11, 3, 12, -1, 0})
    {
        auto* event = Add(new kxTaxiEvent());
        event->kind = kind;
        maker->links.push_back(event->id);
        // A kind outside the table is linked like the others but expected in no record; without
        // this check the test itself would index out of bounds with -1.
        if (kind >= 0 && kind < kPassengerEventCount)
        {
            byKind[kind].push_back(event->id);
        }
    }
    // A link to an entity that is no taxi event, then one to an id this test gave to nothing.
    // Neither may reach a record or stop the passenger from being made.
    maker->links.push_back(Add(new TriggerProbe())->id);
    maker->links.push_back(4242);
    const kxPassenger* passenger = Trigger(*maker);
    ASSERT_NE(passenger, nullptr);
    for (std::int32_t kind = 0; kind < kPassengerEventCount; ++kind)
    {
        // Vectors are compared whole, so the order of the links counts as well as their number.
        EXPECT_EQ(passenger->records[static_cast<std::size_t>(kind)].eventNodes, byKind[kind]) << kind;
        EXPECT_EQ(maker->events.records[static_cast<std::size_t>(kind)].eventNodes.size(), 0u)
            << "the node's own records stay empty";
    }
}

TEST_F(CreatePassengerTest, TheFigureIsTheNamedTypeOrARandomPedTypeAndNobodyOtherwise)
{
    const struct
    {
        const char* name;
        const char16_t* mesh;
        bool pedType;
        const char16_t* folder;
        const char16_t* logged;
    } cases[] = {
        {"a named type", u"PedMan", false, u"Pedestrians\\PedMan", nullptr},
        {"an ambient type", u"", true, u"Pedestrians\\PedMan", nullptr},
        {"no ambient type", u"", false, nullptr, u"no pedestrian type begins with \"Ped\""},
        {"a name leaving the folder", u"..\\..\\Secret", false, nullptr, u"is not a pedestrian folder"},
    };
    for (const auto& c : cases)
    {
        // The list is global and holds plain pointers. It is emptied before the round so that the
        // case alone decides what can be drawn.
        PassengerPedTypes.clear();
        kxPedType ambient(u"PedMan");
        if (c.pedType)
        {
            PassengerPedTypes.push_back(&ambient);
        }
        kxCreatePassenger* maker = Maker(0);
        // With an empty name the node draws from the list above; a given name is used as the
        // folder below Pedestrians, provided it does not lead out of it.
        maker->meshName = c.mesh;
        LogCapture log;
        const kxPassenger* passenger = Trigger(*maker);
        // A case without a folder expects no passenger at all, not one without a figure. The node
        // is new in each round, so no earlier passenger can be returned in its place.
        EXPECT_EQ(passenger != nullptr, c.folder != nullptr) << c.name;
        if (passenger != nullptr)
        {
            EXPECT_EQ(passenger->folderPath, c.folder) << c.name;
        }
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Has(c.logged)) << c.name;
        }
        // The type in the list is a local of this round, so its pointer has to go before the round
        // ends.
        PassengerPedTypes.clear();
    }
}

TEST_F(CreatePassengerTest, AskedForTargetsItAddsTheLivePassengersItMade)
{
    kxCreatePassenger* maker = Maker(0);
    kxPassenger* first = Trigger(*maker);
    kxPassenger* second = Trigger(*maker);
    ASSERT_NE(second, nullptr);
    // Deleted after both were made, so the node has to tell by itself that the first one is no
    // longer a target.
    first->Delete();
    // The 7 is already in the list when the node is asked. It must stay in front, as the node adds
    // to the targets and does not replace them.
    kxTriggerTargets targets = {7};
    SendGetTriggerTarget(&entities, maker->id, targets);
    EXPECT_EQ(targets, (kxTriggerTargets{7, second->id}));
}

TEST_F(CreatePassengerTest, ANodeWhoseDestinationTriggersItAgainStopsAtTheCascadeBudget)
{
    auto* echo = Add(new Echo());
    kxCreatePassenger* maker = Maker(echo->id);
    // Closes the circle: the node triggers its destination, which triggers the node twice. Either
    // id is known only once its entity has been added, hence the step afterwards.
    echo->back = maker->id;
    LogCapture log;
    {
        // Each passenger made asks for two more; the first trigger comes from a cascade, as a script's do.
        const kxNestedDelivery cascade(u"triggers");
        // This one call runs the whole cascade: 1 passenger leads to 2 more triggers, these to 4,
        // and so on. The block ends the enclosing delivery before the results are checked.
        Trigger(*maker);
    }
    // The count is exact: creations go on up to the budget and stop there, with the passengers
    // already made kept.
    EXPECT_EQ(maker->createdPassengers.size(), static_cast<std::size_t>(kMaxCascadeCreations));
    EXPECT_TRUE(log.Has(u"kxTrigger: a cascade made 1024 entities; kxCreatePassenger"));
}

TEST_F(CreatePassengerTest, TheColourIsStoredFromDataVersion39)
{
    // ReadScript has to find the class by the name in the script, so the class rows and the
    // factory are set up before the first read.
    InstallTaxiClassRows();
    BuildClassFactory();
    for (const auto& [version, colour] : {std::pair{38, 0}, std::pair{39, -5}})
    {
        kxScript script;
        script.version = version;
        // The same properties are written for both versions. In version 38 the colour is read past
        // and stays 0, and the mesh name that follows it must still arrive.
        script.nodes = {ScriptNode("kxCreatePassenger", {}, {{"colour", -5}, {"type", std::u16string(u"PedMan")}})};
        script.roots = {0};
        std::vector<std::int32_t> roots;
        ASSERT_TRUE(ReadScript(entities, script, roots));
        const auto* node = NodeAt<kxCreatePassenger>(entities, roots[0]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->colour, colour) << version;
        EXPECT_EQ(node->meshName, u"PedMan");
    }
}

// The search as the rules tell it, on plain lists: the open list sorted by g + h with a new entry before the
// first greater one, the closed list searched entry by entry.
float PlainRoadDistance(const kxPathGraph& graph, const Vec3& from, const Vec3& to)
{
    // Both ends are first tied to their nearest nodes. Without a node, or with the same node for
    // both, there is no road to follow and the straight distance stands.
    const std::int32_t goal = graph.FindNearestNode(to, false);
    const std::int32_t start = graph.FindNearestNode(from, false);
    if (goal < 0 || start < 0 || goal == start)
    {
        return (to - from).Length();
    }
    struct Entry
    {
        const Entry* parent;
        const kxPathNode* node;
        float g, h;
    };
    // Owns every entry for the length of the search. Parents and both working lists hold pointers
    // into it, and a std::list keeps the addresses of its elements when more are added; a vector
    // would move them.
    std::list<Entry> all;
    std::list<Entry*> open;
    std::list<Entry*> closed;
    const kxPathNode* g0 = &graph.nodes[static_cast<std::size_t>(goal)];
    const kxPathNode* s0 = &graph.nodes[static_cast<std::size_t>(start)];
    all.push_back({nullptr, s0, 0.0f, (s0->position - g0->position).Length()});
    open.push_back(&all.back());
    const Entry* last = nullptr;
    while (last == nullptr)
    {
        if (open.empty())
        {
            // Everything reachable from the start has been closed without meeting the goal, so the
            // two nodes are not joined.
            return (to - from).Length();
        }
        // The list is kept sorted, so the front has the smallest g + h.
        Entry* e = open.front();
        open.pop_front();
        closed.push_back(e);
        for (const kxPathNode* i : e->node->neighbours)
        {
            bool isClosed = false;
            for (const Entry* c : closed)
            {
                isClosed = isClosed || c->node == i;
            }
            if (isClosed)
            {
                continue;
            }
            // The search ends as soon as a neighbour is the goal, not when the goal would be the
            // best open entry. The route is therefore the first one found and need not be the
            // shortest; RoadDistance has to make the same choice. The goal gets no entry of its
            // own, so the last node before it is remembered.
            if (i == g0)
            {
                last = e;
                break;
            }
            // Each step costs its length less 10: two nodes 50 apart count as 40. That makes g a
            // weight for choosing and not a distance, so the length is measured again from the
            // positions afterwards.
            const float g = (i->position - e->node->position).Length() - 10.0f + e->g;
            const float h = (i->position - g0->position).Length();
            auto held = std::find_if(open.begin(), open.end(), [&](const Entry* o) { return o->node == i; });
            if (held != open.end())
            {
                // A node already open is replaced only by a strictly smaller sum; on a tie the
                // older entry and its parent stay. A neighbour listed twice is passed over here
                // the second time, as the sums are equal.
                if (!((*held)->g + (*held)->h > g + h))
                {
                    continue;
                }
                open.erase(held);
            }
            all.push_back({e, i, g, h});
            // Going in front of the first greater sum puts a new entry behind those of equal sum,
            // so ties are expanded in the order they came. Another order could give another route
            // and length.
            auto at = std::find_if(open.begin(), open.end(), [&](const Entry* o) { return o->g + o->h > g + h; });
            open.insert(at, &all.back());
        }
    }
    // Adds up the route from its far end: destination to goal node, back along the parents to the
    // start node, and at last from there to the starting point.
    float length = (to - g0->position).Length();
    Vec3 previous = g0->position;
    for (const Entry* at = last; at != nullptr; at = at->parent)
    {
        length += (previous - at->node->position).Length();
        previous = at->node->position;
    }
    return length + (previous - from).Length();
}

// Nodes at random in a square 4000 across, each joined both ways to a few random others nearby.
void RandomGraph(kxPathGraph& graph, std::uint32_t seed, std::size_t count)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-2000.0f, 2000.0f);
    // All nodes are made before any is joined, because neighbours are pointers into this vector
    // and a later change of its size would leave them dangling.
    graph.nodes.assign(count, kxPathNode{});
    for (kxPathNode& node : graph.nodes)
    {
        node.position = Vec3{place(random), 0.0f, place(random)};
    }
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    for (std::size_t a = 0; a < count; ++a)
    {
        for (int tries = 0; tries < 12; ++tries)
        {
            const std::size_t b = pick(random);
            // Compared as squares, so nodes less than 700 apart on the ground are joined. A pair
            // may be drawn more than once and is then listed twice; some nodes may end up with no
            // neighbour at all.
            if (b != a && GroundDistanceSquared(graph.nodes[a].position, graph.nodes[b].position) < 700.0f * 700.0f)
            {
                graph.nodes[a].neighbours.push_back(&graph.nodes[b]);
                graph.nodes[b].neighbours.push_back(&graph.nodes[a]);
            }
        }
    }
}

TEST_F(CreatePassengerTest, RoadDistanceFollowsThePlainSearchOnRandomGraphs)
{
    kxPathGraph graph;
    // The trips have a generator of their own with a fixed seed. Their points reach 100 beyond the
    // square of the nodes, so some ends lie outside the network.
    std::mt19937 random(99);
    std::uniform_real_distribution<float> place(-2100.0f, 2100.0f);
    int roads = 0;
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
    {
        // The graphs grow from 75 nodes for the first seed to 550 for the last, from sparse to
        // well joined.
        RandomGraph(graph, seed, 50 + 25 * seed);
        for (int trip = 0; trip < 10; ++trip)
        {
            const Vec3 from{place(random), 0.0f, place(random)};
            const Vec3 to{place(random), 0.0f, place(random)};
            const float expected = PlainRoadDistance(graph, from, to);
            // The tolerance grows with the distance, since both sums gather float rounding along
            // the route: 0.04 for a trip of 4000.
            EXPECT_NEAR(RoadDistance(graph, from, to), expected, expected * 1e-5f) << seed << " trip " << trip;
            // Counts the trips whose length exceeds the straight line by more than 1. Both
            // searches fall back to the straight distance when there is no route, and graphs with
            // hardly any roads would agree without testing the search; more than 100 of the 200
            // trips must go by road.
            roads += expected > (to - from).Length() + 1.0f ? 1 : 0;
        }
    }
    EXPECT_GT(roads, 100) << "most trips go by road";

    // Both ends nearest the one joined node, or the two nearest nodes not joined: the straight distance.
    graph.nodes.assign(3, kxPathNode{});
    graph.nodes[0].position = Vec3{0.0f, 0.0f, 0.0f};
    graph.nodes[1].position = Vec3{50.0f, 0.0f, 0.0f};
    graph.nodes[0].neighbours = {&graph.nodes[1]};
    graph.nodes[1].neighbours = {&graph.nodes[0]};
    graph.nodes[2].position = Vec3{1000.0f, 0.0f, 0.0f};
    // The third node names itself as neighbour, so it has one, yet no way leads to it from the
    // other two.
    graph.nodes[2].neighbours = {&graph.nodes[2]};
    // Both points are nearest to node 0, so the result is the straight line: 20 in x and 40 in z
    // give the root of 400 + 1600 = 2000, about 44.72136.
    EXPECT_FLOAT_EQ(RoadDistance(graph, Vec3{-30.0f, 0.0f, 40.0f}, Vec3{-10.0f, 0.0f, 0.0f}), 44.72136f);
    // The start is at node 0 and the end is 10 away from node 2. The search closes nodes 0 and 1,
    // finds nothing more to open and falls back to the 990 between the points.
    EXPECT_FLOAT_EQ(RoadDistance(graph, Vec3{0.0f, 0.0f, 0.0f}, Vec3{990.0f, 0.0f, 0.0f}), 990.0f);
}

} // namespace
