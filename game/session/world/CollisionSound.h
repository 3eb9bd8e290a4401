#pragma once
// The sound a world object makes when a hit sets it moving. One object per sound set ("Hit_Wood",
// "Hit_Metal", ...) serves every object that uses the set, so it is a shared extension, always last in a
// chain. The set's files "Audio\<set>*.WAV" fill a pool of eight positional channels, played in turn, and
// a set plays at most once per engine frame however many of its objects are hit in it.
#include <cstdint>
#include <string>
#include <vector>

#include "game/session/world/ObjectExtension.h"

class kxAudioChannel;

class kxCollisionSound : public kxObjectExtension
{
public:
    static constexpr std::int32_t kChannelCount = 8;

    // Without a matching file (or an audio device) the set stays silent.
    explicit kxCollisionSound(const std::u16string& setName);
    // The channels go back to the audio device.
    ~kxCollisionSound() override;

    // Plays the next channel at the point, unless the set played in this frame already.
    void Trigger(const Vec3& point) override;

    std::u16string name;
    // Empty, or kChannelCount channels.
    std::vector<kxAudioChannel*> channels;
    std::int32_t nextChannel = 0;
    std::int32_t lastFrame = 0;
};

// The files matching a pattern such as "Audio\Hit_Wood*.WAV", with their folder, sorted and each once.
std::vector<std::u16string> FindSoundFiles(const std::u16string& pattern);
