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
#include <wx/utils.h>

#include "editor/LinkweaveApp.h"
#include "editor/LinkweaveView.h"
#include "editor/graph/Document.h"
#include "support/CurrentDirectory.h"
#include "support/TempDir.h"
#include "tools/script/ScriptSource.h"
#include "tools/script/ScriptWriter.h"

// Runs wxWidgets' events (the X server's too) until the condition holds; false after 20 seconds.
inline bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

inline void Pump(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
    {
        wxYield();
        wxMilliSleep(5);
    }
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
        line = std::move(commandLine);
        app.m_lpCmdLine = line.c_str();
        app.m_nCmdShow = showCommand;
        started = app.InitInstance();
        Pump();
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
        Pump();
        app.ExitInstance();
        Pump();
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
