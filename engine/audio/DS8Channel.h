#pragma once
// The channels of the DirectSound-style device: each owns one voice of the device's mixer. A streamed
// channel plays a one-second ring that a thread of its own keeps filling from the sound's decoder.
#include <atomic>
#include <memory>

#include "engine/audio/AudioChannel.h"
#include "engine/audio/Mixer.h"
#include "engine/core/Lock.h"

class DS8Audio;
class kxEvent;
class kxSoundData;
class kxThread;
class DS8Channel;

// Where a 3-D channel is and how far it carries.
struct kxChannel3D
{
    Vec3 position;
    Vec3 velocity;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float maximumSquared = 1.0f;
};

class kxSoundStream
{
public:
    kxSoundStream(DS8Channel* owner, std::unique_ptr<kxSoundData> source);
    // Stops the thread and waits until it has ended.
    ~kxSoundStream();
    kxSoundStream(const kxSoundStream&) = delete;
    kxSoundStream& operator=(const kxSoundStream&) = delete;

    // Starts the refilling thread (priority 0.75).
    void Start();
    // Up to four rounds of refilling the ring behind the voice's position.
    void Refill();

    // The decoder's loop count (-1 for ever).
    void SetLoops(std::int32_t count);
    // Seeks the decoder; a voice that is not playing starts its ring over from the new place.
    void Seek(float seconds);
    // The decoder's time and length in seconds.
    float Tell();
    float Length();

    std::atomic<bool> running{true};
    DS8Channel* channel;
    // Waited for by every call on the decoder while a read is in progress.
    kxCriticalSection lock;

private:
    static std::uint32_t Run(kxThread* thread, void* parameter);

    // In frames of the ring.
    std::atomic<std::int32_t> writePosition VR_GUARDED_BY(lock) = 0;
    // The thread reads it while the channel seeks it, sets its loops and asks its time: every call on it
    // (and a change of the write position) is made under the lock.
    const std::unique_ptr<kxSoundData> decoder VR_PT_GUARDED_BY(lock);
    kxThread* thread = nullptr;
    std::unique_ptr<kxEvent> wake;
};

class DS8Channel final : public kxAudioChannel
{
public:
    explicit DS8Channel(DS8Audio* owner);
    // Leaves the mixer, stops the stream thread, releases the buffer and leaves the volume group.
    ~DS8Channel() override;

    // Plays `buffer` from now on: takes a reference and resets the voice.
    void AttachBuffer(kxPcmBuffer* buffer);

    void SetVolume(float volume) override;
    float GetVolume() override { return gain; }
    kxAudioChannel* Clone() override;
    void Play(bool loop) override;
    void Stop() override;
    void Rewind() override;
    void StopAndRewind() override;
    void SetPitch(float value) override;
    void SetIgnoreTimeScale(bool ignore) override;
    void SetPriority(float value) override;
    void SetTime(float seconds) override;
    float GetTime() override;
    float GetHeardTime() override;
    float GetLength() override;
    bool IsPlaying() override;
    void Make2D() override;
    void Make3D() override;
    void SetPan(float value) override;
    void SetDistances(float minimum, float maximum) override;
    void GetDistances(float& minimum, float& maximum) override;
    void SetPosition(const Vec3& position) override;
    void SetVelocity(const Vec3& velocity) override;

    DS8Audio* device;
    kxVoice voice;
    std::unique_ptr<kxSoundStream> stream;
    // Own volume times the group's effective gain, or the gain of a fire-and-forget play.
    float effectiveVolume = 1.0f;
    float pitch = 1.0f;
    // Present only while the channel is 3-D.
    std::unique_ptr<kxChannel3D> spatial;
};
