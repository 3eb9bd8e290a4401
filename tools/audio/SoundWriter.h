#pragma once
// Writers of the sound files the engine reads: ".WAV" with the plain 44-byte header and ".OGG" encoded
// with the reference Vorbis encoder. Tests build their sounds with these; the sample data can too.
#include <cstdint>
#include <vector>

#include "engine/audio/SoundData.h"

class kxOutputStream;

// The header fields of 16-bit PCM with the given channels and rate.
kxWaveFormat PcmFormat(std::int16_t channels, std::int32_t samplesPerSecond, std::int16_t bitsPerSample = 16);

// RIFF, WAVE, a 16-byte "fmt " chunk and the "data" chunk, nothing else. Returns false when a write failed.
bool WriteWav(kxOutputStream& out, const kxWaveFormat& format, const void* data, std::int32_t bytes);
std::vector<std::uint8_t> MakeWav(const kxWaveFormat& format, const std::vector<std::int16_t>& samples);

// Ogg Vorbis at the given quality (-0.1 to 1) from interleaved 16-bit samples.
bool WriteOgg(kxOutputStream& out, std::int32_t channels, std::int32_t samplesPerSecond,
              const std::vector<std::int16_t>& samples, float quality = 0.4f);
std::vector<std::uint8_t> MakeOgg(std::int32_t channels, std::int32_t samplesPerSecond,
                                  const std::vector<std::int16_t>& samples, float quality = 0.4f);

// A sine sweep from one frequency to another that fades out over its length: interleaved 16-bit stereo
// frames at the given rate.
std::vector<std::int16_t> SweepSamples(double fromHz, double toHz, std::int32_t milliseconds,
                                       std::int32_t samplesPerSecond);
