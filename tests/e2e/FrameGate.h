#pragma once
// A gate that a test holds the game's frames at: the file holds a frame number and the process id of the test
// that wrote it, and a frame whose number is past it waits until the file holds a larger one or is gone. The
// test is the game's parent (it starts the game). The game's side is Pass, called at the start of each frame
// after the frame count is told, and Holds, for a clock that stands while the first frame is held; the test's
// is Open and HoldAt, or SteeredGate for a game it steers from what the game tells.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "platform/core/Clock.h"

class FrameGate
{
public:
    explicit FrameGate(std::string file, std::chrono::milliseconds patience = std::chrono::minutes(10))
        : path(std::move(file)), patience(patience)
    {
    }

    // Waits while the gate holds the frame back; true when it did. A test that is still there but never opens
    // the gate holds the game for the patience, far past any test's pace, and after that no frame at all (saying
    // so once): a game that has lost its test runs on at its own pace. A game whose test is gone ends at once,
    // as when its test stops it (SIGTERM).
    bool Pass(int frame)
    {
        if (path.empty() || runsFree)
        {
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + patience;
        bool held = false;
        for (Hold hold = Read(frame); hold != Hold::Open; hold = Read(frame))
        {
            held = true;
            if (hold == Hold::TestGone)
            {
                std::fprintf(stderr, "the frame gate %s: the test that holds it is gone; the game ends\n", path.c_str());
                runsFree = true;
                raise(SIGTERM);
                return true;
            }
            if (std::chrono::steady_clock::now() >= until)
            {
                std::fprintf(stderr, "the frame gate %s held frame %d for %.1f s; it holds no frame from now on\n",
                             path.c_str(), frame, std::chrono::duration<double>(patience).count());
                runsFree = true;
                return true;
            }
            platform::SleepMilliseconds(1);
        }
        return held;
    }

    // Whether `frame` would wait at the gate now (not counting a patience spent).
    bool Holds(int frame) const { return Read(frame) == Hold::Held; }

    // The test's side: every frame may run.
    void Open() const { std::remove(path.c_str()); }
    // The test's side: frames up to `frame` may run, the next one waits. Written beside the file and renamed
    // over it, so that the game reads a whole record.
    bool HoldAt(int frame) const
    {
        const std::string temporary = path + ".new";
        std::FILE* out = std::fopen(temporary.c_str(), "w");
        if (out == nullptr)
        {
            return false;
        }
        const bool written = std::fprintf(out, "%d %ld\n", frame, static_cast<long>(getpid())) > 0;
        return std::fclose(out) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
    }

private:
    enum class Hold
    {
        Open,
        Held,
        TestGone,
    };

    Hold Read(int frame) const
    {
        std::FILE* in = std::fopen(path.c_str(), "r");
        if (in == nullptr)
        {
            return Hold::Open;
        }
        int last = 0;
        long test = 0;
        const int read = std::fscanf(in, "%d %ld", &last, &test);
        std::fclose(in);
        if (read < 1 || frame <= last)
        {
            return Hold::Open;
        }
        // A process's children pass to another parent the moment it ends: neither a reused process id nor a
        // test not yet reaped passes for the test.
        return read == 2 && test != static_cast<long>(getppid()) ? Hold::TestGone : Hold::Held;
    }

    std::string path;
    std::chrono::milliseconds patience;
    bool runsFree = false;
};

// The test's side of a game it steers from what the game tells (its log): the game runs `step` frames past the
// frame count the test read, then waits until the test has read what they told and sent the keys that answer
// it. Each look reads the count before the log, so that lines the game writes while the test reads count among
// those it has not read: let on, the game runs the frame that waited and `step` more past the last line the
// keys answer, never further. Opens the gate when it goes.
class SteeredGate
{
public:
    SteeredGate(FrameGate gate, std::function<int()> frames, int step)
        : gate(std::move(gate)), frames(std::move(frames)), step(step)
    {
        heldAt = this->frames() + step;
        this->gate.HoldAt(heldAt);
    }
    ~SteeredGate() { gate.Open(); }
    SteeredGate(const SteeredGate&) = delete;
    SteeredGate& operator=(const SteeredGate&) = delete;

    // Before the look reads the log.
    void Look() { seen = frames(); }
    // Once the keys that answer what the look read are with the game: a game that came to the gate before the
    // look began runs on, `step` frames past the count the look read.
    void Answered()
    {
        if (seen > heldAt)
        {
            heldAt = seen + step;
            gate.HoldAt(heldAt);
        }
    }
    int HeldAt() const { return heldAt; }

private:
    FrameGate gate;
    std::function<int()> frames;
    int step;
    int heldAt = 0;
    int seen = 0;
};
