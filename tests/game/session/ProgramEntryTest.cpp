/*
 * Tests how the program starts and ends. The start-up tests cover the command line parser, the
 * window rectangle, the two ways WinMain returns before the engine is set up, and the intro
 * movies. WinMain takes its outcome from global hook tables, so those tests set the hooks first
 * and read the results back from globals. The last test plants a counting sound device in gEngine,
 * then closes it while a world still exists, to see that the channels went back in time.
 */
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/maths/Maths.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/effects/marks/Shell.h"
#include "game/session/ProgramEntry.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/cartypes/CarType.h"
#include "platform/core/CodePage.h"
#include "support/AudioDoubles.h"
#include "support/CurrentDirectory.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/movie/MovieWriter.h"

namespace
{

// One row of the switch table. Rows are filled by position, so a new field needs a matching value
// in the same place in each row.
struct ParseCase
{
    const char16_t* line;
    bool fullScreen;
    bool movies;
    int level;
    bool editor;
    bool testSession;
    // -TEST flips testSession but only ever sets testMode, so "-TEST -TEST" leaves the first off
    // and the second on.
    bool testMode;
    std::vector<std::u16string> unknown;
};

TEST(ProgramEntry, CommandLineSwitches)
{
    // Switches ignore case. -F and -M start as true and flip at each use, so "-F -F" ends where it
    // began. For -W the last digit wins: "-W2 -W0" gives 0. Words that match no switch are kept in
    // order and in their own spelling.
    const ParseCase cases[] = {
        {u"", true, true, 0, false, false, false, {}},
        {u"-f", false, true, 0, false, false, false, {}},
        {u"-F -F", true, true, 0, false, false, false, {}},
        {u"-M", true, false, 0, false, false, false, {}},
        {u"-W2 -W0", true, true, 0, false, false, false, {}},
        {u"-w3", true, true, 3, false, false, false, {}},
        {u"-W4 -W -w33 -X", true, true, 0, false, false, false, {u"-W4", u"-W", u"-w33", u"-X"}},
        {u"-TEST -ME", true, true, 0, true, true, true, {}},
        {u"-TEST -TEST", true, true, 0, false, false, true, {}},
        // Two blanks give an empty word, which matches nothing and is no switch; words must stand alone.
        {u"-M  -F", false, false, 0, false, false, false, {}},
        {u"-M-F", true, true, 0, false, false, false, {u"-M-F"}},
        {u"-TEST -M -W3", true, false, 3, false, true, true, {}},
    };
    for (const ParseCase& c : cases)
    {
        const kxStartupSwitches s = ParseCommandLine(c.line);
        const std::u16string line = c.line;
        // Narrowing character by character is enough here, since the lines hold only ASCII.
        SCOPED_TRACE(std::string(line.begin(), line.end()));
        EXPECT_EQ(s.fullScreen, c.fullScreen);
        EXPECT_EQ(s.movies, c.movies);
        EXPECT_EQ(s.messageLevel, c.level);
        EXPECT_EQ(s.editor, c.editor);
        EXPECT_EQ(s.testSession, c.testSession);
        EXPECT_EQ(s.testMode, c.testMode);
        EXPECT_EQ(s.unknown, c.unknown);
    }
}

TEST(ProgramEntry, WindowIsCentredOnTheDesktopUnlessFullScreen)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    StartupWindowRect(false, 1024, 768, left, top, right, bottom);
    // The window is 800 by 600: (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84, then 112 + 800 =
    // 912 and 84 + 600 = 684.
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({112, 84, 912, 684}));
    StartupWindowRect(true, 1024, 768, left, top, right, bottom);
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({0, 0, 800, 600}));
    // A desktop narrower than the window: halving rounds toward zero.
    StartupWindowRect(false, 799, 600, left, top, right, bottom);
    // (799 - 800) / 2 is -1 / 2, which gives 0; rounding down would give -1.
    EXPECT_EQ(left, 0);
}

// The editor hook is a plain function, so it reports to the test through these globals.
int editorRuns = 0;
std::uint8_t testModeInEditor = 0;

int RecordingEditor(void*, void*, const char16_t*, int)
{
    ++editorRuns;
    // Copied during the call, which shows that the switches had taken effect before the editor got
    // control.
    testModeInEditor = TestMode;
    return 7;
}

TEST(ProgramEntry, EditorSwitchHandsOverTheWholeRun)
{
    EditorHooks.afxWinMain = &RecordingEditor;
    // The editor's 7 must come back as the exit code; it differs from the 1 that WinMain returns
    // when the hook is null.
    EXPECT_EQ(WinMain(nullptr, nullptr, u"-TEST -ME", 1), 7);
    EXPECT_EQ(editorRuns, 1);
    EXPECT_EQ(testModeInEditor, 1);
    EXPECT_EQ(std::u16string(StartupArguments.commandLine), u"-TEST -ME");
    EXPECT_EQ(VersionText, u"Build 457 (Aug 31 2006)");
    // Nothing of the engine was set up.
    EXPECT_EQ(gEngine->window.get(), nullptr);
    EXPECT_FALSE(gEngine->Running());

    EditorHooks.afxWinMain = nullptr;
    EXPECT_EQ(WinMain(nullptr, nullptr, u"-me", 1), 1);
}

TEST(ProgramEntry, AGameRunNeedsTheFrontEnd)
{
    FrontEndHooks = kxFrontEndHooks{};
    EXPECT_EQ(WinMain(nullptr, nullptr, u"-M", 1), 1);
    // Nothing of the engine was set up.
    EXPECT_EQ(gEngine->window.get(), nullptr);
    EXPECT_FALSE(gEngine->Running());
}

