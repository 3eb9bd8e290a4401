#include "game/session/GameState.h"

#include "engine/kernel/Log.h"
#include "game/session/ProgramEntry.h"

kxGameState* GameState = nullptr;

kxGameState::kxGameState()
{
    GameState = this;
    name = u"Game";
    // The game reads input itself.
    skipEngineInput = true;
    if (TestMode != 0 && EditorHooks.missionEditorCommand != nullptr)
    {
        AddCommand(EditorHooks.missionEditorCommand);
    }
    LogMessage(gLog, "kxGameState: stand-in game state, no world is loaded");
}
