/*
 * Chooses a walker's next step at random, avoiding a turn straight back where the node offers
 * another way, and holds the two graph hooks, null until installed.
 */
#include "game/vehicles/people/PedPathNode.h"

#include "platform/core/Rand.h"

kxPedPathNode* kxPedPathNode::PickNextNode(const kxPedPathNode* previous)
{
    constexpr int kDraws = 10;
    if (neighbours.size() == 1)
    {
        return neighbours.front();
    }
    if (neighbours.empty())
    {
        return this;
    }
    for (int draw = 0; draw < kDraws; ++draw)
    {
        kxPedPathNode* candidate = neighbours[static_cast<std::size_t>(platform::Rand()) % neighbours.size()];
        if (candidate != previous)
        {
            return candidate;
        }
    }
    // With two neighbours, ten draws all give previous about once in 1024.
    return const_cast<kxPedPathNode*>(previous);
}
kxPedNodePicker PickPedNodeAround = nullptr;
kxPedViewsPicker PickPedNodeForViews = nullptr;
