#pragma once
// The car path graphs A and B: the nodes traffic, races and other drivers follow. The world loader fills
// them; the drivers read them. Distances are measured in the ground plane (x, z) only. Spawning and
// drawing (PickSpawnNode, DrawLines) belong to the world (game/session/world/PathGraph.cpp).
//
// A node's neighbours point into the same graph's node list, so a graph is sized once and then linked.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/maths/Maths.h"

struct SpawnView;

inline float GroundDistanceSquared(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

struct kxPathNode
{
    // Seed drawn with seed * 1664525 + 1013904223 and stored back. None when blocked (unless forced) or
    // when ten draws all hit `previous`; a node without neighbours returns itself.
    kxPathNode* PickNextNode(std::int32_t& seed, const kxPathNode* previous, bool force);

    Vec3 position;
    std::vector<kxPathNode*> neighbours;
    // For the graph's drivers; read from the world file.
    float value = 1.0f;
    // Set while a traffic light in front of the node shows red or amber.
    bool blocked = false;
};

class kxPathGraph
{
public:
    // The nearest node that has a neighbour; in fast mode every n-th node (n random, 1 to 10), neighbours
    // or not. -1 when none is nearer than the square root of 1e9.
    std::int32_t FindNearestNode(const Vec3& point, bool fast) const;
    // A random node that passes the spawn test of every view (an empty list lets every node pass): 1000
    // tries, or a third of the node count with `fewTries`. -1 when none passed.
    std::int32_t PickSpawnNode(std::span<const SpawnView> views, bool fewTries) const;
    // A short stalk on every node and a line to each neighbour, through the video device.
    void DrawLines(const Colour& colour) const;

    std::vector<kxPathNode> nodes;
};

extern kxPathGraph CarPathGraphA;
extern kxPathGraph CarPathGraphB;

// The traffic graph's (A's) pick of a spawn node that every view accepts, in a third of its node count of
// random tries; null when none passed. The world that owns the graphs installs it; without one nothing is
// picked.
using kxCarViewsPicker = kxPathNode* (*)(std::span<const SpawnView> views);
extern kxCarViewsPicker PickTrafficNodeForViews;
