#pragma once
// The nodes that make sound: kxCreateSound plays an effect once or looped, optionally where the target of
// another node is; kxDestroySound stops the loops of the create-sound nodes on its links; kxPlayMusic
// streams a music file that follows its subject's target and fades out when the node is reset. A node
// holds one looped channel at most: a second loop (or music started while the last still fades) stops
// the older one.
#include <cstdint>
#include <string>

#include "engine/core/EngineMessages.h"
#include "engine/maths/Maths.h"
#include "game/mission/core/Trigger.h"

class kxAudioChannel;

// kxTriggerSoundPayload: the node hands over its looped channel. It carries a pointer, so it never comes
// from the network.
extern const kxTypeName kxGetTriggerSound;

struct kxTriggerSoundPayload
{
    kxAudioChannel* channel = nullptr;
};

// Stops and frees a channel of the audio device; null does nothing.
void ReleaseChannel(kxAudioChannel*& channel);

class kxCreateSound : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreateSound)
    KX_DECLARE_HANDLERS(kxCreateSound, kxTrigger, kxOn<kxTriggerDestroy, &kxCreateSound::OnDestroy>,
                        kxOn<kxUpdate, &kxCreateSound::OnUpdate>, kxOn<kxTriggerMessage, &kxCreateSound::OnTrigger>,
                        kxOn<kxGetTriggerSound, &kxCreateSound::OnGetSound>,
                        kxOn<kxSerializeLoad, &kxCreateSound::Load>, kxOn<kxSerializeSave, &kxCreateSound::Save>)

public:
    static constexpr std::int32_t kEffectsVolumeVersion = 21;

    ~kxCreateSound() override;

    void OnDestroy();
    // A held loop follows the attach node's target.
    void OnUpdate();
    void OnTrigger(const std::int32_t* subject);
    // Hands the loop over; the node then holds none.
    void OnGetSound(kxTriggerSoundPayload* payload);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    // The offset, moved into the frame of the attach node's last target when it answers.
    Vec3 Position() const;

    std::int32_t attachNode = 0;
    // A file pattern below "Audio"; wildcards pick one of the files at random.
    std::u16string soundName;
    std::uint8_t spatial = 0;
    Vec3 offset;
    float minDistance = 100.0f;
    float maxDistance = 1000.0f;
    std::uint8_t looped = 0;
    // One-shot sounds at the player's effects volume, heard even while a menu mutes the game's effects.
    std::uint8_t useEffectsVolume = 0;
    kxAudioChannel* channel = nullptr;
};

class kxDestroySound : public kxTrigger
{
    KX_DECLARE_TYPE(kxDestroySound)
    KX_DECLARE_HANDLERS(kxDestroySound, kxTrigger, kxOn<kxTriggerMessage, &kxDestroySound::OnTrigger>)

public:
    // The links are not fired.
    void OnTrigger(const std::int32_t* subject);
};

class kxPlayMusic : public kxTrigger
{
    KX_DECLARE_TYPE(kxPlayMusic)
    KX_DECLARE_HANDLERS(kxPlayMusic, kxTrigger, kxOn<kxUpdate, &kxPlayMusic::OnUpdate>,
                        kxOn<kxTriggerDestroy, &kxPlayMusic::OnDestroy>, kxOn<kxTriggerReset, &kxPlayMusic::OnReset>,
                        kxOn<kxTriggerMessage, &kxPlayMusic::OnTrigger>, kxOn<kxSerializeLoad, &kxPlayMusic::Load>,
                        kxOn<kxSerializeSave, &kxPlayMusic::Save>)

public:
    ~kxPlayMusic() override;

    // Playing: follows the subject's target (full level without position while that is the local player's
    // own car or character, half level at its place otherwise). Fading: the level per second down, the
    // channel released at 0.
    void OnUpdate(const float* dt);
    void OnDestroy();
    void OnReset();
    void OnTrigger(const std::int32_t* subject);
    void Save(kxDumpWriter* writer) override;
    void Load(kxDumpReader* reader) override;

    std::u16string fileName;
    kxAudioChannel* channel = nullptr;
    std::uint8_t playing = 0;
    std::uint8_t destroyRequested = 0;
    std::int32_t subject = 0;
    // -1 until an update decides; 0 follows without position, 1 at the target's place.
    std::int32_t positional = -1;
    // The channel's volume, and the fade-out per second.
    float level = 1.0f;
    std::uint8_t releaseAtOnce = 0;
};
