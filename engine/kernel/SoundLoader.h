#pragma once
// Decoders of the sound formats, one per file extension, kept by the sound factory. These are stand-ins
// that decode nothing; the real loaders replace this header and its source.
#include <memory>
#include <string>
#include <vector>

class kxSoundDecoder
{
public:
    virtual ~kxSoundDecoder() = default;

    std::vector<std::u16string> extensions;
};

class kxWavDecoder final : public kxSoundDecoder
{
public:
    kxWavDecoder() { extensions = {u".WAV"}; }
};

class kxOggDecoder final : public kxSoundDecoder
{
public:
    kxOggDecoder() { extensions = {u".OGG"}; }
};

// Takes ownership.
void AddSoundDecoder(kxSoundDecoder* decoder);
const std::vector<std::unique_ptr<kxSoundDecoder>>& SoundDecoders();
