/*
 * Runs the engine object frame by frame on scripted times and checks counters, state stack,
 * console commands and image output against exact values. Recording states append each callback to
 * a shared list, so one comparison proves the order across several states. A state becomes current
 * through SetMLP or one of the push calls, and f.Frame(seconds) then takes it through input,
 * update, stack clean-up and drawing. Console lines are put in the console's queue and run inside
 * a frame, so a command's effect can be checked only after the next Frame call. Stack entries are
 * plain pointers to locals of the test, listed bottom first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Stream.h"
#include "engine/input/KeyCodes.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/EngineCommands.h"
#include "engine/runtime/GUIConsole.h"
#include "support/EngineDoubles.h"
#include "support/LogCapture.h"

namespace
{

using Calls = std::vector<std::string>;

// One row of the table: two engine settings and the smoothed frame time they must give after the
// same three frames.
struct SmoothingCase
{
    int smoothFrames;
    float timeScale;
    float expected; // for the frame times 0.04, 0.02, 0.01, newest last
};

class EngineSmoothing : public ::testing::TestWithParam<SmoothingCase>
{
};

// Each older frame weighs half as much as the one after it, and the sum is divided by the weights
// used. With three frames that is (0.01 + 0.5 * 0.02 + 0.25 * 0.04) / 1.75 = 0.03 / 1.75, about
// 0.01714. The time scale multiplies the result.
TEST_P(EngineSmoothing, WeightsHalveFromTheNewestFrame)
{
    EngineFixture f;
    Calls calls;
    RecordingState state(calls, "S");
    f.engine->SetMLP(&state, false);
    f.engine->smoothFrames = GetParam().smoothFrames;
    f.engine->timeScale = GetParam().timeScale;
    for (double t : {0.04, 0.02, 0.01})
    {
        f.Frame(t);
    }
    EXPECT_NEAR(f.engine->frameTime, GetParam().expected, 1e-6);
    // The raw time skips the smoothing but not the scale: the newest frame of 0.01 at scale 2
    // reads 0.02, whatever smoothFrames says.
    EXPECT_NEAR(f.engine->rawFrameTime, 0.01f * GetParam().timeScale, 1e-6);
}

// One frame means no smoothing. Ten frames sum the weights 1 + 1/2 + ... + 1/512 = 2 - 1/512, so
// three real frames and seven empty slots give about 0.01502; dividing by the weights of the
// filled slots alone would give 0.01714.
INSTANTIATE_TEST_SUITE_P(Engine, EngineSmoothing,
                         ::testing::Values(SmoothingCase{1, 1.0f, 0.01f},
                                           SmoothingCase{1, 2.0f, 0.02f},
                                           SmoothingCase{3, 1.0f, (0.01f + 0.5f * 0.02f + 0.25f * 0.04f) / 1.75f},
                                           SmoothingCase{3, 0.5f, 0.5f * (0.01f + 0.5f * 0.02f + 0.25f * 0.04f) / 1.75f},
                                           // Slots never written count as zero-length frames.
                                           SmoothingCase{10, 1.0f, (0.01f + 0.5f * 0.02f + 0.25f * 0.04f) / (2.0f - 1.0f / 512.0f)}),
                         [](const ::testing::TestParamInfo<SmoothingCase>& info)
                         {
                             // Test names may hold no decimal point, so the scale goes in as whole
                             // hundredths: 0.5 becomes Frames3Scale50. Two rows giving the same
                             // name would be rejected.
                             return "Frames" + std::to_string(info.param.smoothFrames) + "Scale" +
                                    std::to_string(static_cast<int>(info.param.timeScale * 100));
                         });

// The rate is measured over a full second of frames, and what is left after that second starts the
// next count instead of being thrown away.
TEST(Engine, FramesPerSecondCarriesTheRemainder)
{
    EngineFixture f;
    Calls calls;
    RecordingState state(calls, "S");
    f.engine->SetMLP(&state, false);
    for (int i = 0; i < 19; ++i)
    {
        // A sixteenth of a second is exact in binary, so sixteen frames add up to exactly 1. A
        // step such as 0.06 would leave the second's boundary to rounding.
        f.Frame(0.0625);
    }
    // 16 frames make one second; three more carry 0.1875 seconds over.
    EXPECT_FLOAT_EQ(f.engine->fps, 16.0f);
    EXPECT_EQ(f.engine->fpsFrames, 3);
    EXPECT_FLOAT_EQ(f.engine->fpsTime, 0.1875f);
    EXPECT_EQ(f.engine->frameNumber, 19);
    // The engine and its current state keep separate clocks; both have to reach 19 * 0.0625 =
    // 1.1875 seconds.
    EXPECT_NEAR(f.engine->time, 19 * 0.0625f, 1e-5);
    EXPECT_NEAR(state.time, 19 * 0.0625f, 1e-5);
}

// No state is made current here. The frame must still be counted and the queue still be worked
// off, otherwise EXIT could not end an engine that has nothing to show.
TEST(Engine, WithoutStateSaysSoAndStillRunsCommands)
{
    EngineFixture f;
    f.engine->console = std::make_unique<kxGUIConsole>();
    AddEngineCommands(*f.engine);
    f.engine->console->queue.push_back(u"EXIT");
    f.Frame(0.01);
    // The console lists its lines newest first, so front() is the last line written to it.
    EXPECT_EQ(f.engine->console->Lines().front(), u"kxEngine: No MLP loaded!");
    EXPECT_FALSE(f.engine->Running());
    EXPECT_EQ(f.engine->frameNumber, 1);
}

// A faded push leaves the old state visible under the new one until the new one is opaque. Until
// then the stack may lose only what the topmost opaque entry hides.
TEST(Engine, PushingFadesInOverTheStack)
{
    EngineFixture f;
    Calls calls;
    RecordingState a(calls, "A"), b(calls, "B"), c(calls, "C"), d(calls, "D");
    b.keepWhenCovered = true;
    // The stack is filled by hand, so A and B enter it without any activate call showing up in the
    // recorded list.
    f.engine->stack = {&a, &b};
    f.engine->SetMLP(&c, false);
    // C, current until now, moves onto the stack above B, and D starts at alpha 0. Releasing waits
    // for the next frame.
    f.engine->PushMLP(&d, true);
    EXPECT_EQ(d.alpha, 0.0f);
    EXPECT_EQ(f.engine->previous, &c);
    EXPECT_EQ(calls, (Calls{"C.deactivate", "D.activate"})); // the change releases nothing

    // Cleared so that the next comparison holds the calls of one frame and not those of the push.
    calls.clear();
    f.Frame(0.01);
    // C is the topmost opaque entry: A below it goes, B is kept; B and C draw under D.
    EXPECT_EQ(calls, (Calls{"D.input", "D.update", "A.release", "B.render", "C.render", "D.render"}));
    EXPECT_EQ(f.engine->stack, (std::vector<MLP*>{&b, &c}));

    calls.clear();
    // The fade is cut short by hand, so the test does not depend on how long it takes.
    d.alpha = 1.0f;
    f.Frame(0.01);
    // Opaque now: every entry without the keep flag goes, the kept one is not drawn.
    EXPECT_EQ(calls, (Calls{"D.input", "D.update", "C.release", "D.render"}));
    EXPECT_EQ(f.engine->stack, (std::vector<MLP*>{&b}));
}

// A push made during the input step without a fade empties the stack, flags or not. Compare the
// change made from the update step in the next test, where the keep flag counts.
TEST(Engine, StateChangeFromInputDropsTheWholeStack)
{
    EngineFixture f;
    Calls calls;
    RecordingState a(calls, "A"), b(calls, "B"), c(calls, "C"), e(calls, "E");
    // Set to show that it does not help here: A is released all the same.
    a.keepWhenCovered = true;
    float eFrameTime = -1.0f;
    // Written at every update of E, so the value left at the end is from E's last update, the one
    // in the repeated pass.
    e.onUpdate = [&] { eFrameTime = f.engine->frameTime; };
    f.engine->stack = {&a, &b};
    f.engine->SetMLP(&c, false);
    c.onInput = [&] { f.engine->PushMLPFade(&e, false); };
    f.Frame(0.05);
    // E is updated twice: once when the interrupted pass goes on after its input step, and again
    // when the pass is repeated from E's input. It is drawn only once. The releases follow E's
    // activation and run bottom up, ending with C.
    EXPECT_EQ(calls, (Calls{"C.input", "C.deactivate", "E.activate", "A.release", "B.release", "C.release", "E.update",
                            "E.input", "E.update", "E.render"}));
    EXPECT_TRUE(f.engine->stack.empty());
    // The repeated pass read the timer again: no time passed.
    EXPECT_EQ(eFrameTime, 0.0f);
}

// A push made during the update step also repeats the pass, but the stack is cleaned by the keep
// flag, so A survives while B and C go.
TEST(Engine, StateChangeFromUpdateKeepsFlaggedStates)
{
    EngineFixture f;
    Calls calls;
    RecordingState a(calls, "A"), b(calls, "B"), c(calls, "C"), e(calls, "E");
    a.keepWhenCovered = true;
    // Lets A be updated while other states lie over it; B lacks the flag and gets no update.
    a.updateWhenCovered = true;
    f.engine->stack = {&a, &b};
    f.engine->SetMLP(&c, false);
    c.onUpdate = [&]
    {
        // The push is tied to C being current, so a later update of C could not push E a second
        // time.
        if (f.engine->current == &c)
        {
            f.engine->PushMLPFade(&e, false);
        }
    };
    f.Frame(0.05);
    // A is updated in both passes, each time before the current state. Unlike a change made from
    // input, E gets no update before its own input.
    EXPECT_EQ(calls, (Calls{"C.input", "A.update", "C.update", "C.deactivate", "E.activate", "B.release", "C.release",
                            "E.input", "A.update", "E.update", "E.render"}));
    EXPECT_EQ(f.engine->stack, (std::vector<MLP*>{&a}));
}

// A console command that does nothing but note the arguments it is given. All commands of a test
// write to one list, so the list shows how often a line was heard and in which order. The list is
// held by reference and must outlive the command.
class KnownWord final : public kxConsoleCommand
{
public:
    KnownWord(const char16_t* word, std::vector<std::u16string>& heard) : kxConsoleCommand(word), log(heard) {}
    void Execute(const std::u16string& arguments) override { log.push_back(arguments); }
    std::vector<std::u16string>& log;
};

// A line is offered to the stacked states and the current one first, to the engine only if none of
// them knew the word, and to the console last.
TEST(Engine, QueuedLinesGoToStatesThenEngineThenConsole)
{
    EngineFixture f;
    f.engine->console = std::make_unique<kxGUIConsole>();
    Calls calls;
    RecordingState a(calls, "A"), b(calls, "B"), c(calls, "C");
    std::vector<std::u16string> heard;
    KnownWord inA(u"CMD", heard), inB(u"CMD", heard), inC(u"CMD", heard);
    // The engine knows CMD too, under the name shadowed; if it ran, a fourth " 5" would be heard.
    KnownWord inEngine(u"ONLYENGINE", heard), shadowed(u"CMD", heard), inConsole(u"CON", heard);
    a.keepWhenCovered = true;
    b.keepWhenCovered = true;
    a.AddCommand(&inA);
    b.AddCommand(&inB);
    c.AddCommand(&inC);
    f.engine->AddCommand(&inEngine);
    f.engine->AddCommand(&shadowed);
    f.engine->console->AddCommand(&inConsole);
    // An empty slot in the stack must be stepped over when commands are looked up.
    f.engine->stack = {&a, nullptr, &b};
    f.engine->SetMLP(&c, false);

    // The word ends at the first space and just that one space is dropped. "CMD  5" therefore
    // hands on " 5" with a space left, while "ONLYENGINE " and "ONLYENGINE" both hand on an empty
    // text.
    f.engine->console->queue = {u"CMD  5", u"ONLYENGINE ", u"CON x y", u"NOPE", u"ONLYENGINE"};
    f.Frame(0.01);
    // Known to two stacked states and the current one: runs three times, never in the engine.
    EXPECT_EQ(heard, (std::vector<std::u16string>{u" 5", u" 5", u" 5", u"", u"x y", u""}));
    EXPECT_TRUE(f.engine->console->queue.empty());
    // Only NOPE is unknown everywhere; a line that found its command at any stage must not be
    // reported.
    EXPECT_EQ(std::ranges::count(f.engine->console->Lines(), u"Command not recognized"), 1);
}

// A command that runs frames of its own (the mission editor started from the console does): the line it came
// from runs once, lines queued behind it run in the inner frames, and what the inner frames change stands.
TEST(Engine, ACommandRunningFramesOfItsOwnRunsOnceAndItsChangesStand)
{
    EngineFixture f;
    f.engine->console = std::make_unique<kxGUIConsole>();
    Calls calls;
    RecordingState outer(calls, "O"), inner(calls, "I");
    std::vector<std::u16string> heard;
    KnownWord count(u"COUNT", heard);
    // Runs two full frames from inside Execute, after making another state current. The outer
    // frame is still working through the queue at that moment, which is the situation under test.
    class Nest final : public kxConsoleCommand
    {
    public:
        Nest(EngineFixture& fixture, MLP& next) : kxConsoleCommand(u"NEST"), engine(fixture), state(next) {}
        void Execute(const std::u16string&) override
        {
            ++runs;
            engine.engine->SetMLP(&state, false);
            engine.Frame(0.01);
            engine.Frame(0.01);
        }
        EngineFixture& engine;
        MLP& state;
        int runs = 0;
    } nest(f, inner);
    outer.AddCommand(&nest);
    outer.AddCommand(&count);
    inner.AddCommand(&count);
    f.engine->SetMLP(&outer, false);

    // Both states know COUNT. The inner frames must take the second line, and the outer frame must
    // not run it again when it goes on, or "1" would be heard twice.
    f.engine->console->queue = {u"NEST", u"COUNT 1"};
    f.Frame(0.01);
    EXPECT_EQ(nest.runs, 1);
    EXPECT_EQ(heard, std::vector<std::u16string>{u"1"});
    EXPECT_TRUE(f.engine->console->queue.empty());
    EXPECT_EQ(f.engine->current, &inner);
    // Both updates come from the nested frames: the outer frame, once it goes on, does not update
    // the new state a third time.
    EXPECT_EQ(std::ranges::count(calls, std::string("I.update")), 2);
    f.Frame(0.01);
    EXPECT_EQ(f.engine->current, &inner);
    // The outer state does not come back with the later frame, so its count stays at one.
    EXPECT_EQ(std::ranges::count(calls, std::string("O.update")), 1);
}

TEST(Engine, EngineCommandsSwitchStatisticsAndSettings)
{
    EngineFixture f;
    f.engine->console = std::make_unique<kxGUIConsole>();
    AddEngineCommands(*f.engine);
    Calls calls;
    RecordingState state(calls, "S");
    f.engine->SetMLP(&state, false);
    // Queues a line and runs one frame, since queued lines are executed only there.
    auto run = [&](const std::u16string& line)
    {
        f.engine->console->queue.push_back(line);
        f.Frame(0.01);
    };

    // Without an argument the command toggles, so the same line turns the display on and then off.
    run(u"FPS");
    EXPECT_TRUE(f.engine->engineFlags & kEngineShowFps);
    run(u"FPS");
    EXPECT_FALSE(f.engine->engineFlags & kEngineShowFps);
    // Given twice on purpose: an explicit 1 sets the flag, while a toggle would have cleared it
    // the second time.
    run(u"FPS 1");
    run(u"FPS 1");
    EXPECT_TRUE(f.engine->engineFlags & kEngineShowFps);
    run(u"FPS   0");
    EXPECT_FALSE(f.engine->engineFlags & kEngineShowFps);
    run(u"TEXSWITCH 2"); // not a digit of the switch: toggles
    EXPECT_TRUE(f.engine->engineFlags & kEngineShowTextureSwitches);

    // Without a number the scale becomes 0.01, not 1. The text "nan" ends at the same value; a NaN
    // scale would make the scaled frame times NaN as well.
    run(u"T");
    EXPECT_FLOAT_EQ(f.engine->timeScale, 0.01f);
    run(u"T 2.5");
    EXPECT_FLOAT_EQ(f.engine->timeScale, 2.5f);
    run(u"T nan");
    EXPECT_FLOAT_EQ(f.engine->timeScale, 0.01f);

    run(u"SLEEPTIME");
    EXPECT_EQ(f.engine->sleepTime, 0.0f);
    // Negative values are stored as they are, not raised to 0.
    run(u"SLEEPTIME -1");
    EXPECT_EQ(f.engine->sleepTime, -1.0f);

    // Levels above 3 are cut to 3, and a missing argument gives 3 as well.
    run(u"SETWARNINGLEVEL 7");
    EXPECT_EQ(gLog->Level(), 3);
    run(u"SETWARNINGLEVEL  1");
    EXPECT_EQ(gLog->Level(), 1);
    run(u"SETWARNINGLEVEL");
    EXPECT_EQ(gLog->Level(), 3);
    // The commands changed the shared log object and not the engine, so the level is set back by
    // hand.
    gLog->SetLevel(0);

    run(u"MEMREPORT");
    EXPECT_TRUE(f.engine->Running());
    run(u"EXIT");
    EXPECT_FALSE(f.engine->Running());
}

// ParseSwitch gives 0 or 1 for that digit and -1 for anything else, which the switch commands take
// as a toggle. Leading spaces and text after the digit are ignored, but the digit has to come
// first: "x1" gives -1.
TEST(Engine, SwitchArguments)
{
    const std::pair<const char16_t*, int> cases[] = {
        {u"", -1}, {u"   ", -1}, {u"0", 0}, {u"1", 1}, {u"  0", 0}, {u" 1 extra", 1}, {u"2", -1}, {u"x1", -1},
    };
    for (const auto& [text, expected] : cases)
    {
        // The text is narrowed character by character for the failure message; the cases are plain
        // ASCII, so nothing is lost.
        EXPECT_EQ(ParseSwitch(text), expected) << std::string(text, text + std::char_traits<char16_t>::length(text));
    }
}

TEST(Engine, PrintMLPStackListsEntriesThenTheCurrentState)
{
    EngineFixture f;
    f.engine->console = std::make_unique<kxGUIConsole>();
    AddEngineCommands(*f.engine);
    Calls calls;
    RecordingState a(calls, "A"), c(calls, "C");
    f.engine->stack = {&a, nullptr};
    f.engine->SetMLP(&c, false);
    f.engine->console->queue.push_back(u"PRINTMLPSTACK");
    // At level 0 the trace line naming the current state stays out, so the list can be compared as
    // a whole.
    LogCapture log(0);
    // Runs the command without a frame's stack management in the way.
    f.engine->engineFlags &= ~kEngineManageStack;
    f.Frame(0.01);
    // The count covers the two stack slots, the null one included, plus the current state, which
    // is listed last with the next index.
    EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"MLPStack has 3 entries", u"0. A", u"1. null", u"2. C"}));
}

// At level 3 the line comes once for each change of state, not once for each frame.
TEST(Engine, TraceLevelNamesTheCurrentStateOncePerChange)
{
    EngineFixture f;
    Calls calls;
    RecordingState a(calls, "A"), b(calls, "B");
    LogCapture log(3);
    const auto usingLines = [&log] {
        std::vector<std::u16string> lines;
        for (const std::u16string& line : log.Lines())
        {
            // Position 0 means the line starts with this text; one that merely contains it is not
            // counted.
            if (line.find(u"kxEngine: Using") == 0)
            {
                lines.push_back(line);
            }
        }
        return lines;
    };
    f.engine->SetMLP(&a, false);
    // Five frames, 1.25 seconds in all, must still leave a single line for A.
    for (int i = 0; i < 5; ++i)
    {
        f.Frame(0.25);
    }
    f.engine->SetMLP(&b, false);
    f.Frame(0.25);
    f.Frame(0.25);
    // Made current again, the first state counts from 0 and is named again.
    f.engine->SetMLP(&a, false);
    f.Frame(0.25);
    EXPECT_EQ(usingLines(), (std::vector<std::u16string>{u"kxEngine: Using A for 0.00 seconds",
                                                         u"kxEngine: Using B for 0.00 seconds",
                                                         u"kxEngine: Using A for 0.00 seconds"}));
}

// A sink above the trace level steps with the frames: it hears the state's line once in every frame.
TEST(Engine, TheStateLineComesInEveryFrameAboveTheTraceLevel)
{
    EngineFixture f;
    Calls calls;
    RecordingState a(calls, "A");
    LogCapture log(kxEngine::kFrameTraceLevel);
    f.engine->SetMLP(&a, false);
    for (int i = 0; i < 3; ++i)
    {
        f.Frame(0.25);
    }
    std::vector<std::u16string> lines;
    for (const std::u16string& line : log.Lines())
    {
        if (line.find(u"kxEngine: Using") == 0)
        {
            lines.push_back(line);
        }
    }
    // The time is what the state had run before the frame began, so the first of the 0.25 second
    // frames reports 0.00 and the third 0.50.
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"kxEngine: Using A for 0.00 seconds",
                                                  u"kxEngine: Using A for 0.25 seconds",
                                                  u"kxEngine: Using A for 0.50 seconds"}));
}

TEST(Engine, InputStepTakesConsoleKeysBeforeTheState)
{
    EngineFixture f;
    // Owned by the test, which deletes it at the end and clears the engine's pointer so that
    // nothing refers to it afterwards.
    auto* input = new ScriptedInput();
    f.engine->input = input;
    f.engine->console = std::make_unique<kxGUIConsole>();
    Calls calls;
    RecordingState state(calls, "S");
    float seenFrameTime = -1.0f;
    state.onInput = [&] { seenFrameTime = f.engine->frameTime; };
    f.engine->SetMLP(&state, false);

    // A value unlike the step's 0.1, to show that the step's length stands in frameTime while the
    // state handles input and that the old value is put back afterwards.
    f.engine->frameTime = 0.5f;
    f.engine->HandleInput(0.1f);
    EXPECT_EQ(seenFrameTime, 0.1f);
    EXPECT_EQ(f.engine->frameTime, 0.5f);

    calls.clear();
    input->pressed = {kxKey::Grave};
    f.engine->HandleInput(0.1f);
    EXPECT_TRUE(f.engine->console->open);
    EXPECT_TRUE(calls.empty()); // the state hears nothing while the console opens or is open
    // No key is down now, so the state's silence comes from the open console and not from a key
    // the console used.
    input->pressed = {};
    f.engine->HandleInput(0.1f);
    EXPECT_TRUE(calls.empty());
    input->pressed = {kxKey::Escape};
    f.engine->HandleInput(0.1f);
    EXPECT_FALSE(f.engine->console->open);
    delete input;
    f.engine->input = nullptr;
}

TEST(Engine, ALanguageNoTableHasIsNamed)
{
    EngineFixture f;
    f.engine->languageFiles = {u"Misc\\English.KXL"};
    LogCapture log(0);
    f.engine->SelectLanguage(u"Klingon");
    EXPECT_EQ(log.Lines(),
              (std::vector<std::u16string>{u"ENGINE: Language Klingon not found in Misc\\*.KXL"}));
}

TEST(Engine, TargaHoldsTheRowsTopFirstAndOpaque)
{
    kxMemoryOutputStream out;
    // Pixels come in as alpha, red, green, blue from the top byte down and are written blue first.
    // 0x11223344 becomes 44 33 22 FF: its alpha of 0x11 is replaced by full opacity.
    ASSERT_TRUE(WriteTarga(out, {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u}, 2, 2));
    const std::vector<std::uint8_t> expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32,
                                                // 8 alpha bits, the origin at the top left
                                                0x28,
                                                // the top row, then the bottom row
                                                0x44, 0x33, 0x22, 0xFF, 0x88, 0x77, 0x66, 0xFF,
                                                0xCC, 0xBB, 0xAA, 0xFF, 0x00, 0xFF, 0xEE, 0xFF};
    EXPECT_EQ(out.Bytes(), expected);
}

// Four digits are a minimum width, not a limit: 10000 keeps its five digits.
TEST(Engine, ScreenshotNamesArePaddedToFourDigits)
{
    const std::pair<int, const char16_t*> cases[] = {
        {1, u"Shot0001.TGA"}, {9, u"Shot0009.TGA"},   {10, u"Shot0010.TGA"},    {99, u"Shot0099.TGA"},
        {100, u"Shot0100.TGA"}, {999, u"Shot0999.TGA"}, {1000, u"Shot1000.TGA"}, {10000, u"Shot10000.TGA"},
    };
    for (const auto& [number, name] : cases)
    {
        EXPECT_EQ(ScreenshotName(number), name);
    }
}

TEST(Engine, TargaRejectsPixelsThatDoNotFillTheImage)
{
    kxMemoryOutputStream out;
    // Three pixels cannot fill 2 by 2. The empty image is refused too, although its pixel count
    // agrees with 0 * 0.
    EXPECT_FALSE(WriteTarga(out, {1u, 2u, 3u}, 2, 2));
    EXPECT_FALSE(WriteTarga(out, {}, 0, 0));
    // Both calls share the stream, so neither may have written even a header before refusing.
    EXPECT_TRUE(out.Bytes().empty());
}

} // namespace
