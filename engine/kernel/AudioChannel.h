#pragma once
// A playing sound. This is a stand-in; the real channels replace this header.
#include "engine/kernel/VolumeGroup.h"

class kxAudioChannel : public kxGainNode
{
public:
    virtual void Play(bool loop) = 0;
};
