// The console's logic without a video device: typed lines and the command queue, history recall, the
// slide and the cursor blink, trimming of lines and history, the log sink, and handing the keyboard over.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/GUIConsole.h"
#include "support/LogCapture.h"

namespace
{

constexpr int kUp = 200;
constexpr int kDown = 208;
constexpr int kEnter = 28;
constexpr int kPadEnter = 156;

// Keys the test presses; repeats are answered like presses.
class KeyInput final : public kxInputSystem
{
public:
    void Init(kxWindow*, bool, kxLanguage*) override {}
    void Update(float) override {}
    bool WasPressed(int code) override { return pressed.count(code) != 0; }
    // Also checks the timing the console asks for: a held key repeats after a quarter of a second
    // and then every twentieth.
    bool WasPressedOrRepeated(int code, float delay, float interval) override
    {
        EXPECT_EQ(delay, 0.25f);
        EXPECT_EQ(interval, 0.05f);
        return pressed.count(code) != 0;
    }
    std::set<int> pressed;
};

// The console finds its keyboard through the global engine, so the input is hooked in before each
// test. It is unhooked afterwards because it dies with the fixture while the engine does not.
class GUIConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override { gEngine->input = &input; }
    void TearDown() override { gEngine->input = nullptr; }

    // One input step with these keys down.
    void Press(std::set<int> keys)
    {
        input.pressed = std::move(keys);
        console.HandleConsoleInput(0.016f);
        // The keys count for a single step; left in place they would act again at the next one.
        input.pressed.clear();
    }
    // Characters travel through the input system to its registered receivers, so the console has
    // to be activated before typing has any effect.
    void Type(const std::u16string& text)
    {
        for (char16_t c : text)
        {
            input.OnChar(c);
        }
    }

    KeyInput input;
    kxGUIConsole console;
};

TEST_F(GUIConsoleTest, EnterEchoesKeepsAndQueuesTheLine)
{
    // Both base classes have a member called name, hence the qualified access.
    EXPECT_EQ(console.MLP::name, u"kxGUIConsole");
    EXPECT_EQ(console.kxConsoleSink::name, u"kxEngine default graphical console");
    console.Activate();
    ASSERT_EQ(input.receivers.size(), 1u);
    Type(u"  fps 1 ");
    EXPECT_EQ(console.inputLine.text, u"  fps 1 ");
    EXPECT_EQ(console.inputLine.cursor, 8);

    LogCapture log(0);
    Press({kEnter});
    ASSERT_EQ(log.Lines().size(), 1u);
    // The echo and the history keep the line as typed, spaces and case included, while the queue
    // gets it trimmed and in capitals, ready to be matched with command words.
    EXPECT_EQ(log.Lines()[0], u"  fps 1 ");
    EXPECT_EQ(console.history, std::vector<std::u16string>{u"  fps 1 "});
    EXPECT_EQ(console.queue, std::vector<std::u16string>{u"FPS 1"});
    EXPECT_EQ(console.inputLine.text, u"");
    EXPECT_EQ(console.inputLine.cursor, 0);
    EXPECT_EQ(console.historyIndex, -1);

    // The keypad's Enter does the same; an empty line is queued empty.
    Press({kPadEnter});
    EXPECT_EQ(console.queue, (std::vector<std::u16string>{u"FPS 1", u""}));

    console.Deactivate();
    EXPECT_TRUE(input.receivers.empty());
    EXPECT_FALSE(console.open);
}

TEST_F(GUIConsoleTest, ATypedCaretIsEchoedAsTextInTheLogFile)
{
    auto file = std::make_unique<kxMemoryOutputStream>();
    // The stream now belongs to the log sink. This pointer is good only until the sink is deleted,
    // so the bytes are copied out before that.
    const kxMemoryOutputStream* bytes = file.get();
    auto* rtf = new kxRTFConsole(std::move(file));
    gLog->AddSink(rtf);
    console.Activate();
    Type(u"a^b");
    Press({kEnter});
    gLog->RemoveSink(rtf);
    const std::string written(bytes->Bytes().begin(), bytes->Bytes().end());
    delete rtf;
    // Carets also start colour codes such as ^1 in log lines. A typed one has to reach the file as
    // plain text, in one piece with the letters around it.
    EXPECT_NE(written.find("\\cf0 a^b\\par"), std::string::npos) << written;
    EXPECT_EQ(console.history, std::vector<std::u16string>{u"a^b"});
    EXPECT_EQ(console.queue, std::vector<std::u16string>{u"A^B"});
    console.Deactivate();
}

