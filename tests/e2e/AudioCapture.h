#pragma once
// The whole game heard: its mixed output written through SDL's disk driver (raw 16-bit stereo at 44100 Hz)
// and read back for the whole-game tests.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/FrameScript.h"

// RunGame with what the game mixes written to `path`; SDL's dummy output again after it.
inline int RunGameHeard(FrameScript& script, const char16_t* commandLine, const std::string& path)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    const int result = RunGame(script, commandLine);
    unsetenv("SDL_DISKAUDIOFILE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return result;
}

// Blocks of 0.1 s of the left channel in which a tone of the frequency carries most of the power.
inline int ToneBlocks(const std::string& path, double hertz)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t frames = bytes.size() / 4;
    constexpr std::size_t kBlock = 4410;
    int blocks = 0;
    for (std::size_t start = 0; start + kBlock <= frames; start += kBlock)
    {
        const double w = 2.0 * M_PI * hertz / 44100.0;
        double s1 = 0.0, s2 = 0.0, energy = 0.0;
        for (std::size_t i = start; i < start + kBlock; ++i)
        {
            const auto x = static_cast<double>(static_cast<std::int16_t>(
                static_cast<std::uint8_t>(bytes[4 * i]) | static_cast<std::uint8_t>(bytes[4 * i + 1]) << 8));
            const double s = x + 2.0 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s;
            energy += x * x;
        }
        // The tone's share of the block's power (Parseval: a pure tone gives about 1).
        const double tone = (s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) * 2.0 / kBlock;
        blocks += energy > 1e6 * kBlock / 4410.0 && tone / energy > 0.5 ? 1 : 0;
    }
    return blocks;
}
