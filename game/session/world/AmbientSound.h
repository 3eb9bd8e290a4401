#pragma once
// The background sound of a place of the city, made by the world loader for every "SOUND" marker. Its
// sample-name prefix selects the files "Audio\Ambient\<prefix>*.WAV": exactly one plays as a continuous
// positional loop; several play one at a time, at random, whenever the camera is within range, each after a
// pause of 5 to 10 seconds from the end of the one before. The sounds follow the world-sound volume group.
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"

class kxAudioChannel;

class kxAmbientSound : public kxEntity, public kxSoundHandle
{
    KX_DECLARE_TYPE(kxAmbientSound)
    // Nothing else reaches it: an emitter has no base behaviour to fall back to.
    KX_DECLARE_HANDLERS(kxAmbientSound, kxEntity, kxOn<kxUpdate, &kxAmbientSound::OnUpdate>)

public:
    // Seconds the emitter waits, once a random sample has started, for the device to report its end.
    static constexpr float kPlaying = 10000000.0f;
    static constexpr float kShortestPause = 5.0f;
    static constexpr float kLongestPause = 10.0f;

    kxAmbientSound();
    // The loop channel goes back to the device, which forgets the emitter.
    ~kxAmbientSound() override;

    // Position and distances are set before.
    void Setup(const std::u16string& prefix);
    void Update(float dt);
    void OnUpdate(const float* dt) { Update(*dt); }
    // The random sample has ended: the pause starts.
    void OnSoundFinished() override;

    // Owned; only with exactly one sample.
    kxAudioChannel* loopChannel = nullptr;
    // Full paths.
    std::vector<std::u16string> samples;
    Vec3 position;
    float timer = 0.0f;
    float minimumDistance = 0.0f;
    // Also the range within which random samples start.
    float maximumDistance = 0.0f;
};
