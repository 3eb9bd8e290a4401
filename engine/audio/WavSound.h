#pragma once
// ".WAV" sounds: uncompressed PCM in a RIFF container, read strictly: "fmt " of 16 bytes straight after
// "WAVE" and "data" straight after it, nothing in between. The samples are read from the file on demand.
#include <memory>

#include "engine/audio/SoundData.h"

class kxStream;

class kxWavSound final : public kxSoundData
{
public:
    // Opens the file through the file system.
    explicit kxWavSound(const std::u16string& path);
    // Reads from a stream the caller opened (tests and fuzzers use memory streams).
    kxWavSound(const std::u16string& path, std::unique_ptr<kxStream> stream);
    ~kxWavSound() override;

    std::int32_t Read(void* buffer, std::int32_t count) override;
    void SetLoops(std::int32_t count) override { playCount = count; }
    // Positions on the whole frame at or before the time.
    void Seek(float seconds) override;
    float Tell() override;
    float Length() override;

    // False when the file failed a check; the sound then has no data.
    bool IsValid() const { return valid; }

    std::unique_ptr<kxStream> file;
    std::int32_t dataOffset = 0;
    std::int32_t readPosition = 0;

private:
    void ReadHeader();

    bool valid = false;
};

class kxWavDecoder final : public kxSoundDecoder
{
public:
    kxWavDecoder();
    std::unique_ptr<kxSoundData> Create(const std::u16string& path) override;
};
