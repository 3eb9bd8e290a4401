#pragma once
// The frame on screen as the whole-game tests compare frames: the 800 by 600 pixels read back from the
// video, and how many pixels around a point differ between two frames.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/maths/Maths.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"

struct FrameShot
{
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    // Pixels within `reach` of the point whose colour differs from the other frame's by more than
    // `threshold` in some channel.
    int Changed(const FrameShot& other, const Vec2& at, int reach, int threshold) const
    {
        int count = 0;
        for (int y = static_cast<int>(at.y) - reach; y <= static_cast<int>(at.y) + reach; ++y)
        {
            for (int x = static_cast<int>(at.x) - reach; x <= static_cast<int>(at.x) + reach; ++x)
            {
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                {
                    continue;
                }
                const std::size_t i = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
                for (int shift = 0; shift < 24; shift += 8)
                {
                    if (std::abs(static_cast<int>((pixels[i] >> shift) & 255) -
                                 static_cast<int>((other.pixels[i] >> shift) & 255)) > threshold)
                    {
                        ++count;
                        break;
                    }
                }
            }
        }
        return count;
    }

    std::vector<std::uint32_t> pixels;
};

// All zero when the frame cannot be read.
inline FrameShot TakeFrameShot()
{
    FrameShot shot;
    if (gEngine->video == nullptr || !gEngine->video->Screenshot(shot.pixels) ||
        shot.pixels.size() != static_cast<std::size_t>(FrameShot::kWidth * FrameShot::kHeight))
    {
        shot.pixels.assign(static_cast<std::size_t>(FrameShot::kWidth * FrameShot::kHeight), 0);
    }
    return shot;
}
