// The front end is built on top of the game session, the taxi mode on top of the mission runtime and the
// editor on top of the game, so their hooks are installed here before the game's entry runs.
#include "app/ProgramMain.h"

#include <string>

#include "editor/EditorApp.h"
#include "editor/graph/Document.h"
#include "editor/graph/GraphSelection.h"
#include "game/frontend/FrontEnd.h"
#include "game/session/ProgramEntry.h"
#include "game/taxi/TaxiNodes.h"
#include "platform/core/CodePage.h"

int VelvetRunMain(int argc, char** argv)
{
    EditorHooks.afxWinMain = &AfxWinMain;
    EditorHooks.missionEditorCommand = MissionEditorCommand();
    EditorHooks.nodeRegistry = &EditorNodeRegistry;
    EditorHooks.selectedNodes = &SelectedNodeHandles;
    FrontEndHooks = MakeFrontEndHooks();
    InstallTaxiClassRows();

    // The entry reads one command line, its words separated by blanks; a word holding a blank (a file the
    // editor opens) is quoted, as the Windows command line quotes it.
    std::string line;
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
        {
            line += ' ';
        }
        const std::string word = argv[i];
        line += word.find(' ') != std::string::npos ? '"' + word + '"' : word;
    }
    const std::u16string commandLine = platform::Utf16FromUtf8(line);
    return WinMain(nullptr, nullptr, commandLine.c_str(), 1);
}
