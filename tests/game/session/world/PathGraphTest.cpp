/*
 * Exercises nearest-node search, random walking and spawn picking on small graphs built by hand,
 * without loading a world. Neighbours are raw pointers into a graph's node vector, so the nodes
 * must all be in place before they are linked and the vector must not grow afterwards. Random
 * picks give up after a limited number of tries; the tests either accept each permitted result or
 * arrange the nodes so that one result is certain. Spawn picking applies SpawnView rings, whose
 * edges are tested separately through SpawnTest.
 */
#include <gtest/gtest.h>

#include "game/session/world/PathGraph.h"
#include "game/vehicles/people/SpawnView.h"
#include "platform/core/Rand.h"

namespace
{

// Nodes along x at the given positions, each linked to the next.
kxPathGraph Line(std::initializer_list<float> xs, bool linked)
{
    kxPathGraph graph;
    for (const float x : xs)
    {
        kxPathNode node;
        node.position = Vec3{x, 0.0f, 0.0f};
        graph.nodes.push_back(node);
    }
    // Linking waits for the loop above to finish: each push_back may move the nodes and leave
    // earlier pointers dangling. The last node gets no neighbour.
    for (std::size_t i = 0; linked && i + 1 < graph.nodes.size(); ++i)
    {
        graph.nodes[i].neighbours.push_back(&graph.nodes[i + 1]);
    }
    // Returning a local moves the vector or builds it in place, so its storage and the pointers
    // into it stay valid; a copied graph would point into the old one.
    return graph;
}

SpawnView Ring(float nearest, float farthest)
{
    SpawnView view;
    // The view holds squared distances, so a ring of 50 to 150 is stored as 2500 to 22500.
    view.minDistanceSquared = nearest * nearest;
    view.maxDistanceSquared = farthest * farthest;
    return view;
}

TEST(PathGraph, NearestNodeIsMeasuredOnTheGroundAndSkipsLoneNodesUnlessFast)
{
    kxPathGraph graph = Line({0.0f, 100.0f, 200.0f}, true);
    // Height does not count; the last node has no neighbour and is never the answer in normal mode.
    EXPECT_EQ(graph.FindNearestNode(Vec3{95.0f, 5000.0f, 0.0f}, false), 1);
    // The node at 200 is nearest but leads nowhere, so the one at 100 is taken.
    EXPECT_EQ(graph.FindNearestNode(Vec3{250.0f, 0.0f, 0.0f}, false), 1);
    // Ties keep the earlier node.
    EXPECT_EQ(graph.FindNearestNode(Vec3{50.0f, 0.0f, 0.0f}, false), 0);
    // Nothing counts from 1e9 squared units on.
    EXPECT_EQ(graph.FindNearestNode(Vec3{40000.0f, 0.0f, 0.0f}, false), -1);

    // Unlinked, so every node is alone: normal mode finds none and fast mode takes the nearest.
    kxPathGraph lone = Line({0.0f, 100.0f}, false);
    EXPECT_EQ(lone.FindNearestNode(Vec3{}, false), -1);
    EXPECT_EQ(lone.FindNearestNode(Vec3{}, true), 0);
}

TEST(PathGraph, NextNodeAvoidsThePreviousOneAndStopsAtBlockedNodes)
{
    kxPathGraph graph = Line({0.0f, 100.0f, 200.0f, 300.0f}, false);
    kxPathNode& hub = graph.nodes[0];
    kxPathNode* previous = &graph.nodes[1];
    kxPathNode* other = &graph.nodes[2];
    std::int32_t seed = 0;

    EXPECT_EQ(hub.PickNextNode(seed, nullptr, false), &hub) << "no neighbours: stay";
    hub.neighbours = {previous};
    EXPECT_EQ(hub.PickNextNode(seed, previous, false), previous) << "one neighbour: take it, even back";
    hub.neighbours = {previous, other};
    for (int i = 0; i < 20; ++i)
    {
        kxPathNode* next = hub.PickNextNode(seed, previous, false);
        // Null is allowed: each draw hits the previous node half the time, and a pick gives up
        // after ten such draws.
        EXPECT_TRUE(next == other || next == nullptr);
    }
    // The seed steps as 1664525 * seed + 1013904223, wrapping.
    seed = 0;
    // The seed is passed by reference and updated. With no previous node the first draw is
    // accepted, so it steps just once, from 0 to the increment.
    hub.PickNextNode(seed, nullptr, false);
    EXPECT_EQ(seed, 1013904223);

    hub.blocked = true;
    // A blocked node gives no way on, unless the last argument is true as in the next check.
    EXPECT_EQ(hub.PickNextNode(seed, previous, false), nullptr);
    EXPECT_NE(hub.PickNextNode(seed, nullptr, true), nullptr);

    // Ten draws that all hit the previous node give none.
    hub.blocked = false;
    hub.neighbours = {previous, previous};
    EXPECT_EQ(hub.PickNextNode(seed, previous, false), nullptr);
}

TEST(PathGraph, SpawnTestKeepsToTheRingAndStrictlyInsideTheFrustum)
{
    const Vec3 point{100.0f, 0.0f, 0.0f};
    // 100 squared is 10000, between 2500 and 22500.
    EXPECT_TRUE(SpawnTest(point, Ring(50.0f, 150.0f)));
    EXPECT_FALSE(SpawnTest(point, Ring(100.0f, 150.0f))) << "on the inner edge";
    EXPECT_FALSE(SpawnTest(point, Ring(50.0f, 100.0f))) << "on the outer edge";
    EXPECT_FALSE(SpawnTest(point, Ring(0.0f, 0.0f))) << "a largest distance of 0 takes nothing";

    // Six planes with the point inside: each x > 0 style plane, one of them touching the point.
    SpawnView view = Ring(0.0f, 1000.0f);
    view.frustumTest = true;
    for (kxFrustum::FrustumPlane& plane : view.frustum.planes)
    {
        plane.normal = Vec3{1.0f, 0.0f, 0.0f};
        plane.d = 0.0f;
    }
    EXPECT_TRUE(SpawnTest(point, view));
    // A plane's distance is the dot product with its normal minus d: 100 - 100 = 0 counts as
    // outside, and with d = 150 it is -50. One failing plane of the six is enough.
    view.frustum.planes[kxFrustum::kBottom].d = 100.0f;
    EXPECT_FALSE(SpawnTest(point, view)) << "a point on a plane is outside";
    view.frustum.planes[kxFrustum::kBottom].d = 150.0f;
    EXPECT_FALSE(SpawnTest(point, view));
}

TEST(PathGraph, SpawnNodesPassEveryView)
{
    platform::SeedRand(1);
    kxPathGraph graph = Line({0.0f, 100.0f, 200.0f, 300.0f, 400.0f, 500.0f}, true);
    EXPECT_NE(graph.PickSpawnNode({}, false), -1) << "no views: any node";
    // The first ring leaves only the node at 300. The second would also take those at 100 and 200,
    // so node 3 is the one that passes both.
    const SpawnView views[] = {Ring(250.0f, 350.0f), Ring(0.0f, 310.0f)};
    EXPECT_EQ(graph.PickSpawnNode(views, false), 3);
    // A third of two nodes is no try at all.
    kxPathGraph two = Line({0.0f, 100.0f}, true);
    // 2 / 3 is 0 in whole numbers, so the search ends before its first draw even though no view
    // would refuse a node.
    EXPECT_EQ(two.PickSpawnNode({}, true), -1);
    EXPECT_EQ(kxPathGraph{}.PickSpawnNode({}, false), -1);

    kxPedPathGraph pavement;
    for (const float x : {0.0f, 100.0f, 200.0f})
    {
        pavement.nodes.push_back(kxPedPathNode{Vec3{x, 0.0f, 0.0f}, {}});
    }
    // Of 0, 100 and 200 just the last lies between 150 and 250; going through the nodes in order
    // makes the result independent of the random generator.
    EXPECT_EQ(pavement.PickSpawnNode(Ring(150.0f, 250.0f), true), 2) << "sequential finds the only one";
    EXPECT_EQ(pavement.PickSpawnNode(Ring(300.0f, 400.0f), true), -1);
    // The first view's ring starts at 250, beyond the last pavement node at 200.
    EXPECT_EQ(pavement.PickSpawnNode(std::span<const SpawnView>(views, 1), true), -1);
}

TEST(PathGraph, PedestriansGoBackOnlyWhenThereIsNoOtherWay)
{
    kxPedPathNode a{Vec3{}, {}};
    kxPedPathNode b{Vec3{}, {}};
    kxPedPathNode c{Vec3{}, {}};
    // With no neighbours the node returns itself, so the walker stays where it is.
    EXPECT_EQ(a.PickNextNode(&b), &a);
    a.neighbours = {&b};
    EXPECT_EQ(a.PickNextNode(&b), &b);
    a.neighbours = {&b, &b};
    EXPECT_EQ(a.PickNextNode(&b), &b) << "ten draws failing go back";
    a.neighbours = {&b, &c};
    for (int i = 0; i < 20; ++i)
    {
        kxPedPathNode* next = a.PickNextNode(&b);
        // The way back is permitted here too: where the other graph gives null after ten failed
        // draws, this one returns the previous node.
        EXPECT_TRUE(next == &c || next == &b);
    }
}

TEST(PathGraph, DecorationGraphPrimesAndFreeNeighbours)
{
    const struct
    {
        std::size_t nodes;
        std::vector<std::int32_t> primes;
    } cases[] = {{400, {2, 3}}, {250, {1}}, {99, {1}}, {1000, {5, 7}}};
    for (const auto& c : cases)
    {
        kxDecoPathGraph graph;
        graph.nodes.resize(c.nodes);
        // The result depends on the number of nodes: 400 give 2 and 3, 1000 give 5 and 7, while
        // 250 and 99 give a single 1, so the list is not left empty.
        graph.BuildPrimes();
        EXPECT_EQ(graph.primes, c.primes) << c.nodes;
    }

    kxDecoPathNode from;
    kxDecoPathNode busy;
    // An occupied node is refused in both modes, whereas one with just the mark bit is refused for
    // false and accepted for true.
    busy.occupancy = 1;
    kxDecoPathNode marked;
    marked.occupancy = kxDecoPathNode::kMarkBit;
    EXPECT_EQ(from.PickFreeNeighbour(true), nullptr);
    from.neighbours = {&busy, &marked};
    EXPECT_EQ(from.PickFreeNeighbour(false), nullptr);
    EXPECT_EQ(from.PickFreeNeighbour(true), &marked);
}

} // namespace
