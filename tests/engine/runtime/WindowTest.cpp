/*
 * Drives the engine's window handling by handing messages straight to the window procedure and
 * checking what changes in the engine, the window or the text receiver. The fixture sets the
 * engine up inside a temporary folder, and Send publishes a window just for the length of one
 * message. One test stands apart and follows the engine's log file through repeated setup and
 * destruction. The last uses a real headless window and a process signal.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "engine/input/InputSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/window/Window.h"
#include "platform/window/Window.h"
#include "support/CurrentDirectory.h"
#include "support/EngineDoubles.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace
{

// The engine's message handlers come with Setup, which writes its log file into the current folder.
class EngineWindow : public ::testing::Test
{
protected:
    // The members are built in order, so the folder is current before Setup opens its log there.
    // They go in reverse: the engine first, the folder last.
    EngineWindow() : inside(dir.Path()) { engine.Setup(0); }

    std::int64_t Send(kxWindow* window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam = 0)
    {
        // The procedure works on the published window, so it must be locked before the call and
        // unlocked after it.
        kxWindow::LockCurrent(window);
        const std::int64_t result = kxWindow::WindowProcedure(window->hwnd, message, wparam, lparam);
        kxWindow::UnlockCurrent();
        return result;
    }

    TempDir dir;
    CurrentDirectory inside;
    kxEngine engine;
};

// The log file Setup opens is the engine's: it leaves the log with the engine, and a second Setup replaces it.
TEST(EngineLog, TheLogFileGoesWithItsEngineAndASecondSetupReplacesIt)
{
    TempDir dir;
    CurrentDirectory inside(dir.Path());
    // Compared as a difference, because the global log may already have other sinks.
    const std::size_t sinks = gLog->Sinks().size();
    {
        kxEngine engine;
        engine.Setup(0);
        engine.Setup(0);
        EXPECT_EQ(gLog->Sinks().size(), sinks + 1);
    }
    EXPECT_EQ(gLog->Sinks().size(), sinks);
    LogMessage(gLog, "after the engine");
}

TEST_F(EngineWindow, TypedCharactersReachTheTextReceiverExceptConsoleAndControlKeys)
{
    FocusedWindow window;
    ScriptedInput input;
    kxTextReceiver receiver;
    input.PushTextReceiver(&receiver);
    engine.input = &input;
    // "a" is kept and the next six are dropped. Then "b" is added, backspace removes it, and the
    // accented letter follows, leaving two characters.
    for (char16_t c : {u'a', u'`', u'~', u'\t', u'\n', u'\r', u'\x1b', u'b', u'\b', u'\u00e9'})
    {
        EXPECT_EQ(Send(&window, platform::kWmChar, c), 0);
    }
    EXPECT_EQ(receiver.text, u"a\u00e9");
    EXPECT_EQ(receiver.cursor, 2);
    // The input is local to the test, so the engine must let go of it first.
    engine.input = nullptr;
}

TEST_F(EngineWindow, SizeMoveAndClose)
{
    FocusedWindow window;
    window.clientWidth = 640;
    window.clientHeight = 480;

    window.fullScreen = true;
    Send(&window, platform::kWmSize, 0, platform::PackLParam(640, 480));
    // In full screen the size message is ignored, so the width keeps its initial 0.
    EXPECT_EQ(window.width, 0);

    window.fullScreen = false;
    Send(&window, platform::kWmSize, 0, platform::PackLParam(640, 480));
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);

    Send(&window, platform::kWmMove, 0, platform::PackLParam(-5, 20));
    EXPECT_EQ(window.x, -5);
    EXPECT_EQ(window.y, 20);
    // The far edges are position plus size: -5 + 640 = 635 and 20 + 480 = 500.
    EXPECT_EQ(window.right, 635);
    EXPECT_EQ(window.bottom, 500);

    // Nothing published: the message goes nowhere.
    EXPECT_EQ(kxWindow::WindowProcedure(nullptr, platform::kWmClose, 0, 0), 0);
    EXPECT_TRUE(engine.Running());
    Send(&window, platform::kWmClose, 0);
    EXPECT_FALSE(engine.Running());
}

TEST_F(EngineWindow, HeadlessWindowIsForegroundAndStopSignalsCloseIt)
{
    gLog->SetLevel(3);
    LogCapture log(3);
    std::unique_ptr<kxWindow> window = kxWindow::Create(u"Velvet Run", 100, 100, 900, 700, false);
    ASSERT_NE(window->hwnd, nullptr);
    // The last two numbers passed to Create are edges, not sizes: 900 - 100 = 800 and 700 - 100 =
    // 600.
    EXPECT_EQ(window->width, 800);
    EXPECT_EQ(window->height, 600);
    EXPECT_TRUE(window->IsForeground());
    EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"kxWindow: Windowing system inited"}));

    window->Show();
    window->PumpMessages();
    EXPECT_TRUE(engine.Running());
    std::raise(SIGTERM);
    // The signal takes effect through the message pump, so the engine is checked only after
    // pumping.
    window->PumpMessages();
    EXPECT_FALSE(engine.Running());
    window.reset();
    // The log is global, so its level is set back for the tests that follow.
    gLog->SetLevel(0);
}

} // namespace
