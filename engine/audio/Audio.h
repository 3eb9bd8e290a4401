#pragma once
// The engine's sound device. Game code plays sounds by name: the front end here finds the file through
// the sound factory, lets the decoder for its extension open it and hands the request to the device. A
// name that cannot be found or decoded still gives a working channel that plays one second of silence, so
// callers never have to check. Channels made with CreateChannel belong to the caller (destroy them with
// DestroyChannel); fire-and-forget sounds (PlaySound, PlaySound3D) are the device's, which reports their
// end to the given handle.
#include <memory>
#include <string>

#include "engine/maths/Maths.h"

class kxAudioChannel;
class kxSoundData;
class kxWindow;

// The listener of 3-D sound.
class kxAudioListener
{
public:
    virtual void SetPosition(const Vec3& position) = 0;
    virtual void SetOrientation(const Quaternion& orientation) = 0;
    virtual void SetVelocity(const Vec3& velocity) = 0;

protected:
    ~kxAudioListener() = default;
};

// Implemented by game objects that start fire-and-forget sounds. While the sound plays, `channel` is the
// channel that plays it; the device clears it and calls OnSoundFinished when the sound has ended.
class kxSoundHandle
{
public:
    virtual void OnSoundFinished() = 0;

    kxAudioChannel* channel = nullptr;

protected:
    ~kxSoundHandle() = default;
};

// One call's request, built by the front end. It owns its sound data unless the device took it (a
// streamed channel, a fire-and-forget play).
struct kxSoundRequest
{
    kxSoundRequest();
    ~kxSoundRequest();
    kxSoundRequest(const kxSoundRequest&) = delete;
    kxSoundRequest& operator=(const kxSoundRequest&) = delete;

    // The full path of the file once resolved.
    std::u16string name;
    bool positional = false;
    bool streamed = false;
    std::unique_ptr<kxSoundData> data;
};

class kxAudio
{
public:
    kxAudio() = default;
    virtual ~kxAudio() = default;
    kxAudio(const kxAudio&) = delete;
    kxAudio& operator=(const kxAudio&) = delete;

    virtual void Init(kxWindow* window) = 0;
    // Hooks at the beginning of rendering and after the frame is presented.
    virtual void OnRenderBegin() = 0;
    virtual void Update(float dt) = 0;
    virtual void OnFrameEnd() = 0;
    virtual void SetMaxVoices(std::int32_t count) = 0;
    virtual kxAudioChannel* CreateChannel(kxSoundRequest& request) = 0;
    virtual void DestroyChannel(kxAudioChannel* channel) = 0;
    virtual void PlaySound3D(kxSoundRequest& request, const Vec3& position, float minimum, float maximum, float gain,
                             kxSoundHandle* handle) = 0;
    virtual void PlaySound(kxSoundRequest& request, float gain, kxSoundHandle* handle) = 0;
    // Nothing is reported to the handle from now on (its object is going away).
    virtual void ForgetHandle(kxSoundHandle* handle) = 0;
    // 0 silences the output while every voice keeps advancing; any other value makes it heard again.
    virtual void SetAudible(float audible) = 0;
    virtual void SetTimeScale(float scale) = 0;

    // Front end: sounds by name.
    // Finds the file and opens it with its decoder; the request keeps the path and the sound data.
    bool ResolveSound(const std::u16string& name, kxSoundRequest& request);
    // Always a channel: a name that does not resolve plays the silent default sound.
    kxAudioChannel* CreateChannel(const std::u16string& name, bool positional, bool streamed);
    // Nothing at all happens for a gain of 0 or less, or for a name that does not resolve.
    void PlaySound(const std::u16string& name, float gain, kxSoundHandle* handle);
    void PlaySound3D(const std::u16string& name, const Vec3& position, float minimum, float maximum, float gain,
                     kxSoundHandle* handle);

    kxAudioListener* listener = nullptr;
};
