/*
 * Turns a sound name into a request with its data and passes that on to the overloads that take a
 * request. ResolveSound finds the file, chooses a decoder by extension and stores what it creates;
 * the functions above it differ only in how they treat failure. A channel request falls back to
 * silent data, while the play calls drop the sound.
 */
#include "engine/kernel/Audio.h"

#include <filesystem>

#include "engine/kernel/AudioChannel.h"
#include "engine/kernel/OggSound.h"
#include "engine/kernel/OsPath.h"
#include "engine/kernel/SoundData.h"
#include "engine/kernel/WavSound.h"
#include "engine/kernel/WideString.h"

kxSoundRequest::kxSoundRequest() = default;
kxSoundRequest::~kxSoundRequest() = default;

bool kxAudio::ResolveSound(const std::u16string& name, kxSoundRequest& request)
{
    // Stand-in lookup until the sound factory exists: the name itself, then "Audio\".
    std::u16string path;
    // The name as given wins: "Hit.wav" is tried before "Audio\Hit.wav".
    for (const std::u16string& candidate : {name, u"Audio\\" + name})
    {
        // With an error code, a path that cannot be examined gives false instead of throwing, and
        // the next candidate gets its turn.
        std::error_code error;
        if (std::filesystem::is_regular_file(OsPathFromWide(candidate), error))
        {
            path = candidate;
            break;
        }
    }
    request.name = path;
    if (path.empty())
    {
        return false;
    }
    // Built on the first call that finds a file, then shared by later calls.
    static kxWavDecoder wav;
    static kxOggDecoder ogg;
    // The capitals serve the extension test only; Create gets the path in its own letter case.
    std::u16string upper = path;
    ToUpper(upper);
    kxSoundDecoder* decoder = EndsWith(upper, u".WAV") ? static_cast<kxSoundDecoder*>(&wav)
                              : EndsWith(upper, u".OGG") ? static_cast<kxSoundDecoder*>(&ogg)
                                                        : nullptr;
    if (decoder == nullptr)
    {
        return false;
    }
    request.data = decoder->Create(path);
    return true;
}

kxAudioChannel* kxAudio::CreateChannel(const std::u16string& name, bool positional, bool streamed)
{
    kxSoundRequest request;
    request.positional = positional;
    request.streamed = streamed;
    if (!ResolveSound(name, request))
    {
        // `positional` stays as the caller asked; only the name, streaming and data are replaced.
        request.name = u"Default";
        request.streamed = false;
        request.data = std::make_unique<kxSilentSound>();
    }
    return CreateChannel(request);
}

void kxAudio::PlaySound(const std::u16string& name, float gain, kxSoundHandle* handle)
{
    // Written as a negation so that a NaN gain is turned away too.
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
