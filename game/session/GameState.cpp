#include "game/session/GameState.h"

#include "engine/kernel/Log.h"
#include "engine/kernel/NetNode.h"
#include "game/session/ProgramEntry.h"

kxGameState* GameState = nullptr;

kxGameState::kxGameState()
{
    GameState = this;
    name = u"Game";
    entities = new kxServerNode();
    entities->nextId = 1000;
    // The game reads input itself.
    skipEngineInput = true;
    if (TestMode != 0 && EditorHooks.missionEditorCommand != nullptr)
    {
        AddCommand(EditorHooks.missionEditorCommand);
    }
    firstGameEntityId = entities->nextId;
    LogMessage(gLog, "kxGameState: stand-in game state, no world is loaded");
}
