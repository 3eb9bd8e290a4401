// Stand-in audio device: says so in the log and plays nothing.
#include "engine/kernel/Audio.h"
#include "engine/kernel/AudioChannel.h"
#include "engine/kernel/DS8Audio.h"
#include "engine/kernel/Log.h"

namespace
{

class kxSilentChannel final : public kxAudioChannel
{
public:
    void Play(bool) override {}
};

class kxStandInAudio final : public kxAudio
{
public:
    kxStandInAudio() { LogMessage(gLog, "kxAudio: stand-in device, nothing is played"); }

    void Init(kxWindow*) override {}
    void Update(float) override {}
    // Each call allocates a channel and no pointer is kept here, so the receiver decides how long
    // it lives. The name plays no part, so an unknown one also gets a channel.
    kxAudioChannel* CreateChannel(const std::u16string&, bool, bool) override { return new kxSilentChannel(); }
};

} // namespace

// The handle is left untouched, whatever the gain.
void kxAudio::PlaySound(const std::u16string&, float, kxSoundHandle*) {}

kxAudio* DS8Audio::Create()
{
    return new kxStandInAudio();
}
