#pragma once
// The mixed output the game wrote through SDL's disk driver (raw 16-bit stereo at 44100 Hz), read back for
// the whole-game tests.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
