/*
 * Holds the pedestrian and decoration graphs and picks nodes from them and from the car graphs.
 * Spawn picks draw random nodes and keep the first whose position passes SpawnTest for every view
 * given. The picker functions turn the resulting index into a node pointer, or -1 into null, and
 * are installed in function pointers during static initialisation, which is how the pedestrian and
 * traffic code reaches them. Decorative objects choose their next node through PickFreeNeighbour.
 */
#include "game/session/world/PathGraph.h"

#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/vehicles/people/SpawnView.h"
#include "platform/core/Rand.h"

kxPedPathGraph PedPathGraph;
std::unique_ptr<kxDecoPathGraph> DecoPathGraph;
std::vector<std::int32_t> PathNodeIds;

namespace
{

constexpr int kManyTries = 1000;

// rand() modulo a positive count.
std::size_t RandomIndex(std::size_t count)
{
    // A count of zero would divide by zero, so each caller returns early on an empty list.
    return static_cast<std::size_t>(platform::Rand()) % count;
}

bool PassesAll(const Vec3& point, std::span<const SpawnView> views)
{
    for (const SpawnView& view : views)
    {
        if (!SpawnTest(point, view))
        {
            return false;
        }
    }
    // With no views at all, every point passes.
    return true;
}

template <class Node>
std::int32_t RandomTries(const std::vector<Node>& nodes, std::span<const SpawnView> views, int tries)
{
    if (nodes.empty())
    {
        return -1;
    }
    for (int i = 0; i < tries; ++i)
    {
        // Draws may repeat a node, so -1 after the last try does not prove that no node passes.
        const std::size_t index = RandomIndex(nodes.size());
        if (PassesAll(nodes[index].position, views))
        {
            return static_cast<std::int32_t>(index);
        }
    }
    return -1;
}

} // namespace

bool SpawnTest(const Vec3& point, const SpawnView& view)
{
    const float d2 = GroundDistanceSquared(point, view.viewPoint);
    // Both limits are exclusive and squared: with 100 and 10000, a point 30 units away (900)
    // passes, while one exactly 10 or 100 away fails.
    if (!(d2 < view.maxDistanceSquared && d2 > view.minDistanceSquared))
    {
        return false;
    }
    // A sphere of radius zero tests the bare point.
    return !view.frustumTest || view.frustum.IntersectsSphere(point, 0.0f);
}

std::int32_t kxPathGraph::PickSpawnNode(std::span<const SpawnView> views, bool fewTries) const
{
    // 100 nodes give 33 tries; fewer than three nodes give none, and the result is then -1.
    const int tries = fewTries ? static_cast<int>(nodes.size() / 3) : kManyTries;
    return RandomTries(nodes, views, tries);
}

void kxPathGraph::DrawLines(const Colour& colour) const
{
    kxVideo* video = gEngine->video.get();
    if (video == nullptr)
    {
        return;
    }
    // The upright stalk keeps a node visible even if it has no neighbours.
    const Vec3 stalk{0.0f, 10.0f, 0.0f};
    for (const kxPathNode& node : nodes)
    {
        video->DrawLine(node.position, node.position + stalk, colour);
        for (const kxPathNode* neighbour : node.neighbours)
        {
            video->DrawLine(node.position, neighbour->position, colour);
        }
    }
}

std::int32_t kxPedPathGraph::PickSpawnNode(const SpawnView& view, bool sequential) const
{
    if (nodes.empty())
    {
        return -1;
    }
    if (!sequential)
    {
        return RandomTries(nodes, std::span<const SpawnView>(&view, 1), kManyTries);
    }
    // The walk wraps round: with 5 nodes and a start of 3 it visits 3, 4, 0, 1, 2. Here -1 does
    // mean that no node passes.
    const std::size_t start = RandomIndex(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
    {
        const std::size_t index = (start + i) % nodes.size();
        if (SpawnTest(nodes[index].position, view))
        {
            return static_cast<std::int32_t>(index);
        }
    }
    return -1;
}

std::int32_t kxPedPathGraph::PickSpawnNode(std::span<const SpawnView> views, bool sequential) const
{
    // Unlike the walk for a single view, this still draws at random, so it can miss a node that
    // passes.
    return RandomTries(nodes, views, sequential ? static_cast<int>(nodes.size()) : kManyTries);
}

namespace
{

kxPedPathNode* PickPedNodeAroundPoint(const Vec3& from, float farSquared, float nearSquared)
{
    SpawnView view;
    view.viewPoint = from;
    view.maxDistanceSquared = farSquared;
    view.minDistanceSquared = nearSquared;
    const std::int32_t index = PedPathGraph.PickSpawnNode(view, false);
    // Points into the node list, so it holds only until that list is resized or refilled.
    return index >= 0 ? &PedPathGraph.nodes[static_cast<std::size_t>(index)] : nullptr;
}

kxPedPathNode* PickPedNodeForAllViews(std::span<const SpawnView> views, bool quick)
{
    // The quick flag goes in as sequential: a graph of 300 nodes gets 300 draws instead of 1000.
    const std::int32_t index = PedPathGraph.PickSpawnNode(views, quick);
    return index >= 0 ? &PedPathGraph.nodes[static_cast<std::size_t>(index)] : nullptr;
}

kxPathNode* PickTrafficNode(std::span<const SpawnView> views)
{
    // Tries only a third as many draws as there are nodes, so callers must expect null even where
    // a suitable node exists.
    const std::int32_t index = CarPathGraphA.PickSpawnNode(views, true);
    return index >= 0 ? &CarPathGraphA.nodes[static_cast<std::size_t>(index)] : nullptr;
}

// Frightened pedestrians run to nodes of the pavement graph; the spawners place new pedestrians and cars.
[[maybe_unused]] const bool PickersInstalled =
    (PickPedNodeAround = &PickPedNodeAroundPoint, PickPedNodeForViews = &PickPedNodeForAllViews,
     PickTrafficNodeForViews = &PickTrafficNode, true);

} // namespace

kxDecoPathNode* kxDecoPathNode::PickFreeNeighbour(bool allowMarked)
{
    if (neighbours.empty())
    {
        return nullptr;
    }
    // The random start varies the choice; the wrap-round still reaches each neighbour once.
    const std::size_t start = RandomIndex(neighbours.size());
    for (std::size_t i = 0; i < neighbours.size(); ++i)
    {
        kxDecoPathNode* candidate = neighbours[(start + i) % neighbours.size()];
        // An occupancy of 0x40000000 is marked but unoccupied, and passes only with allowMarked;
        // 0x40000001 has a count of 1 and fails either way. The pick itself does not change the
        // occupancy.
        if ((candidate->occupancy & kCountMask) == 0 &&
            ((candidate->occupancy & kMarkBit) == 0 || allowMarked))
        {
            return candidate;
        }
    }
    return nullptr;
}

void kxDecoPathGraph::BuildPrimes()
{
    primes.clear();
    const std::int32_t count = static_cast<std::int32_t>(nodes.size());
    // 1000 nodes give k from 5 to 9, of which 5 and 7 are kept. Below 200 nodes the range holds
    // nothing but 0 at most, so the fallback applies.
    for (std::int32_t k = count / 200; k < count / 100; ++k)
    {
        bool prime = k >= 2;
        // A composite k has a divisor no greater than its square root, so the search can stop
        // there.
        for (std::int32_t divisor = 2; prime && divisor * divisor <= k; ++divisor)
        {
            prime = k % divisor != 0;
        }
        if (prime)
        {
            primes.push_back(k);
        }
    }
    if (primes.empty())
    {
        primes.push_back(1);
    }
}
