#pragma once
// ".OGG" sounds: Ogg Vorbis decoded by vorbisfile, which reads the file through the engine's stream. Not
// thread-safe: a streamed sound is guarded by its stream's lock.
#include <memory>

#include "engine/audio/SoundData.h"

class kxStream;
struct OggVorbis_File;

class kxOggSound final : public kxSoundData
{
public:
    explicit kxOggSound(const std::u16string& path);
    kxOggSound(const std::u16string& path, std::unique_ptr<kxStream> stream);
    ~kxOggSound() override;

    // Delivers at most what one decoding step yields, usually less than asked; callers read again.
    std::int32_t Read(void* buffer, std::int32_t count) override;
    void SetLoops(std::int32_t count) override;
    void Seek(float seconds) override;
    float Tell() override;
    float Length() override;

    bool IsValid() const { return decoder != nullptr; }

    std::unique_ptr<kxStream> file;
    // Where the decoder's next read from the file begins.
    std::int32_t readPosition = 0;

private:
    std::unique_ptr<OggVorbis_File> decoder;
};

class kxOggDecoder final : public kxSoundDecoder
{
public:
    kxOggDecoder();
    std::unique_ptr<kxSoundData> Create(const std::u16string& path) override;
};
