#pragma once
// The audio device. This is a stand-in that plays nothing: channels it hands out are silent. The real
// device replaces this header and its source.
#include <string>

class kxAudioChannel;
class kxSoundHandle;
class kxWindow;

class kxAudio
{
public:
    virtual ~kxAudio() = default;

    virtual void Init(kxWindow* window) = 0;
    // Hooks at the beginning of rendering and after the frame is presented.
    virtual void OnRenderBegin() {}
    virtual void Update(float dt) = 0;
    virtual void OnFrameEnd() {}
    // Always a channel: a name that cannot be found still gives one.
    virtual kxAudioChannel* CreateChannel(const std::u16string& name, bool positional, bool streamed) = 0;
    // A fire-and-forget sound; nothing happens for a gain of 0 or less.
    void PlaySound(const std::u16string& name, float gain, kxSoundHandle* handle);
};
