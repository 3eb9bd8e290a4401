/*
 * Turns a sound's name into opened sound data and passes it on to the device overloads that take a
 * request. CreateChannel and both play calls go through ResolveSound first. When that fails,
 * CreateChannel substitutes silence, while the play calls return without starting anything.
 */
#include "engine/audio/Audio.h"

#include "engine/audio/AudioChannel.h"
#include "engine/audio/SoundData.h"
#include "engine/files/ResourceFactory.h"

// Defined here, where kxSoundData is a complete type, because the unique_ptr member needs that to
// delete it.
kxSoundRequest::kxSoundRequest() = default;
kxSoundRequest::~kxSoundRequest() = default;

bool kxAudio::ResolveSound(const std::u16string& name, kxSoundRequest& request)
{
    request.name = gSoundFactory->Find(name, true);
    if (request.name.empty())
    {
        return false;
    }
    auto* decoder = dynamic_cast<kxSoundDecoder*>(gSoundFactory->FindDecoder(request.name));
    if (decoder == nullptr)
    {
        return false;
    }
    request.data = decoder->Create(request.name);
    return true;
}

kxAudioChannel* kxAudio::CreateChannel(const std::u16string& name, bool positional, bool streamed)
{
    kxSoundRequest request;
    request.positional = positional;
    request.streamed = streamed;
    if (!ResolveSound(name, request))
    {
        // A failed lookup can leave an empty name or a path without a decoder, so the name is
        // replaced too.
        request.name = u"Default";
        request.streamed = false;
        request.data = std::make_unique<kxSilentSound>();
    }
    return CreateChannel(request);
}

void kxAudio::PlaySound(const std::u16string& name, float gain, kxSoundHandle* handle)
{
    // Written as a negation so that a NaN gain is turned away as well.
    if (!(gain > 0.0f))
    {
        return;
    }
    kxSoundRequest request;
    if (ResolveSound(name, request))
    {
        PlaySound(request, gain, handle);
    }
}

void kxAudio::PlaySound3D(const std::u16string& name, const Vec3& position, float minimum, float maximum, float gain,
                          kxSoundHandle* handle)
{
    if (!(gain > 0.0f))
    {
        return;
    }
    kxSoundRequest request;
    request.positional = true;
    if (ResolveSound(name, request))
    {
        PlaySound3D(request, position, minimum, maximum, gain, handle);
    }
}
