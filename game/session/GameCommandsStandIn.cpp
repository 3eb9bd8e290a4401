/*
 * Registers just the editor's command, when its hook is set, and logs that the other debug words
 * are absent.
 */
#include "engine/core/Log.h"
#include "game/session/GameCommands.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"

void AddGameCommands(kxGameState& state)
{
    if (EditorHooks.missionEditorCommand != nullptr)
    {
        state.AddCommand(EditorHooks.missionEditorCommand);
    }
    LogMessage(gLog, "kxGameState: stand-in debug commands, only MISSIONEDITOR is registered");
}
