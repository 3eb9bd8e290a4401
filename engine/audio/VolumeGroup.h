#pragma once
// Loudness as a tree of gains: a volume group multiplies its own gain with its parent's, and every channel
// in a group plays at its own volume times the group's effective gain. Groups and channels are gain nodes;
// the game keeps its groups (music, effects, menu sounds) and adds channels to them.
#include <vector>

class kxVolumeGroup;

class kxGainNode
{
public:
    kxGainNode() = default;
    // Leaves the parent group.
    virtual ~kxGainNode();
    kxGainNode(const kxGainNode&) = delete;
    kxGainNode& operator=(const kxGainNode&) = delete;

    // Sets the node's own gain: a group's gain, a channel's volume.
    virtual void SetGain(float value) = 0;
    // A group's effective gain, a channel's own volume.
    virtual float GetGain() = 0;

    kxVolumeGroup* parent = nullptr;
    float gain = 1.0f;
};

class kxVolumeGroup : public kxGainNode
{
public:
    kxVolumeGroup() = default;
    // Detaches the children and leaves its own parent.
    ~kxVolumeGroup() override;

    // Not clamped; the children recompute their effective gains.
    void SetGain(float value) override;
    float GetGain() override { return GetEffectiveGain(); }
    float GetEffectiveGain();

    // The node joins this group and recomputes its effective gain.
    void AddChild(kxGainNode* node);
    // The node leaves this group and plays without the group's factor.
    void RemoveChild(kxGainNode* node);

    std::vector<kxGainNode*> children;
};
