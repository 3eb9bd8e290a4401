// The editor's application: what it opens at the start (a new mission, the command line's file, a game's
// "Scripts\AutoLoad.kxScript"), the maximised main frame, the profile's four recent files, the commands
// shown disabled, the About box, and the engine frames its idle handler runs only while the engine window
// is in front.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/docview.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "DialogScript.h"
#include "EditorFixture.h"
#include "editor/EditorResources.h"
#include "engine/core/Stream.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "platform/core/CodePage.h"
#include "support/AudioDoubles.h"
#include "support/EngineDoubles.h"

namespace
{

class EditorApp : public EditorFixture
{
protected:
    std::string Title() const
    {
        wxDocument* document = app.DocManager()->GetCurrentDocument();
        return document != nullptr ? document->GetUserReadableName().utf8_string() : std::string("none");
    }
};

std::size_t NodesIn(const std::string& file)
{
    CLinkweaveDoc doc;
    kxFileStream stream(platform::Utf16FromUtf8(file));
    doc.Read(stream);
    return doc.nodes.size();
}

TEST_F(EditorApp, OpensTheCommandLinesFileElseANewMission)
{
    WriteSampleScript("Race", dir.File("Scripts/Race.kxScript"));
    WriteSampleScript("Chase", dir.File("My Missions/Chase copy.kxScript"));
    // The pedestrian types are the folders; a description file beside them is none.
    std::filesystem::create_directories(dir.File("Pedestrians/PedMan"));
    std::ofstream(dir.File("Pedestrians/PedMan.KXC")) << "description";
    struct Case
    {
        std::u16string commandLine;
        std::string title;
        std::size_t nodes;
    };
    const Case cases[] = {
        {u"", "Mission1", 1},
        {u"-ME", "Mission1", 1},
        {u"-ME Scripts\\race.kxscript", "Race.kxScript", NodesIn("Scripts/Race.kxScript")},
        {u"-TEST -ME \"My Missions/Chase copy.kxScript\" -W3", "Chase copy.kxScript",
         NodesIn("My Missions/Chase copy.kxScript")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(Start(c.commandLine));
        EXPECT_EQ(Title(), c.title);
        ASSERT_NE(Doc(), nullptr);
        EXPECT_EQ(Doc()->nodes.size(), c.nodes);
        EXPECT_NE(Doc()->Root(), nullptr);
        EXPECT_EQ(PedestrianNames, std::vector<std::u16string>{u"PedMan"});
        Stop();
    }
}

TEST_F(EditorApp, FromAGameItOpensTheAutoLoadScriptAndIgnoresTheCommandLine)
{
    const std::u16string rootFolder = gEngine->rootFolder;
    gEngine->rootFolder = platform::Utf16FromUtf8(dir.Path());
    {
        kxGameState game;
        WriteSampleScript("Race", dir.File("Other.kxScript"));
        ASSERT_TRUE(Start(u"-TEST Other.kxScript"));
        EXPECT_EQ(Title(), "none") << "no AutoLoad script: no document";
        Stop();

        WriteSampleScript("Chase", dir.File("scripts/Autoload.kxScript"));
        ASSERT_TRUE(Start(u"-TEST Other.kxScript"));
        EXPECT_EQ(Title(), "Autoload.kxScript");
        EXPECT_EQ(Doc()->nodes.size(), NodesIn("scripts/Autoload.kxScript"));
        Stop();
    }
    gEngine->rootFolder = rootFolder;
}

TEST_F(EditorApp, TheMainFrameIsShownMaximisedWhateverTheStartAsks)
{
    for (const int show : {0, 1, 2, 3})
    {
        ASSERT_TRUE(Start(u"", show));
        auto* frame = dynamic_cast<CMDIFrameWnd*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->shownWith, SW_MAXIMIZE) << show;
        EXPECT_TRUE(frame->IsShown());
        EXPECT_EQ(frame->GetTitle(), "Linkweave - Mission1");
        Stop();
    }
}

// On the X server the main frame bears its whole title from the start, before the toolkit's first idle time
// (which keeps the titles afterwards): a script finds it by that title.
TEST_F(EditorApp, TheMainFrameIsShownUnderItsWholeTitle)
{
    ASSERT_TRUE(StartUnsettled(u"-ME"));
    RoundTrip(wxGetX11Display());
    EXPECT_TRUE(ShownOnScreen("Linkweave - Mission1"));
}

TEST_F(EditorApp, TheProfileKeepsTheFourNewestFilesShownWhereTheRecentFileItemWas)
{
    for (int i = 1; i <= 5; ++i)
    {
        const std::string file = "f" + std::to_string(i) + ".kxScript";
        WriteSampleScript("Pause", dir.File(file));
        ASSERT_TRUE(Start(u"-ME " + platform::Utf16FromUtf8(file)));
        Stop();
    }
    wxFileConfig profile("Linkweave", "Granite Run",
                         wxString::FromUTF8(dir.Path() + "/config/Granite Run/Linkweave.conf"), wxString(),
                         wxCONFIG_USE_LOCAL_FILE);
    profile.SetPath("/Recent File List");
    std::vector<std::string> files;
    for (int i = 1; i <= 5; ++i)
    {
        files.push_back(wxFileName(profile.Read(wxString::Format("file%d", i))).GetFullName().utf8_string());
    }
    EXPECT_EQ(files,
              (std::vector<std::string>{"f5.kxScript", "f4.kxScript", "f3.kxScript", "f2.kxScript", ""}));

    // In the menu before "Exit", where the greyed "Recent File" item stands while the list is empty (the
    // main frame shows the new mission's menu).
    ASSERT_TRUE(Start());
    wxMenu* file = app.m_pMainWnd->GetMenuBar()->GetMenu(0);
    std::vector<std::string> labels;
    for (const wxMenuItem* item : file->GetMenuItems())
    {
        labels.push_back(
            item->IsSeparator() ? "-" : wxFileName(item->GetItemLabelText()).GetFullName().utf8_string());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"New", "Open...", "Save", "Save As...", "-", "Print...",
                                                "Print Preview", "Print Setup...", "-", "f5.kxScript", "f4.kxScript",
                                                "f3.kxScript", "f2.kxScript", "-", "Exit"}));
}

