#pragma once
// What the tests' sound devices share: a base whose every operation does nothing until a double overrides it,
// and the sound factory set to find ".WAV" files in "Audio" as the game's is.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/audio/WavSound.h"
#include "engine/files/ResourceFactory.h"

class QuietAudio : public kxAudio
{
public:
    void Init(kxWindow*) override {}
    void OnRenderBegin() override {}
    void Update(float) override {}
    void OnFrameEnd() override {}
    void SetMaxVoices(std::int32_t) override {}
    using kxAudio::CreateChannel;
    kxAudioChannel* CreateChannel(kxSoundRequest&) override { return nullptr; }
    void DestroyChannel(kxAudioChannel*) override {}
    using kxAudio::PlaySound3D;
    void PlaySound3D(kxSoundRequest&, const Vec3&, float, float, float, kxSoundHandle*) override {}
    using kxAudio::PlaySound;
    void PlaySound(kxSoundRequest&, float, kxSoundHandle*) override {}
    void ForgetHandle(kxSoundHandle*) override {}
    void SetAudible(float) override {}
    void SetTimeScale(float) override {}
};

// A channel at full volume that plays for ever and does nothing else until a double overrides it.
class QuietChannel : public kxAudioChannel
{
public:
    void SetVolume(float) override {}
    float GetVolume() override { return 1.0f; }
    kxAudioChannel* Clone() override { return nullptr; }
    void Play(bool) override {}
    void Stop() override {}
    void Rewind() override {}
    void StopAndRewind() override {}
    void SetPitch(float) override {}
    void SetIgnoreTimeScale(bool) override {}
    void SetPriority(float) override {}
    void SetTime(float) override {}
    float GetTime() override { return 0.0f; }
    float GetLength() override { return 0.0f; }
    bool IsPlaying() override { return true; }
    void Make2D() override {}
    void Make3D() override {}
    void SetPan(float) override {}
    void SetDistances(float, float) override {}
    void GetDistances(float&, float&) override {}
    void SetPosition(const Vec3&) override {}
    void SetVelocity(const Vec3&) override {}
};

// While it lives the sound factory looks in "Audio" alone and decodes ".WAV" files; its folders come back
// after.
class AudioFolderInUse
{
public:
    AudioFolderInUse() : saved(gSoundFactory->folders)
    {
        gSoundFactory->folders = {u"Audio"};
        if (gSoundFactory->decoders.empty())
        {
            gSoundFactory->AddDecoder(std::make_unique<kxWavDecoder>());
        }
    }
    ~AudioFolderInUse() { gSoundFactory->folders = saved; }
    AudioFolderInUse(const AudioFolderInUse&) = delete;
    AudioFolderInUse& operator=(const AudioFolderInUse&) = delete;

private:
    std::vector<std::u16string> saved;
};