TEST(ProgramEntry, IntroMoviesPlayInOrderSkipWhatCannotPlayAndStopAtTheFirstMissingNumber)
{
    MovieWriterSettings settings;
    settings.width = 32;
    settings.height = 24;
    settings.frameCount = 2;
    settings.toneHz = 0.0;
    std::string error;
    const std::vector<std::uint8_t> bytes =
        WriteMovie(settings, [](int, std::vector<std::uint32_t>& pixels) { std::fill(pixels.begin(), pixels.end(), 0u); },
                   error);
    // Stops here if the writer failed, since an empty movie would make the player's log
    // misleading.
    ASSERT_FALSE(bytes.empty()) << error;
    const std::string movie(bytes.begin(), bytes.end());
    TempDir dir;
    dir.Write("Intro1.AVI", movie);
    dir.Write("Intro2.AVI", "not a movie");
    dir.Write("Intro3.AVI", movie);
    dir.Write("Intro5.AVI", movie);
    // PlayIntroMovies takes no path, so the movies have to be reachable by bare name from the
    // working directory.
    CurrentDirectory inside(dir.Path());
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>());
    LogCapture log(2);
    PlayIntroMovies();
    kxFileSystem::RemoveAllSources();
    std::vector<std::u16string> told;
    for (const std::u16string& line : log.Lines())
    {
        if (StartsWith(line, u"kxIntroMoviePlayer"))
        {
            told.push_back(line);
        }
    }
    // Intro4 is missing, so Intro5 is never tried.
    const std::u16string expected[] = {u"kxIntroMoviePlayer: Playing Intro1.AVI",
                                       u"kxIntroMoviePlayer: Intro1.AVI ended after 2 pictures",
                                       u"kxIntroMoviePlayer: Intro2.AVI is skipped: not a movie",
                                       u"kxIntroMoviePlayer: Playing Intro3.AVI",
                                       u"kxIntroMoviePlayer: Intro3.AVI ended after 2 pictures"};
    // Must be an ASSERT: the loop below indexes expected by told's size and would run past its end
    // if more lines were logged.
    ASSERT_EQ(told.size(), std::size(expected));
    for (std::size_t i = 0; i < told.size(); ++i)
    {
        EXPECT_TRUE(StartsWith(told[i], expected[i])) << platform::Utf8FromUtf16(told[i]);
    }
}

// A sound device whose channels end with it, as the sound card's do. The channels themselves stay with the
// test, so that a call on one after the device closed is counted rather than undefined.
struct ChannelLedger
{
    // Owns the channels; the device hands out raw pointers. Growing the vector moves the
    // unique_ptrs, not the channels, so those pointers stay valid.
    std::vector<std::unique_ptr<kxAudioChannel>> made;
    std::size_t returned = 0;
    int usedAfterClose = 0;
    bool closed = false;
};

class LedgerChannel final : public QuietChannel
{
public:
    explicit LedgerChannel(ChannelLedger& owner) : ledger(owner) {}
    void Play(bool) override { Touch(); }
    void Stop() override { Touch(); }
    void SetVolume(float) override { Touch(); }
    void SetPosition(const Vec3&) override { Touch(); }

private:
    void Touch() { ledger.usedAfterClose += ledger.closed ? 1 : 0; }
    ChannelLedger& ledger;
};

class ClosingAudio final : public QuietAudio
{
public:
    explicit ClosingAudio(ChannelLedger& owner) : ledger(owner) {}
    ~ClosingAudio() override { ledger.closed = true; }
    using QuietAudio::CreateChannel;
    kxAudioChannel* CreateChannel(kxSoundRequest&) override
    {
        ledger.made.push_back(std::make_unique<LedgerChannel>(ledger));
        return ledger.made.back().get();
    }
    // Counts without deleting, so the channel can still record a late call.
    void DestroyChannel(kxAudioChannel*) override { ++ledger.returned; }

private:
    ChannelLedger& ledger;
};

class ProgramEndTest : public GameFixture
{
protected:
    // The device's destructor writes to the ledger, so the device has to go while the fixture's
    // members still exist, even when an ASSERT ended the test early.
    void TearDown() override
    {
        gEngine->audio.reset();
        GameFixture::TearDown();
    }

    ChannelLedger ledger;
    // A member rather than a local, because the car is given its address and the type must still
    // exist while TearDown runs.
    kxCarType coupe;
};

// A run stopped in the middle of a game: the world's car and its horn, and the spent shells' clinks, still hold
// channels of the sound device. The next game in the same process makes its own.
TEST_F(ProgramEndTest, TheWorldGivesItsSoundsBackBeforeTheSoundDeviceCloses)
{
    // Comes before the car and the shells, so that their channels are made by this device.
    gEngine->audio = std::make_unique<ClosingAudio>(ledger);
    coupe.name = u"Coupe";
    auto* car = new kxCar(&coupe, 0);
    game->entities->Add(car);
    auto* horn = dynamic_cast<kxCarHorn*>(car->special);
    ASSERT_NE(horn, nullptr);
    ASSERT_NE(horn->sound, nullptr);
    SafeDelete(ShellModel);
    kxShell::LoadResources();
    ASSERT_NE(ShellChannels[0], nullptr);

    // The order is the point of the test: channels are given back, the device closes, and only
    // then is the world torn down. A channel still held by the car or horn at ResetWorld would
    // show up in usedAfterClose.
    ReleaseDeviceResources();
    // As the engine's shutdown closes it.
    gEngine->audio.reset();
    ASSERT_TRUE(ledger.closed);
    game->ResetWorld();
    EXPECT_EQ(ledger.usedAfterClose, 0);
    EXPECT_EQ(ledger.returned, ledger.made.size());
    EXPECT_EQ(ShellChannels[0], nullptr);
    SafeDelete(ShellModel);
}

} // namespace
