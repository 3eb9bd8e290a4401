#pragma once
// Sound data: a source of 16-bit little-endian PCM that describes its format and length and delivers
// bytes on request. Its play count makes it start over at its end: 1 plays once, n > 1 plays n times,
// -1 for ever. Each file format has a decoder that the sound factory picks by extension.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ResourceFactory.h"

// The fields of a wave file's format header.
struct kxWaveFormat
{
    std::int16_t formatTag = 0;
    std::int16_t channels = 0;
    std::int32_t samplesPerSecond = 0;
    std::int32_t bytesPerSecond = 0;
    std::int16_t blockAlign = 0;
    std::int16_t bitsPerSample = 0;
};

class kxSoundData
{
public:
    virtual ~kxSoundData() = default;

    // Fills `count` bytes; returns how many bytes of sound it delivered (the rest is silence).
    virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
    virtual void SetLoops(std::int32_t count) = 0;
    virtual void Seek(float seconds) = 0;
    virtual float Tell() = 0;
    virtual float Length() = 0;

    std::u16string name;
    std::int32_t playCount = 1;
    kxWaveFormat format;
    std::int32_t dataLength = 0;
};

class kxStream;

// Opens a sound file through the file system (loose files and the package).
std::unique_ptr<kxStream> OpenSoundFile(const std::u16string& path);

// Opens files of one format as sound data; kept in the sound factory's decoder list.
class kxSoundDecoder : public kxResourceDecoder
{
public:
    virtual std::unique_ptr<kxSoundData> Create(const std::u16string& path) = 0;
};

// What a name that cannot be found or decoded plays: one second of mono silence.
class kxSilentSound final : public kxSoundData
{
public:
    kxSilentSound();

    std::int32_t Read(void* buffer, std::int32_t count) override;
    void SetLoops(std::int32_t) override {}
    void Seek(float) override {}
    float Tell() override { return 0.0f; }
    float Length() override;
};