// A profile folder that cannot be made (a file stands in its place, or another start made it a moment before)
// costs the recent-file list and nothing else: no error box at the start, in front of the frame and with the
// keyboard, nor at the end.
TEST_F(EditorApp, AProfileThatCannotBeMadePutsUpNoBox)
{
    struct Errors final : wxLog
    {
        void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override
        {
            if (level <= wxLOG_Warning)
            {
                said += text.utf8_string() + "\n";
            }
        }
        std::string said;
    };
    std::filesystem::create_directories(dir.File("config"));
    std::ofstream(dir.File("config/Granite Run")) << "not a folder";
    auto* errors = new Errors();
    wxLog* const before = wxLog::SetActiveTarget(errors);
    ASSERT_TRUE(Start(u"-ME"));
    EXPECT_EQ(app.m_pMainWnd->GetTitle(), "Linkweave - Mission1");
    Stop();
    wxLog::SetActiveTarget(before);
    EXPECT_EQ(errors->said, "");
    delete errors;
}

TEST_F(EditorApp, CommandsNothingCarriesOutAreGreyed)
{
    ASSERT_TRUE(Start());
    wxMenuBar* bar = static_cast<wxFrame*>(View()->GetFrame())->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    bar->UpdateMenus();
    struct Case
    {
        int command;
        bool enabled;
    };
    const Case cases[] = {
        {ID_FILE_NEW, true},     {ID_FILE_SAVE, true},         {ID_FILE_PRINT, true},
        {ID_CAR_SETTINGS, true}, {ID_FILE_PRINT_SETUP, false}, {ID_EDIT_UNDO, false},
        {ID_EDIT_CUT, false},    {ID_EDIT_PASTE, false},       {ID_WINDOW_CASCADE, true},
        {ID_WINDOW_NEW, true},   {ID_FILE_MRU_FILE1, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(bar->IsEnabled(WxCommandId(c.command)), c.enabled) << c.command;
    }
}

TEST_F(EditorApp, TheAboutBoxNamesTheProduct)
{
    ASSERT_TRUE(Start());
    DialogScript user;
    std::string text;
    const std::function<void(const wxWindow&)> collect = [&](const wxWindow& window)
    {
        for (const wxWindow* child : window.GetChildren())
        {
            text += child->GetLabel().utf8_string() + "|";
            collect(*child);
        }
    };
    user.Then(
        [&](wxDialog& dialog)
        {
            collect(dialog);
            Click(dialog, IDOK);
        });
    wxCommandEvent about(wxEVT_MENU, WxCommandId(ID_APP_ABOUT));
    app.m_pMainWnd->GetEventHandler()->ProcessEvent(about);
    EXPECT_EQ(user.captions, std::vector<std::string>{"About Granite Run Editor"});
    EXPECT_NE(text.find("Linkweave"), std::string::npos) << text;
}

class WindowBehind final : public kxWindow
{
public:
    void Show() override {}
    void PumpMessages() override { ++pumped; }
    bool IsForeground() const override { return inFront; }
    bool inFront = false;
    int pumped = 0;
};

class AudibleLog final : public QuietAudio
{
public:
    void SetAudible(float audible) override { audibles.push_back(audible); }
    std::vector<float> audibles;
};

// The engine as a game runs it, on the test's clock, with a window the test puts in front or behind.
TEST(EditorIdle, BehindTheEngineWindowNoFrameRunsAndTheTimeSpentThereIsNotSeen)
{
    StepClock clock;
    platform::SetClockSource(&clock);
    std::vector<std::string> calls;
    RecordingState state(calls, "S");
    std::vector<float> frameTimes;
    state.onUpdate = [&] { frameTimes.push_back(gEngine->frameTime); };
    auto window = std::make_unique<WindowBehind>();
    WindowBehind* engineWindow = window.get();
    auto audio = std::make_unique<AudibleLog>();
    AudibleLog* sound = audio.get();
    const std::uint32_t flags = gEngine->engineFlags;
    gEngine->window = std::move(window);
    gEngine->audio = std::move(audio);
    gEngine->engineFlags = kEngineRunning | kEngineManageStack;
    gEngine->SetMLP(&state, false);
    gEngine->smoothFrames = 1;
    gEngine->timer = kxTimer();
    gEngine->timer.Reset();

    CLinkweaveApp& app = TheLinkweaveApp();
    clock.Advance(0.02);
    app.OnIdle(0);
    clock.Advance(5.0);
    app.OnIdle(1);
    EXPECT_TRUE(frameTimes.empty());
    EXPECT_EQ(sound->audibles, (std::vector<float>{0.0f, 0.0f}));

    engineWindow->inFront = true;
    clock.Advance(0.02);
    app.OnIdle(0);
    clock.Advance(0.03);
    app.OnIdle(1);
    ASSERT_EQ(frameTimes.size(), 2u);
    EXPECT_NEAR(frameTimes[0], 0.02f, 1e-4f) << "the five seconds behind the editor are not seen";
    EXPECT_EQ(sound->audibles, (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_EQ(engineWindow->pumped, 4);

    gEngine->current = nullptr;
    gEngine->engineFlags = flags;
    gEngine->audio.reset();
    gEngine->window.reset();
    platform::SetClockSource(nullptr);
    gEngine->timer = kxTimer();
}

} // namespace
