#pragma once
// The world fixture with a sound device that keeps what the city asks of it: the channels made (their file,
// distances, position, plays), the fire-and-forget 3-D sounds started (with their handles, which a test
// finishes), and the handles forgotten. Sound files are real ".WAV"s in the fixture's folder, found through
// the sound factory as in the game.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/core/WideString.h"
#include "game/common/VolumeGroups.h"
#include "support/AudioDoubles.h"
#include "tools/audio/SoundWriter.h"

class KeptChannel final : public kxAudioChannel
{
public:
    explicit KeptChannel(std::u16string name) : file(std::move(name)) {}

    void SetVolume(float value) override { volume = value; }
    float GetVolume() override { return volume; }
    kxAudioChannel* Clone() override { return nullptr; }
    void Play(bool loop) override
    {
        ++plays;
        looping = loop;
    }
    void Stop() override {}
    void Rewind() override {}
    void StopAndRewind() override { ++rewinds; }
    void SetPitch(float) override {}
    void SetIgnoreTimeScale(bool) override {}
    void SetPriority(float value) override { priority = value; }
    void SetTime(float) override {}
    float GetTime() override { return 0.0f; }
    float GetLength() override { return 1.0f; }
    bool IsPlaying() override { return plays > 0; }
    void Make2D() override {}
    void Make3D() override {}
    void SetPan(float) override {}
    void SetDistances(float low, float high) override
    {
        minimum = low;
        maximum = high;
    }
    void GetDistances(float& low, float& high) override
    {
        low = minimum;
        high = maximum;
    }
    void SetPosition(const Vec3& where) override { position = where; }
    void SetVelocity(const Vec3&) override {}

    // "Audio\Hit_Metal2.WAV", or "Default" for a name that did not resolve.
    std::u16string file;
    bool positional = false;
    int plays = 0;
    int rewinds = 0;
    bool looping = false;
    float volume = 1.0f;
    float priority = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    Vec3 position;
};

class KeptSounds final : public QuietAudio
{
public:
    struct Sound3D
    {
        std::u16string file;
        Vec3 position;
        float minimum = 0.0f;
        float maximum = 0.0f;
        float gain = 0.0f;
        kxSoundHandle* handle = nullptr;
    };

    using kxAudio::CreateChannel;
    kxAudioChannel* CreateChannel(kxSoundRequest& request) override
    {
        channels.push_back(std::make_unique<KeptChannel>(request.name));
        channels.back()->positional = request.positional;
        return channels.back().get();
    }
    void DestroyChannel(kxAudioChannel* channel) override
    {
        ++destroyed;
        std::erase_if(channels,
                      [&](const std::unique_ptr<KeptChannel>& kept) { return kept.get() == channel; });
    }
    using kxAudio::PlaySound3D;
    void PlaySound3D(kxSoundRequest& request, const Vec3& position, float minimum, float maximum, float gain,
                     kxSoundHandle* handle) override
    {
        if (refuse)
        {
            return;
        }
        sounds3D.push_back(Sound3D{request.name, position, minimum, maximum, gain, handle});
        if (handle != nullptr)
        {
            handle->channel = &playing;
        }
    }
    void ForgetHandle(kxSoundHandle* handle) override { forgotten.push_back(handle); }

    // As the device reports the end of a fire-and-forget sound.
    static void Finish(kxSoundHandle& handle)
    {
        handle.OnSoundFinished();
        handle.channel = nullptr;
    }

    std::vector<std::unique_ptr<KeptChannel>> channels;
    int destroyed = 0;
    std::vector<Sound3D> sounds3D;
    std::vector<kxSoundHandle*> forgotten;
    // Drops every fire-and-forget request, as a device whose loaders are all busy does.
    bool refuse = false;

private:
    KeptChannel playing{u"playing"};
};

class CityLifeFixture : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        soundFolder = std::make_unique<AudioFolderInUse>();
        auto device = std::make_unique<KeptSounds>();
        sounds = device.get();
        gEngine->audio = std::move(device);
        WorldSoundGroup.SetGain(1.0f);
    }

    void TearDown() override
    {
        // The city's sounds go back to the device before it goes.
        WorldFixture::TearDown();
        gEngine->audio.reset();
        soundFolder.reset();
    }

    // A short tone at `path` below the fixture's folder ("Audio/Hit_Metal1.WAV").
    void WriteSound(const std::string& path)
    {
        const std::vector<std::uint8_t> wav =
            MakeWav(PcmFormat(2, 44100), std::vector<std::int16_t>(64, 100));
        folder.Write(path, std::string(wav.begin(), wav.end()));
    }

    KeptSounds* sounds = nullptr;
    std::unique_ptr<AudioFolderInUse> soundFolder;
};