TEST_F(GUIConsoleTest, HistoryWalksUpToTheOldestAndDownToTheNewest)
{
    // Up with no history changes nothing.
    Press({kUp});
    EXPECT_EQ(console.historyIndex, -1);
    EXPECT_EQ(console.inputLine.text, u"");

    console.history = {u"third", u"second", u"first"}; // newest first
    // The fourth press finds nothing older and stays on the oldest entry.
    const char16_t* up[] = {u"third", u"second", u"first", u"first"};
    for (const char16_t* expected : up)
    {
        Press({kUp});
        EXPECT_EQ(console.inputLine.text, expected);
        EXPECT_EQ(console.inputLine.cursor, static_cast<int>(std::u16string(expected).size()));
    }
    // Walking starts at "first", the oldest: two presses reach the newest entry, and the third
    // stays there instead of emptying the line.
    const char16_t* down[] = {u"second", u"third", u"third"};
    for (const char16_t* expected : down)
    {
        Press({kDown});
        EXPECT_EQ(console.inputLine.text, expected);
    }

    // Only the newest maxHistory entries are reachable.
    console.history.assign(9, u"old");
    // Index 7 is the eighth and last reachable entry. It alone has a different text, so twelve
    // presses must stop exactly there and not at the ninth.
    console.history[7] = u"eighth";
    console.historyIndex = -1;
    for (int i = 0; i < 12; ++i)
    {
        Press({kUp});
    }
    EXPECT_EQ(console.historyIndex, 7);
    EXPECT_EQ(console.inputLine.text, u"eighth");
}

TEST_F(GUIConsoleTest, UpdateSlidesBlinksAndCutsTheLists)
{
    // The slide moves by one per second within 0 and 1: 0.4, then 1.2 cut to 1, and back down once
    // the console is closed. The blink is the sine of ten times the summed time, 4 and then 12.
    console.open = true;
    console.UpdateConsole(0.4f);
    EXPECT_FLOAT_EQ(console.slide, 0.4f);
    EXPECT_FLOAT_EQ(console.blink, std::sin(4.0f));
    console.UpdateConsole(0.8f);
    EXPECT_EQ(console.slide, 1.0f);
    EXPECT_FLOAT_EQ(console.blink, std::sin(12.0f));
    console.open = false;
    console.UpdateConsole(0.5f);
    EXPECT_FLOAT_EQ(console.slide, 0.5f);
    console.UpdateConsole(2.0f);
    EXPECT_EQ(console.slide, 0.0f);

    // Lines are cut in batches: 159 stay untouched, and the 160th brings the list down to 128.
    // What remains is "newest" and the 127 lines from 158 down to 32.
    for (int i = 0; i < 159; ++i)
    {
        console.Write(FormatWide("line %d", i));
    }
    console.UpdateConsole(0.0f);
    EXPECT_EQ(console.Lines().size(), 159u);
    console.Write(u"newest");
    ASSERT_EQ(console.Lines().size(), 160u);
    console.UpdateConsole(0.0f);
    ASSERT_EQ(console.Lines().size(), 128u);
    EXPECT_EQ(console.Lines().front(), u"newest");
    EXPECT_EQ(console.Lines().back(), u"line 32");

    // The history has the same slack: nine entries stay, ten are cut to eight.
    console.history.assign(9, u"h");
    console.UpdateConsole(0.0f);
    EXPECT_EQ(console.history.size(), 9u);
    console.history.push_back(u"h");
    console.UpdateConsole(0.0f);
    EXPECT_EQ(console.history.size(), 8u);
}

TEST_F(GUIConsoleTest, LogLinesArriveNewestFirst)
{
    kxLogManager manager;
    auto* sink = new kxGUIConsole();
    manager.AddSink(sink);
    LogMessage(&manager, "first ^1%d", 1);
    LogMessage(&manager, "second");
    // The colour code is stored unparsed, so ^1 followed by the formatted 1 reads ^11.
    EXPECT_EQ(sink->Lines(), (std::vector<std::u16string>{u"second", u"first ^11"}));
    LogTrace(&manager, "not at level 0");
    EXPECT_EQ(sink->Lines().size(), 2u);
}

TEST_F(GUIConsoleTest, WithoutVideoNothingIsDrawnOrLoaded)
{
    console.Activate();
    EXPECT_TRUE(console.open);
    EXPECT_EQ(console.background, nullptr);
    // A full second slides the console all the way down, so Render is called on an open console
    // and not on one hidden above the screen.
    console.UpdateConsole(1.0f);
    console.Render();
}

} // namespace
