// The clocks of the games that tests play: the frames' clock of the whole-game runs, which a stall of the
// machine at the start (before the first frame reads the engine's timer, or between that reading and the
// clock's first step) does not enter and a gate holding the first frame stands still, and the clock of the games
// that scripts hold, which a hold does not move. The gate those runs' frames wait at, with a forked process
// standing in for the game: it gives up for good once its patience is spent, ends a game whose test is gone, and
// lets a steered game run only so far past what the test has read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/FrameClock.h"
#include "e2e/FrameCountFile.h"
#include "e2e/FrameGate.h"
#include "e2e/HoldFreeClock.h"
#include "engine/core/MLP.h"
#include "engine/runtime/Engine.h"
#include "platform/core/Clock.h"
#include "support/TempDir.h"

namespace frame_clock_test
{

namespace
{

// An engine of its own, with a state to run and no devices: the game's runs share the process's.
struct BareEngine
{
    BareEngine()
    {
        engine->engineFlags = kEngineRunning | kEngineManageStack;
        engine->SetMLP(&state, false);
    }
    ~BareEngine()
    {
        engine->frameHook = nullptr;
        engine->ReleaseAllStates();
        engine->Shutdown();
    }
    std::unique_ptr<kxEngine> engine = std::make_unique<kxEngine>();
    MLP state;
};

TEST(FrameClock, EveryFrameFromTheFirstIsOneSixtiethOfASecondThoughTheMachineStallsAtTheStart)
{
    BareEngine bare;
    kxEngine* engine = bare.engine.get();
    std::vector<float> frameTimes;
    {
        FrameClock clock(engine);
        engine->frameHook = [&] {
            // A busy machine takes the processor away here as anywhere.
            if (frameTimes.empty())
            {
                platform::SleepMilliseconds(40);
            }
            clock.Advance();
            frameTimes.push_back(engine->frameTime);
        };
        engine->timer.Reset();
        platform::SleepMilliseconds(40);
        for (int i = 0; i < 4; ++i)
        {
            engine->RunFrame();
        }
        engine->frameHook = nullptr;
    }

    ASSERT_EQ(frameTimes.size(), 4u);
    for (std::size_t i = 0; i < frameTimes.size(); ++i)
    {
        EXPECT_NEAR(frameTimes[i], 1.0 / 60.0, 1e-6) << "frame " << i + 1;
    }
    EXPECT_FLOAT_EQ(bare.state.time, static_cast<float>(4.0 / 60.0)) << "the state's time, the fades' clock";
}

// A process stops itself between two readings, as a script's hold stops a game, and is held until the test lets it
// go: the readings differ by less than the machine's by at least the time the test knew it stopped.
TEST(StoppedTime, TheTimeAProcessWasHeldStoppedIsLeftOut)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        stopped_time::Watch();
        const std::int64_t before = stopped_time::Now();
        const std::int64_t machineBefore = stopped_time::MachineNanoseconds();
        raise(SIGSTOP);
        const std::int64_t readings[2] = {stopped_time::Now() - before,
                                          stopped_time::MachineNanoseconds() - machineBefore};
        const bool written = write(pipeEnds[1], readings, sizeof readings) == static_cast<ssize_t>(sizeof readings);
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    const std::int64_t heldFrom = stopped_time::MachineNanoseconds();
    platform::SleepMilliseconds(200);
    const std::int64_t held = stopped_time::MachineNanoseconds() - heldFrom;
    ASSERT_EQ(kill(child, SIGCONT), 0);
    std::int64_t readings[2] = {};
    const ssize_t got = read(pipeEnds[0], readings, sizeof readings);
    close(pipeEnds[0]);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof readings));
    EXPECT_GE(readings[0], 0) << "the clock went back";
    EXPECT_GE(readings[1] - readings[0], held) << "the hold counted: " << readings[0] << " ns of the clock over "
                                                << readings[1] << " ns of the machine's, held " << held << " ns";
}

