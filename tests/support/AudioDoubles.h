#pragma once
// What the tests' sound devices share: a base whose every operation does nothing until a double overrides it,
// and the sound factory set to find ".WAV" files in "Audio" as the game's is.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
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
