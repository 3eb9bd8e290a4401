/*
 * Keeps the gain tree consistent: parent and child links are changed together, and a changed gain
 * is pushed down by setting each child's own gain again.
 */
#include "engine/audio/VolumeGroup.h"

#include <algorithm>

kxGainNode::~kxGainNode()
{
    if (parent != nullptr)
    {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent = nullptr;
    }
}

kxVolumeGroup::~kxVolumeGroup()
{
    for (kxGainNode* child : children)
    {
        // Children may outlive the group; a stale parent would be used by their destructors.
        child->parent = nullptr;
    }
    children.clear();
}

void kxVolumeGroup::SetGain(float value)
{
    // Stored first, because children may read it back through GetEffectiveGain.
    gain = value;
    for (kxGainNode* child : children)
    {
        child->SetGain(child->gain);
    }
}

float kxVolumeGroup::GetEffectiveGain()
{
    // Multiplies up to the root: 0.5 inside a group of 0.8 gives 0.4.
    return parent != nullptr ? gain * parent->GetEffectiveGain() : gain;
}

void kxVolumeGroup::AddChild(kxGainNode* node)
{
    // A node lives in one group: left in the old group's list it would outlive its entry there.
    if (node->parent != nullptr && node->parent != this)
    {
        auto& old = node->parent->children;
        old.erase(std::remove(old.begin(), old.end(), node), old.end());
    }
    children.push_back(node);
    node->parent = this;
    node->SetGain(node->gain);
}

void kxVolumeGroup::RemoveChild(kxGainNode* node)
{
    children.erase(std::remove(children.begin(), children.end(), node), children.end());
    node->parent = nullptr;
    node->SetGain(node->gain);
}
