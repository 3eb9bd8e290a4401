#pragma once
// The editor's application started as "-ME" starts it, in a temporary folder that is the current one and
// holds the profile: Start runs InitInstance with a command line; the test's end lets the documents, the
// palette and the main frame go as ExitInstance and wxWidgets' idle time do.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/utils.h>

#include "XServer.h"

#include "editor/LinkweaveApp.h"
#include "editor/LinkweaveView.h"
#include "editor/graph/Document.h"
#include "support/CurrentDirectory.h"
#include "support/TempDir.h"
#include "tools/script/ScriptSource.h"
#include "tools/script/ScriptWriter.h"

// Counts the events the toolkit hands the program, but for the idle-time ones, which come whether or not
// anything happens: what a wait is for comes with events.
class EventsHandled final : public wxEventFilter
{
public:
    static EventsHandled& Shared()
    {
        // Never removed: it watches every test of the run.
        static auto* events = new EventsHandled();
        return *events;
    }
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        count += type != wxEVT_IDLE && type != wxEVT_UPDATE_UI ? 1 : 0;
        return Event_Skip;
    }
    long count = 0;

private:
    EventsHandled() { wxEvtHandler::AddFilter(this); }
};

// How many looks in a row, a frame's time apart, find the program, the X server and a window manager (when
// one runs) with nothing to do before a wait gives up: by then nothing is on its way that could still bring
// what the wait is for (a frame of the toolkit's clock, a server's late answer to another connection and the
// window manager's work all come sooner). A broken behaviour thus fails in about a second.
inline constexpr int kRestfulLooks = 25;
inline constexpr int kLookMilliseconds = 20;

// Runs wxWidgets' events (the X server's too) until the condition holds; false once the program has come to
// rest without it (see kRestfulLooks), or after kPatience when it never rests.
inline bool PumpUntil(const std::function<bool()>& done)
{
    EventsHandled& events = EventsHandled::Shared();
    const bool managed = WindowManagerRuns();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int restful = 0;
    while (!done())
    {
        if (restful >= kRestfulLooks || std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        const long before = events.count;
        wxYield();
        const bool busy = wxTheApp->ProcessIdle() || wxTheApp->HasPendingEvents() ||
                          RoundTrip(wxGetX11Display()) || (managed && !WindowManagerCaughtUp()) ||
                          events.count != before;
        restful = busy ? 0 : restful + 1;
        wxMilliSleep(kLookMilliseconds);
    }
    return true;
}

// Runs the toolkit until it has nothing left to do: the X server has answered everything the editor asked of
// it and the events it sent meanwhile are handled, and so are the queued calls and the idle handlers (which
// name the frame and its tabs). Paints the toolkit makes on its frame clock are not in this: see Drawn.
inline void Settle()
{
    for (int round = 0; round < 1000; ++round)
    {
        wxYield();
        const bool moreIdle = wxTheApp->ProcessIdle();
        if (!RoundTrip(wxGetX11Display()) && !moreIdle && !wxTheApp->HasPendingEvents())
        {
            return;
        }
    }
    ADD_FAILURE() << "the editor never ran out of work";
}

// A sample mission of the data sources written as a script file.
inline void WriteSampleScript(const std::string& name, const std::filesystem::path& file)
{
    std::ifstream in(std::filesystem::path(VR_DATA_DIR) / "scripts" / (name + ".txt"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kxScript script;
    std::string error;
    ASSERT_TRUE(ParseScriptSource(text, script, error)) << error;
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(WriteScriptFile(file.string(), script));
}

class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture() : inFolder(dir.Path()) { setenv("XDG_CONFIG_HOME", (dir.Path() + "/config").c_str(), 1); }
    ~EditorFixture() override { Stop(); }

    bool Start(std::u16string commandLine = u"", int showCommand = 1)
    {
        StartUnsettled(std::move(commandLine), showCommand);
        Settle();
        return started;
    }
    // InitInstance alone: the windows as the start leaves them, before the toolkit has had any idle time.
    bool StartUnsettled(std::u16string commandLine = u"", int showCommand = 1)
    {
        line = std::move(commandLine);
        app.m_lpCmdLine = line.c_str();
        app.m_nCmdShow = showCommand;
        started = app.InitInstance();
        return started;
    }

    void Stop()
    {
        if (!started)
        {
            return;
        }
        started = false;
        // As the user ends a run: the main frame closes its documents and goes, then the application ends.
        // What a test changed is left unsaved, without the question.
        for (wxDocument* document : app.DocManager()->GetDocumentsVector())
        {
            document->Modify(false);
        }
        if (wxFrame* frame = app.m_pMainWnd)
        {
            frame->Close(true);
        }
        Settle();
        app.ExitInstance();
        // The windows are gone from the screen, and a window manager has seen them go, before the next test
        // shows its own.
        Settle();
        EXPECT_TRUE(wxTopLevelWindows.IsEmpty()) << "a window outlived the run";
        if (WindowManagerRuns())
        {
            EXPECT_TRUE(WindowManagerCaughtUp());
            Settle();
        }
    }

    CLinkweaveView* View() const { return dynamic_cast<CLinkweaveView*>(app.DocManager()->GetCurrentView()); }
    CLinkweaveDoc* Doc() const { return View() != nullptr ? View()->GetDocument() : nullptr; }

    TempDir dir;
    CurrentDirectory inFolder;
    CLinkweaveApp& app = TheLinkweaveApp();

private:
    std::u16string line;
    bool started = false;
};
