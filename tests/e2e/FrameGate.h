#pragma once
// A gate that a test holds the game's frames at: the file holds a frame number, and a frame whose number is past
// it waits until the file holds a larger one or is gone. The game's side is Pass, called at the start of each
// frame after the frame count is told; the test's is Open and HoldAt.
#include <cstdio>
#include <string>
#include <utility>

#include "platform/core/Clock.h"

class FrameGate
{
public:
    explicit FrameGate(std::string file) : path(std::move(file)) {}

    // Waits while the gate holds the frame back. A test that went away without opening it leaves the game
    // waiting ten minutes at most, far past any test's pace, before it runs on (saying so once).
    void Pass(int frame)
    {
        if (path.empty())
        {
            return;
        }
        long waited = 0;
        while (HeldAt(frame))
        {
            if (waited >= kPatienceMilliseconds)
            {
                if (!toldStuck)
                {
                    std::fprintf(stderr, "the frame gate %s held frame %d ten minutes; it runs on\n", path.c_str(), frame);
                    toldStuck = true;
                }
                return;
            }
            platform::SleepMilliseconds(1);
            ++waited;
        }
    }

    // The test's side: every frame may run.
    void Open() const { std::remove(path.c_str()); }
    // The test's side: frames up to `frame` may run, the next one waits. Written beside the file and renamed
    // over it, so that the game reads a whole number.
    bool HoldAt(int frame) const
    {
        const std::string temporary = path + ".new";
        std::FILE* out = std::fopen(temporary.c_str(), "w");
        if (out == nullptr)
        {
            return false;
        }
        const bool written = std::fprintf(out, "%d\n", frame) > 0;
        return std::fclose(out) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
    }

private:
    static constexpr long kPatienceMilliseconds = 600000;

    bool HeldAt(int frame) const
    {
        std::FILE* in = std::fopen(path.c_str(), "r");
        if (in == nullptr)
        {
            return false;
        }
        int last = 0;
        const bool read = std::fscanf(in, "%d", &last) == 1;
        std::fclose(in);
        return read && frame > last;
    }

    std::string path;
    bool toldStuck = false;
};
