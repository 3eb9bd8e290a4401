#pragma once
// A node of the city's pedestrian graph: the world loader fills the graph, pedestrians walk from node to
// node along it.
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
