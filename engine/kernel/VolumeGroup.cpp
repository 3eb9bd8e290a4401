/*
 * Links gain nodes into a tree in which neither side owns the other. Both destructors undo the
 * links, so parent and child may be destroyed in either order.
 */
#include "engine/kernel/VolumeGroup.h"

#include <algorithm>

kxGainNode::~kxGainNode()
{
    if (parent != nullptr)
    {
        parent->RemoveChild(this);
    }
}

kxVolumeGroup::~kxVolumeGroup()
{
    for (kxGainNode* child : children)
    {
        child->parent = nullptr;
    }
    children.clear();
}

float kxVolumeGroup::GetEffectiveGain() const
{
    // Multiplies up to the root: 0.5 under a group of 0.5 gives 0.25.
    return parent != nullptr ? gain * parent->GetEffectiveGain() : gain;
}

// The node must not be in another group, whose list would keep it.
void kxVolumeGroup::AddChild(kxGainNode* node)
{
    children.push_back(node);
    node->parent = this;
}

void kxVolumeGroup::RemoveChild(kxGainNode* node)
{
    const auto it = std::find(children.begin(), children.end(), node);
    if (it != children.end())
    {
        children.erase(it);
    }
    node->parent = nullptr;
}
