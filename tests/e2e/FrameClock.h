#pragma once
// A clock that frames drive, for whole-game runs whose outcome must not depend on the machine's pace.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "e2e/FrameGate.h"
#include "e2e/StoppedTime.h"
#include "engine/runtime/Engine.h"
#include "platform/core/Clock.h"

// The clock of a whole-game run: the machine's until the first frame (the intro movies play on it), less the
// time a test held the game stopped (StoppedTime.h) and the time the gate held the first frame, then exactly
// 1/60 s further each frame, the first included, so that a frame is the same game time however loaded the
// machine is. A test that starts the game with its first frame held finds the intro where it began, however
// late the test gets to it.
class FrameClock final : public platform::ClockSource
{
public:
    // `frames` is the engine whose frame hook calls Advance; `gate`, if any, the one its frames pass.
    explicit FrameClock(kxEngine* frames = gEngine, const FrameGate* gate = nullptr) : engine(frames), gate(gate)
    {
        stopped_time::Watch();
        platform::SetClockSource(this);
    }
    ~FrameClock() override { platform::SetClockSource(nullptr); }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // One frame on: from the system's reading at the first call on, the count moves by frames alone.
    void Advance()
    {
        std::int64_t at = stepped.load();
        if (at < 0)
        {
            at = Unstepped();
            stepped.store(at);
            // The first frame timed itself on the system's clock before this hook ran: it counts as one frame
            // and the next is timed from here, so that a stall at the start, which could move the load screen's
            // end by a frame and with it every random number the game draws per frame, enters no game.
            if (engine != nullptr)
            {
                engine->timer.Reset();
                const float frame = static_cast<float>(static_cast<double>(kFrameNanoseconds) / 1e9);
                engine->frameTimes[(engine->frameTimeIndex + kFrameTimeSlots - 1) % kFrameTimeSlots] = frame;
                engine->rawFrameTime = frame * engine->timeScale;
                engine->frameTime = frame * engine->timeScale;
            }
        }
        stepped.store(at + kFrameNanoseconds);
    }

    std::uint32_t Milliseconds() override { return static_cast<std::uint32_t>(Counter() / 1000000); }
    std::int64_t Counter() override
    {
        const std::int64_t at = stepped.load();
        return at >= 0 ? at : Unstepped();
    }
    std::int64_t Frequency() override { return 1000000000; }

private:
    static constexpr std::int64_t kFrameNanoseconds = 1000000000 / 60;
    // The engine's number of its first frame (it counts the frames it has finished).
    static constexpr int kFirstFrame = 0;

    // The clock before the first frame. It stands while the gate holds the first frame; the gate is read until it
    // first lets it through, and never after.
    std::int64_t Unstepped()
    {
        if (gate == nullptr || released.load())
        {
            return stopped_time::Now() - heldFor.load();
        }
        const std::lock_guard<std::mutex> lock(holding);
        const std::int64_t now = stopped_time::Now();
        if (!released.load())
        {
            if (gate->Holds(kFirstFrame))
            {
                heldSince = heldSince >= 0 ? heldSince : now;
                return heldSince - heldFor.load();
            }
            if (heldSince >= 0)
            {
                heldFor.store(heldFor.load() + now - heldSince);
            }
            released.store(true);
        }
        return now - heldFor.load();
    }

    kxEngine* engine;
    const FrameGate* gate;
    std::mutex holding;
    // While the gate holds the first frame, where the clock stands; -1 otherwise.
    std::int64_t heldSince = -1;
    std::atomic<std::int64_t> heldFor{0};
    std::atomic<bool> released{false};
    // Nanoseconds once frames drive the clock; -1 before (other threads read it too).
    std::atomic<std::int64_t> stepped{-1};
};
