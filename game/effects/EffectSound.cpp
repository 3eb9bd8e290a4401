/*
 * Opens and closes channels on the engine's sound device; each channel opened joins
 * WorldSoundGroup before the caller gets it.
 */
#include "game/effects/EffectSound.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/runtime/Engine.h"
#include "game/common/VolumeGroups.h"

kxAudioChannel* CreateEffectChannel(const std::u16string& name, float nearest, float farthest)
{
    kxAudio* audio = gEngine != nullptr ? gEngine->audio.get() : nullptr;
    if (audio == nullptr)
    {
        return nullptr;
    }
    kxAudioChannel* channel = audio->CreateChannel(name, true, false);
    // A device may have no voice to give.
    if (channel == nullptr)
    {
        return nullptr;
    }
    channel->SetDistances(nearest, farthest);
    channel->SetVolume(1.0f);
    WorldSoundGroup.AddChild(channel);
    return channel;
}

void DestroyEffectChannel(kxAudioChannel*& channel)
{
    if (channel == nullptr)
    {
        return;
    }
    channel->Stop();
    // Without an engine or sound device nothing is destroyed here, but the caller's pointer is
    // still cleared, so a second call returns at once.
    if (gEngine != nullptr && gEngine->audio != nullptr)
    {
        gEngine->audio->DestroyChannel(channel);
    }
    channel = nullptr;
}
