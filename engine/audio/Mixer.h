#pragma once
// The software mixer of the audio device. Every playing channel owns a voice that reads 16-bit PCM from a
// buffer shared by all voices of the same sound, resamples it to the output rate by picking source frames
// (no interpolation) and adds it, scaled by two integer gains, into a 32-bit stereo accumulator; the
// accumulator is then clamped into the output. Beyond the voice limit only the voices with the highest
// priority and gain are heard; the others keep time silently.
//
// The mixer lock guards the active list and the mixer's settings. A voice's gains, pitch and position are
// written by other threads without it, so they are atomics.
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/Lock.h"

// Decoded PCM shared by every voice that plays the same sound.
class kxPcmBuffer
{
public:
    // Sizes the data to `bytes` of silence and computes the frame count.
    void SetSize(std::int32_t bytes);
    std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(data.data()); }
    std::int32_t BytesPerFrame() const { return (stereo ? 2 : 1) * (sixteenBit ? 2 : 1); }

    std::vector<std::int16_t> data;
    std::int32_t size = 0;
    std::int32_t frameCount = 0;
    std::int32_t sampleRate = -1;
    std::atomic<std::int32_t> references{0};
    bool stereo = true;
    bool sixteenBit = true;
};

enum class kxMixRoutine : std::uint8_t
{
    None,
    MixStereo16,
    MixMono16,
    AdvanceSilent,
};

// The mixer's view of one channel.
class kxVoice
{
public:
    // Takes a reference on the buffer and resets the voice: priority 0, full gain centred, pitch 1, start.
    void Attach(kxPcmBuffer* newBuffer);
    // Drops the buffer reference.
    void Release();
    // Gain 0 or less makes the voice advance silently. Pan -1 is left, +1 right.
    void SetGainPan(float newGain, float newPan);

    kxPcmBuffer* buffer = nullptr;
    std::atomic<float> gain{0.0f};
    std::atomic<float> pan{0.0f};
    std::atomic<float> priority{0.0f};
    std::atomic<std::int32_t> leftGain{0};
    std::atomic<std::int32_t> rightGain{0};
    std::atomic<float> pitch{1.0f};
    // 1 = the last pass, -1 = for ever, n > 1 = n passes left.
    std::atomic<std::int32_t> loopCount{1};
    // In source frames.
    std::atomic<std::int32_t> position{0};
    // Output frames mixed (or passed over silently) since the voice last joined the active list.
    std::atomic<std::int64_t> outputFrames{0};
    std::atomic<kxMixRoutine> routine{kxMixRoutine::None};
    // In the mixer's active list; changed only under the mixer lock.
    std::atomic<bool> playing{false};
    std::atomic<bool> ignoreTimeScale{false};
};

struct kxStereoFrame
{
    std::int32_t left;
    std::int32_t right;
};

class kxMixer
{
public:
    // Mixes bytes / 4 output frames of every active voice into the accumulator; returns the frame count.
    std::int32_t Mix(std::int32_t bytes);
    // Writes the accumulator of the last Mix as 16-bit little-endian stereo, clamped.
    void Write(void* destination) const;

    // Under the lock: the voice limit and the factor on the rate of voices that follow the time scale.
    void SetVoiceLimit(std::int32_t count);
    void SetTimeScale(float scale);

    // Appends the voice to the active list (its `playing` is the caller's to set) and restarts its count of
    // output frames.
    void AddVoice(kxVoice* voice) VR_REQUIRES(lock);
    // Takes the voice out of the active list, if there, and marks it stopped.
    void RemoveVoice(kxVoice* voice) VR_REQUIRES(lock);
    // The active list as it stands, taken under the lock.
    std::vector<kxVoice*> ActiveVoices();

    // Written by Mix and read by Write, both on the mixing thread.
    std::vector<kxStereoFrame> accumulator;
    std::int32_t frames = 0;
    // Taken by a channel around several steps on its voice and the active list.
    kxCriticalSection lock;
    std::int32_t outputRate = 44100;
    std::int32_t bytesPerSecond = 176400;
    std::atomic<bool> silent{false};

private:
    void SortVoices() VR_REQUIRES(lock);

    // Scratch space of Mix: the voices that ended in it.
    std::vector<kxVoice*> finished VR_GUARDED_BY(lock);
    // In the order the voices were started, unless sorted because there were too many.
    std::vector<kxVoice*> active VR_GUARDED_BY(lock);
    std::int32_t voiceLimit VR_GUARDED_BY(lock) = 64;
    float timeScale VR_GUARDED_BY(lock) = 1.0f;
};
