/*
 * Plays the sound of a place either as one looping channel or as single random samples with pauses
 * between them. Setup chooses by the number of files found, and Update does nothing when there is
 * a loop channel or no file. Otherwise Update counts the timer down and requests a sample, and
 * OnSoundFinished sets the next pause.
 */
#include "game/session/world/AmbientSound.h"

#include "engine/audio/AudioChannel.h"
#include "engine/core/WideString.h"
#include "engine/runtime/Engine.h"
#include "game/common/VolumeGroups.h"
#include "game/session/GameState.h"
#include "game/session/world/CollisionSound.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/core/Rand.h"

kxAmbientSound::kxAmbientSound() = default;

kxAmbientSound::~kxAmbientSound()
{
    if (kxAudio* audio = gEngine->audio.get())
    {
        if (loopChannel != nullptr)
        {
            audio->DestroyChannel(loopChannel);
        }
        // Keeps the device from reporting the end of a sample to a destroyed emitter.
        audio->ForgetHandle(this);
    }
}

void kxAmbientSound::Setup(const std::u16string& prefix)
{
    samples = FindSoundFiles(FormatWide("Audio\\Ambient\\%s*.WAV", prefix.c_str()));
    kxAudio* audio = gEngine->audio.get();
    if (samples.size() == 1 && audio != nullptr)
    {
        loopChannel = audio->CreateChannel(samples.front(), true, false);
        loopChannel->SetDistances(minimumDistance, maximumDistance);
        loopChannel->SetPosition(position);
        WorldSoundGroup.AddChild(loopChannel);
        loopChannel->Play(true);
    }
    timer = 0.0f;
}

void kxAmbientSound::Update(float dt)
{
    if (samples.empty() || loopChannel != nullptr)
    {
        return;
    }
    timer -= dt;
    if (timer >= 0.0f)
    {
        return;
    }
    // Out of range, the timer stays below zero, so the distance is tested again on each update and
    // a sample starts as soon as the camera comes near.
    const kxCamera* camera = GameState != nullptr ? GameState->camera : nullptr;
    if (camera == nullptr ||
        (position - camera->Position()).LengthSquared() >= maximumDistance * maximumDistance)
    {
        return;
    }
    // Set before the request, because OnSoundFinished replaces it with a pause; set afterwards, it
    // could overwrite that pause.
    timer = kPlaying;
    const std::u16string& sample = samples[static_cast<std::size_t>(platform::Rand()) % samples.size()];
    channel = nullptr;
    if (kxAudio* audio = gEngine->audio.get())
    {
        audio->PlaySound3D(sample, position, minimumDistance, maximumDistance,
                           WorldSoundGroup.GetEffectiveGain(), this);
    }
    // A request the device did not take (every loader busy, the world sounds muted) will never report its
    // end: pause as after a sample, and try again, rather than stay silent for good.
    if (channel == nullptr)
    {
        OnSoundFinished();
    }
}

void kxAmbientSound::OnSoundFinished()
{
    timer = RandomFloat(kShortestPause, kLongestPause);
}
