#pragma once
// The audio device. This is a stand-in that plays nothing: channels it hands out are silent. The real
// device replaces this header and its source.
#include <string>

#include "engine/kernel/VolumeGroup.h"

class kxWindow;

class kxAudioChannel : public kxGainNode
{
public:
    virtual void Play(bool loop) = 0;
};

class kxAudio
{
public:
    virtual ~kxAudio() = default;

    virtual void Init(kxWindow* window) = 0;
    virtual void Update(float frameTime) = 0;
    // Hooks at the beginning of rendering and after the frame is presented.
    virtual void OnRenderBegin() {}
    virtual void OnFrameEnd() {}
    // A name that cannot be found still gives a channel.
    virtual kxAudioChannel* CreateChannel(const std::u16string& name, bool positional, bool streamed) = 0;
};

class DS8Audio
{
public:
    static kxAudio* Create();
};
