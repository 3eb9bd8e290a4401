#pragma once
// A node of the city's pedestrian graph: the world loader fills the graph, pedestrians walk from node to
// node along it.
#include <span>
#include <vector>

#include "engine/maths/Maths.h"

struct kxPedPathNode
{
    // One neighbour: it; none: this node; otherwise up to ten random draws for one that is not
    // `previous`, else `previous`.
    kxPedPathNode* PickNextNode(const kxPedPathNode* previous);

    Vec3 position;
    std::vector<kxPedPathNode*> neighbours;
};

// The pedestrian graph's pick of a node around a point, its ground distance squared strictly between the
// two limits; null when none passes. The world that owns the graph installs it; without one nothing is
// picked.
using kxPedNodePicker = kxPedPathNode* (*)(const Vec3& from, float farSquared, float nearSquared);
extern kxPedNodePicker PickPedNodeAround;

struct SpawnView;
// The pedestrian graph's pick of a spawn node that every view accepts (any node with no views); with
// `quick` at most as many tries as nodes. Installed by the world as above.
using kxPedViewsPicker = kxPedPathNode* (*)(std::span<const SpawnView> views, bool quick);
extern kxPedViewsPicker PickPedNodeForViews;
