#pragma once
// Gains of sounds as a tree: a group multiplies its own gain with its parent's. This is a stand-in that
// keeps the gains and the tree but has no channels to pass them to; the real volume groups replace this
// header and its source.
#include <vector>

class kxVolumeGroup;

class kxGainNode
{
public:
    virtual ~kxGainNode();
    virtual void SetGain(float value) { gain = value; }

    kxVolumeGroup* parent = nullptr;
    float gain = 1.0f;
};

class kxVolumeGroup : public kxGainNode
{
public:
    ~kxVolumeGroup() override;

    float GetEffectiveGain() const;
    void AddChild(kxGainNode* node);
    void RemoveChild(kxGainNode* node);

    std::vector<kxGainNode*> children;
};
