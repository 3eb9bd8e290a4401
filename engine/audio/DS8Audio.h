#pragma once
// The sound device over the platform's DirectSound-shaped output. Every sound is mixed in software (the
// mixer) into one looping 32768-byte buffer by a mixer thread. A sound is decoded once into a PCM buffer
// kept in a cache under its name, shared by every channel that plays it. Fire-and-forget sounds are
// decoded and started by one of four loader threads; when all four are busy the request is dropped.
//
// Locks: the device lock guards the cache, the channel list, the playing list and the loader slots; the
// mixer has its own. Where both are held the device lock is taken first. The mixer thread takes only the
// mixer lock. Loaders decode without the device lock, so a frame's update never waits for a decode.
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/Mixer.h"
#include "engine/core/Lock.h"

namespace platform
{
class SoundBuffer;
class SoundDevice;
} // namespace platform

class DS8Channel;
class kxSoundData;

class DS8Audio final : public kxAudio, public kxAudioListener
{
public:
    // The engine owns the device and deletes it at shutdown.
    static std::unique_ptr<kxAudio> Create();

    // Starts the four loader threads; the mixer thread starts with Init.
    DS8Audio();
    // Ends the mixer and loader threads, then frees every channel the device still knows and the cache.
    ~DS8Audio() override;

    void Init(kxWindow* window) override;
    void OnRenderBegin() override {}
    void Update(float dt) override;
    void OnFrameEnd() override {}
    void SetMaxVoices(std::int32_t count) override;
    using kxAudio::CreateChannel;
    kxAudioChannel* CreateChannel(kxSoundRequest& request) override;
    void DestroyChannel(kxAudioChannel* channel) override;
    using kxAudio::PlaySound3D;
    void PlaySound3D(kxSoundRequest& request, const Vec3& position, float minimum, float maximum, float gain,
                     kxSoundHandle* handle) override;
    using kxAudio::PlaySound;
    void PlaySound(kxSoundRequest& request, float gain, kxSoundHandle* handle) override;
    void ForgetHandle(kxSoundHandle* handle) override;
    void SetAudible(float audible) override;
    void SetTimeScale(float scale) override;

    void SetPosition(const Vec3& position) override;
    void SetOrientation(const Quaternion& orientation) override;
    void SetVelocity(const Vec3& velocity) override;

    // Gain and pan of a playing 3-D channel from its distance and direction to the listener.
    void Update3D(DS8Channel* channel);
    // A PCM buffer for the sound: read whole, or one second of silence for a streamed sound's ring.
    std::unique_ptr<kxPcmBuffer> MakeBuffer(kxSoundData& data, bool streamed);
    // One pass of the mixer thread's loop; false when it is not yet time to write.
    bool MixPass();

    // Each taken under the device lock: the names of the cached buffers in cache order, the count of
    // fire-and-forget sounds playing, and whether a loader thread waits for work.
    std::vector<std::u16string> CachedNames();
    std::size_t PlayingCount();
    bool LoaderIdle(std::size_t index);

    struct CacheEntry
    {
        std::u16string name;
        std::unique_ptr<kxPcmBuffer> buffer;
        // A streamed channel's own ring: never shared, whatever its name.
        bool streamed = false;
    };
    struct PlayingSound
    {
        std::unique_ptr<DS8Channel> channel;
        kxSoundHandle* handle = nullptr;
    };
    struct LoaderSlot
    {
        DS8Audio* device = nullptr;
        DS8Channel* channel = nullptr;
        std::unique_ptr<kxSoundData> data;
        std::unique_ptr<kxEvent> event;
        kxSoundHandle* handle = nullptr;
        std::atomic<bool> idle{false};
        std::atomic<bool> quit{false};
        kxThread* thread = nullptr;
    };

    std::unique_ptr<platform::SoundDevice> output;
    std::unique_ptr<platform::SoundBuffer> primary;
    std::unique_ptr<platform::SoundBuffer> secondary;
    // The secondary buffer, or the primary one when no secondary buffer could be made.
    platform::SoundBuffer* mixingBuffer = nullptr;
    std::int32_t bufferSize = 32768;
    // Taken first where the mixer lock is taken too.
    kxCriticalSection deviceLock;
    std::atomic<bool> mixerRunning{false};
    kxMixer mixer;
    Vec3 listenerPosition;
    Matrix3 listenerOrientation;
    Vec3 listenerVelocity;

private:
    static std::uint32_t MixerThread(kxThread* thread, void* parameter);
    static std::uint32_t LoaderThread(kxThread* thread, void* parameter);
    void LoadAndStart(LoaderSlot& slot);
    // The cached buffer of a sound that is not streamed, or null.
    kxPcmBuffer* CachedBuffer(const std::u16string& name) VR_REQUIRES(deviceLock);
    // The first loader slot waiting for work, or null when all are busy.
    LoaderSlot* IdleLoader() VR_REQUIRES(deviceLock);
    void HandToLoader(LoaderSlot& slot, DS8Channel* channel, kxSoundRequest& request, kxSoundHandle* handle)
        VR_REQUIRES(deviceLock);
    // A fire-and-forget sound on a new channel that `setup` prepares, handed to an idle loader; nothing when
    // all loaders are busy or the request has no data.
    template <class Setup>
    void PlayOnNewChannel(kxSoundRequest& request, float gain, kxSoundHandle* handle, Setup setup);
    // Frees the first cached buffer that no channel uses any more (one at most).
    void ReleaseUnusedBuffer() VR_REQUIRES(deviceLock);

    std::vector<CacheEntry> cache VR_GUARDED_BY(deviceLock);
    std::vector<DS8Channel*> channels VR_GUARDED_BY(deviceLock);
    std::vector<PlayingSound> playing VR_GUARDED_BY(deviceLock);
    // A slot's work (channel, data, handle) is handed over and taken under the device lock. Its thread
    // waits on the slot's event and flags, which it reaches through its own pointer to the slot.
    std::array<LoaderSlot, 4> loaders VR_GUARDED_BY(deviceLock);
    kxThread* mixerThread = nullptr;
    std::int32_t writeMarker = 0;
};