// Frames paced for a double click: once the frames have taken the clock over (the frame in which they did keeps
// its time up to then), each frame is 1/60 s; once they let go, the clock goes on from where they took it, never
// back.
TEST(HoldFreeClock, PacedFramesAreOneSixtiethOfASecondAndTheClockGoesOnFromThem)
{
    BareEngine bare;
    kxEngine* engine = bare.engine.get();
    std::vector<float> frameTimes;
    std::int64_t pacedUpTo = 0;
    std::int64_t afterwards = 0;
    std::int64_t sinceLetGo = 0;
    {
        HoldFreeClock clock;
        bool paced = true;
        engine->frameHook = [&] {
            frameTimes.push_back(engine->rawFrameTime);
            clock.Frame(paced);
        };
        engine->timer.Reset();
        for (int i = 0; i < 4; ++i)
        {
            engine->RunFrame();
        }
        pacedUpTo = clock.Counter();
        paced = false;
        const std::int64_t machineBefore = stopped_time::MachineNanoseconds();
        engine->RunFrame();
        afterwards = clock.Counter();
        sinceLetGo = stopped_time::MachineNanoseconds() - machineBefore;
        engine->frameHook = nullptr;
    }

    ASSERT_EQ(frameTimes.size(), 5u);
    for (std::size_t i = 2; i < frameTimes.size(); ++i)
    {
        EXPECT_NEAR(frameTimes[i], 1.0 / 60.0, 1e-6) << "frame " << i + 1;
    }
    // The frames (each sleeps 50 ms without a window) ran the clock behind the machine's: it goes on from there.
    EXPECT_GE(afterwards, pacedUpTo) << "the clock went back when the frames let go";
    EXPECT_LE(afterwards - pacedUpTo, sinceLetGo) << "the clock jumped to the machine's when the frames let go";
}

// The whole of `size` bytes, or false at the end of the pipe.
bool ReadAll(int fd, void* into, std::size_t size)
{
    auto* at = static_cast<char*>(into);
    while (size > 0)
    {
        const ssize_t got = read(fd, at, size);
        if (got <= 0)
        {
            return false;
        }
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The game's first frame held at the gate (the test starts the game so, to skip its intro): the clock stands
// before it however long the machine takes, and once the gate lets the frame through it goes on from where it
// stood.
TEST(FrameClock, BeforeTheFirstFrameTheClockStandsWhileTheGateHoldsThatFrame)
{
    TempDir dir;
    const FrameGate holder(dir.File("gate"));
    ASSERT_TRUE(holder.HoldAt(-1));
    int toTest[2];
    int toGame[2];
    ASSERT_EQ(pipe(toTest), 0);
    ASSERT_EQ(pipe(toGame), 0);
    const pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0)
    {
        const FrameGate gate(dir.File("gate"));
        FrameClock clock(nullptr, &gate);
        std::int64_t readings[4] = {platform::ClockCounter(), 0, 0, 0};
        platform::SleepMilliseconds(100);
        readings[1] = platform::ClockCounter();
        char go = 0;
        bool ok = write(toTest[1], readings, 2 * sizeof readings[0]) == static_cast<ssize_t>(2 * sizeof readings[0]) &&
                  ReadAll(toGame[0], &go, 1);
        readings[2] = platform::ClockCounter();
        platform::SleepMilliseconds(5);
        readings[3] = platform::ClockCounter();
        ok = ok && write(toTest[1], readings + 2, 2 * sizeof readings[0]) == static_cast<ssize_t>(2 * sizeof readings[0]);
        _exit(ok ? 0 : 1);
    }
    close(toTest[1]);
    close(toGame[0]);
    std::int64_t readings[4] = {};
    const bool held = ReadAll(toTest[0], readings, 2 * sizeof readings[0]);
    const std::int64_t openedAt = stopped_time::MachineNanoseconds();
    holder.Open();
    const bool sent = write(toGame[1], "g", 1) == 1;
    const bool ran = ReadAll(toTest[0], readings + 2, 2 * sizeof readings[0]);
    const std::int64_t machine = stopped_time::MachineNanoseconds() - openedAt;
    close(toTest[0]);
    close(toGame[1]);
    int status = 0;
    ASSERT_EQ(waitpid(game, &status, 0), game);
    ASSERT_TRUE(held && sent && ran);
    EXPECT_EQ(readings[1], readings[0]) << "the clock moved while the gate held the first frame";
    EXPECT_GE(readings[2], readings[1]) << "the clock went back";
    EXPECT_LE(readings[2] - readings[0], machine) << "the clock took in the time the gate held it";
    EXPECT_GT(readings[3], readings[2]) << "the clock stands after the gate let the first frame through";
}

// A test that is there but never opens the gate (a script that lost its way) holds a frame for the gate's
// patience once; after that the game runs at its own pace, no frame held again.
TEST(FrameGate, OnceItsPatienceIsSpentTheGateHoldsNoFrame)
{
    TempDir dir;
    const FrameGate holder(dir.File("gate"));
    ASSERT_TRUE(holder.HoldAt(0));
    int toTest[2];
    ASSERT_EQ(pipe(toTest), 0);
    const pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0)
    {
        FrameGate gate(dir.File("gate"), std::chrono::milliseconds(50));
        const bool held[3] = {gate.Pass(0), gate.Pass(1), gate.Pass(2)};
        _exit(write(toTest[1], held, sizeof held) == static_cast<ssize_t>(sizeof held) ? 0 : 1);
    }
    close(toTest[1]);
    bool held[3] = {};
    const bool told = ReadAll(toTest[0], held, sizeof held);
    close(toTest[0]);
    int status = 0;
    ASSERT_EQ(waitpid(game, &status, 0), game);
    ASSERT_TRUE(told);
    EXPECT_FALSE(held[0]) << "frame 0 is let through";
    EXPECT_TRUE(held[1]) << "frame 1 waits out the patience";
    EXPECT_FALSE(held[2]) << "frame 2 waits again, though the patience was spent";
}

