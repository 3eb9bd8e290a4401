/*
 * Plays the hit sounds of one set at a given point, from a pool of channels made in advance. The
 * constructor finds the files and fills the pool, Trigger goes round it, and the destructor hands
 * the channels back. Without files or an audio device the pool stays empty, which Trigger checks
 * before it indexes.
 */
#include "game/session/world/CollisionSound.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioChannel.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/runtime/Engine.h"
#include "game/common/VolumeGroups.h"
#include "platform/core/Rand.h"

namespace
{

constexpr float kNearDistance = 25.0f;
constexpr float kFarDistance = 250.0f;
constexpr float kPriority = 1.0f;

} // namespace

std::vector<std::u16string> FindSoundFiles(const std::u16string& pattern)
{
    std::vector<std::u16string> files;
    kxFileSystem::FindFiles(files, pattern, true, true);
    return files;
}

kxCollisionSound::kxCollisionSound(const std::u16string& setName) : kxObjectExtension(false), name(setName)
{
    const std::vector<std::u16string> files = FindSoundFiles(FormatWide("Audio\\%s*.WAV", name.c_str()));
    if (files.empty())
    {
        LogMessage(gLog, "%s not found", name.c_str());
        return;
    }
    kxAudio* audio = gEngine->audio.get();
    if (audio == nullptr)
    {
        return;
    }
    channels.resize(kChannelCount);
    for (kxAudioChannel*& channel : channels)
    {
        // Each channel draws its file independently and keeps it, so one file may fill several
        // channels and another none.
        channel = audio->CreateChannel(files[static_cast<std::size_t>(platform::Rand()) % files.size()], true,
                                       false);
        channel->SetDistances(kNearDistance, kFarDistance);
        channel->SetPriority(kPriority);
        WorldSoundGroup.AddChild(channel);
    }
}

kxCollisionSound::~kxCollisionSound()
{
    kxAudio* audio = gEngine->audio.get();
    for (kxAudioChannel* channel : channels)
    {
        if (audio != nullptr)
        {
            audio->DestroyChannel(channel);
        }
    }
}

void kxCollisionSound::Trigger(const Vec3& point)
{
    if (gEngine->frameNumber == lastFrame || channels.empty())
    {
        return;
    }
    lastFrame = gEngine->frameNumber;
    kxAudioChannel* channel = channels[static_cast<std::size_t>(nextChannel)];
    // The round may come back to a channel that is still sounding; it is cut off and starts again
    // at the new point.
    channel->StopAndRewind();
    channel->SetPosition(point);
    channel->Play(false);
    // After channel 7 comes (7 + 1) % 8 = 0.
    nextChannel = (nextChannel + 1) % kChannelCount;
}
