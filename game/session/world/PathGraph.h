#pragma once
// The city's node graphs along which computer-controlled things move: car path graphs A and B (traffic,
// races and other drivers), the pedestrian graph and the decoration graph of the decorative objects'
// routes. The world loader fills them from the world file; the queries here find the nearest node, pick
// spawn nodes out of the players' sight and choose where to go next. Distances are measured in the ground
// plane (x, z) only.
//
// A node's neighbours point into the same graph's node list, so a graph is sized once and then linked.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/maths/Maths.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/people/PedPathNode.h"

struct SpawnView;

class kxPedPathGraph
{
public:
    // Sequential: every node once from a random start; otherwise 1000 random tries. -1 when none passes.
    std::int32_t PickSpawnNode(const SpawnView& view, bool sequential) const;
    // As kxPathGraph::PickSpawnNode, with as many tries as nodes when sequential.
    std::int32_t PickSpawnNode(std::span<const SpawnView> views, bool sequential) const;

    std::vector<kxPedPathNode> nodes;
};

struct kxDecoPathNode
{
    static constexpr std::uint32_t kCountMask = 0x3FFFFFFFu;
    static constexpr std::uint32_t kMarkBit = 0x40000000u;

    // A neighbour nobody occupies (and, unless `allowMarked`, not marked), searched from a random one.
    kxDecoPathNode* PickFreeNeighbour(bool allowMarked);

    Vec3 position;
    std::vector<kxDecoPathNode*> neighbours;
    std::uint32_t occupancy = 0;
    // The speed a decorative object heading here approaches.
    float speed = 0.0f;
};

class kxDecoPathGraph
{
public:
    // The primes k with count / 200 <= k < count / 100, or the single step 1 when there are none.
    void BuildPrimes();

    std::vector<kxDecoPathNode> nodes;
    std::vector<std::int32_t> primes;
};

extern kxPedPathGraph PedPathGraph;
// Replaced by every load of a world, so a second world does not add to the first one's graph.
extern std::unique_ptr<kxDecoPathGraph> DecoPathGraph;
// The identifiers of the nodes of the car graph read last (graph B), by node index; traffic lights name
// their nodes by these.
extern std::vector<std::int32_t> PathNodeIds;

// The point lies in the view's ring of distances and, when the view tests its frustum, strictly inside all
// six planes.
bool SpawnTest(const Vec3& point, const SpawnView& view);