// The test that holds the gate dies while the game waits there (a crash, CTest's limit): the game ends at once,
// as when its test stops it, not when the gate's ten minutes are out. The test is the game's parent; this one
// takes the orphaned game in, to see how it ended.
TEST(FrameGate, AGameWhoseTestIsGoneEndsAtTheGate)
{
    TempDir dir;
    int toTest[2];
    ASSERT_EQ(pipe(toTest), 0);
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0)
    {
        int atGate[2];
        bool ok = pipe(atGate) == 0 && FrameGate(dir.File("gate")).HoldAt(0);
        const pid_t game = ok ? fork() : -1;
        if (game == 0)
        {
            // The game's own handler turns the signal into a close; this stand-in ends by it.
            signal(SIGTERM, SIG_DFL);
            FrameGate gate(dir.File("gate"), std::chrono::seconds(30));
            gate.Pass(0);
            const bool told = write(atGate[1], "w", 1) == 1;
            gate.Pass(1);
            // Not written when the gate ended the game.
            _exit(told && write(toTest[1], "ran on", 6) == 6 ? 0 : 1);
        }
        // Gone once the game waits at the gate.
        char waiting = 0;
        ok = ok && game > 0 && ReadAll(atGate[0], &waiting, 1);
        _exit(ok && write(toTest[1], &game, sizeof game) == static_cast<ssize_t>(sizeof game) ? 0 : 1);
    }
    close(toTest[1]);
    int status = 0;
    EXPECT_EQ(waitpid(test, &status, 0), test);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test's stand-in failed";
    pid_t game = 0;
    const bool told = ReadAll(toTest[0], &game, sizeof game);
    int gameStatus = 0;
    const bool ended = told && waitpid(game, &gameStatus, 0) == game;
    char after[8] = {};
    const bool ranOn = read(toTest[0], after, sizeof after) > 0;
    close(toTest[0]);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ranOn) << "the game ran on past the gate of a test that was gone";
    const bool stopped = WIFSIGNALED(gameStatus) && WTERMSIG(gameStatus) == SIGTERM;
    EXPECT_TRUE(stopped) << "the game did not end as its test stops it (status " << gameStatus << ")";
}

// A test slower than its game, which answers each look only once the game has come to the gate: every time
// it lets the game on, the game runs no more than the promised frames past the last line the test has read
// (the frame that waits at the gate and `kStep` more).
TEST(SteeredGate, TheGameRunsNoFurtherPastTheLinesTheTestReadThanItsStep)
{
    constexpr int kStep = 6;
    constexpr int kFrames = 60;
    TempDir dir;
    const std::string countFile = dir.File("frames");
    const std::string logFile = dir.File("log");
    const auto frames = [&] {
        std::ifstream in(countFile);
        int count = 0;
        return in >> count ? count : 0;
    };
    SteeredGate steered(FrameGate(dir.File("gate")), frames, kStep);
    const pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0)
    {
        FrameCountFile count(countFile);
        FrameGate gate(dir.File("gate"));
        const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        bool ok = log >= 0;
        for (int frame = 0; frame < kFrames && ok; ++frame)
        {
            count.Publish(frame);
            gate.Pass(frame);
            const std::string line = std::to_string(frame) + "\n";
            ok = write(log, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        }
        _exit(ok ? 0 : 1);
    }
    int lastRead = -1;
    int status = 0;
    bool over = false;
    while (true)
    {
        steered.Look();
        std::ifstream in(logFile);
        for (int frame = 0; in >> frame;)
        {
            lastRead = frame;
        }
        if (lastRead == kFrames - 1 || over)
        {
            break;
        }
        while (frames() <= steered.HeldAt() && !over)
        {
            over = waitpid(game, &status, WNOHANG) == game;
            platform::SleepMilliseconds(1);
        }
        steered.Answered();
        EXPECT_LE(steered.HeldAt() - lastRead, kStep + 1) << "let on to frame " << steered.HeldAt()
                                                          << " with the lines read up to frame " << lastRead;
    }
    if (!over)
    {
        ASSERT_EQ(waitpid(game, &status, 0), game);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(lastRead, kFrames - 1) << "the game's lines end early";
}

} // namespace

} // namespace frame_clock_test
