// The mission editor inside a test game, in this process as the executable wires it: "MISSIONEDITOR" in the
// console opens the session's "Scripts\AutoLoad.kxScript" in the editor (the game's frames now run from
// the editor's idle handler) and shows the node markers; typed again it only hides them; Run writes
// "Temp.kxScript" and the game loads and starts it; running the selection with nothing selected loads a
// script without roots, and nothing is triggered; closing the editor gives the run back to the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/frame.h>

#include "FrameScript.h"
#include "editor/EditorApp.h"
#include "editor/EditorResources.h"
#include "editor/graph/Document.h"
#include "editor/graph/GraphSelection.h"
#include "engine/net/NetNode.h"
#include "engine/runtime/GUIConsole.h"
#include "game/mission/core/Trigger.h"
#include "platform/core/CodePage.h"
#include "platform/mfc/wx/WinApp.h"
#include "support/SayWhy.h"

namespace
{

// A failure says what the X server shows, where the game waits and what its log said last.
const bool saysWhy = SayWhyAtEachTestsFirstFailure();

// Four minutes of game time, several times what the script takes.
constexpr int kFrameLimit = 4 * kFramesPerMinute;

struct Seen
{
    std::string documentTitle;
    bool markersShownByTheFirstCall = false;
    bool markersHiddenByTheSecond = false;
    bool framesFromTheEditor = false;
    bool missionLoaded = false;
    bool tempWritten = false;
    int triggersAfterRun = -1;
    bool emptySelectionLoaded = false;
    int triggersAfterEmptySelection = -1;
    bool backInTheGame = false;
    bool timedOut = false;
};

int Triggers()
{
    int count = 0;
    for (const auto& [id, entity] : GameState->entities->entities)
    {
        count += dynamic_cast<kxTrigger*>(entity) != nullptr ? 1 : 0;
    }
    return count;
}

// A command of the editor's main frame, given as the menu gives it, from the editor's own loop.
void Command(int id)
{
    wxTheApp->CallAfter(
        [id]
        {
            if (wxFrame* frame = AfxGetApp()->m_pMainWnd)
            {
                wxCommandEvent command(wxEVT_MENU, WxCommandId(id));
                frame->GetEventHandler()->ProcessEvent(command);
            }
        });
}

class Script final : public FrameScript
{
public:
    explicit Script(Seen& notes) : seen(notes) {}

private:
    void Heard(const std::u16string& text) override
    {
        if (text.find(u"Temp.kxScript loaded with 1 root nodes") != std::u16string::npos)
        {
            seen.missionLoaded = true;
        }
        if (text.find(u"Temp.kxScript loaded with 0 root nodes") != std::u16string::npos)
        {
            seen.emptySelectionLoaded = true;
        }
    }

    void Step() override
    {
        if (PastFrames(kFrameLimit))
        {
            seen.timedOut = true;
            gEngine->StopRunning();
            return;
        }
        if (GameState == nullptr || gEngine->current != GameState || !GameState->IsLoaded())
        {
            return;
        }
        const bool inEditor =
            MissionEditorStarted() && wxTheApp != nullptr && AfxGetApp()->m_pMainWnd != nullptr;
        switch (phase)
        {
        case 0:
            gEngine->console->queue.push_back(u"MISSIONEDITOR");
            ++phase;
            break;
        case 1:
            if (inEditor && AfxGetApp()->DocManager()->GetCurrentDocument() != nullptr)
            {
                seen.framesFromTheEditor = true;
                seen.documentTitle =
                    AfxGetApp()->DocManager()->GetCurrentDocument()->GetUserReadableName().utf8_string();
                seen.markersShownByTheFirstCall = ShowNodeMarkers;
                gEngine->console->queue.push_back(u"MISSIONEDITOR");
                ++phase;
            }
            break;
        case 2:
            seen.markersHiddenByTheSecond = inEditor && !ShowNodeMarkers;
            Command(ID_RUN_MISSION);
            ++phase;
            break;
        case 3:
            if (seen.missionLoaded && ++settled > 10)
            {
                seen.tempWritten = std::filesystem::exists("Temp.kxScript");
                seen.triggersAfterRun = Triggers();
                // Nothing has been selected in the view.
                Command(ID_RUN_SELECTION);
                settled = 0;
                ++phase;
            }
            break;
        case 4:
            if (seen.emptySelectionLoaded && ++settled > 10)
            {
                seen.triggersAfterEmptySelection = Triggers();
                wxTheApp->CallAfter([] { AfxGetApp()->m_pMainWnd->Close(true); });
                ++phase;
            }
            break;
        case 5:
            // A frame of the game's own loop, the editor gone.
            if (!inEditor)
            {
                seen.backInTheGame = true;
                gEngine->StopRunning();
            }
            break;
        default:
            break;
        }
    }

    Seen& seen;
    int phase = 0;
    int settled = 0;
};

TEST(EditorInGame, MissionEditorOpensTheSessionsScriptAndRunsItInTheGame)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_CONFIG_HOME", (game.dir.Path() + "/config").c_str(), 1);
    gEngine->rootFolder = platform::Utf16FromUtf8(game.dir.Path());
    EditorHooks.afxWinMain = &AfxWinMain;
    EditorHooks.missionEditorCommand = MissionEditorCommand();
    EditorHooks.nodeRegistry = &EditorNodeRegistry;
    EditorHooks.selectedNodes = &SelectedNodeHandles;

    Seen seen;
    {
        Script script(seen);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    }
    ShowNodeMarkers = false;

    ASSERT_FALSE(seen.timedOut) << "the run did not finish";
    EXPECT_TRUE(seen.framesFromTheEditor);
    EXPECT_EQ(seen.documentTitle, "Autoload.kxScript");
    EXPECT_TRUE(seen.markersShownByTheFirstCall);
    EXPECT_TRUE(seen.markersHiddenByTheSecond);
    EXPECT_TRUE(seen.missionLoaded);
    EXPECT_TRUE(seen.tempWritten);
    EXPECT_GT(seen.triggersAfterRun, 1);
    EXPECT_TRUE(seen.emptySelectionLoaded);
    EXPECT_EQ(seen.triggersAfterEmptySelection, 0);
    EXPECT_TRUE(seen.backInTheGame);
}

} // namespace
