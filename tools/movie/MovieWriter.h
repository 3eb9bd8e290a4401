#pragma once
// Writes small AVI movies for the sample data, the tests and the fuzz seeds: MPEG-4 pictures painted by
// the caller and a 16-bit PCM sine tone. Output is bit-exact for the same settings, so seeds and sample
// files do not change from build to build.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MovieWriterSettings
{
    int width = 320;
    int height = 240;
    int framesPerSecond = 25;
    int frameCount = 25;
    // A sine tone under the whole movie; 0 writes no sound stream.
    double toneHz = 440.0;
    int sampleRate = 44100;
    int channels = 2;
    // Without pictures the movie is sound alone, as long as frameCount frames would be.
    bool pictures = true;
};

// Fills one picture: width x height pixels 0xAARRGGBB, row 0 at the top.
using MoviePainter = std::function<void(int frame, std::vector<std::uint32_t>& pixels)>;

// The file's bytes; empty, with `error` set, when the encoders refuse the settings.
std::vector<std::uint8_t> WriteMovie(const MovieWriterSettings& settings, const MoviePainter& paint,
                                     std::string& error);
