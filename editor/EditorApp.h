#pragma once
// The mission editor's application: started instead of the game with "-ME", or from a running test game
// through the console command "MISSIONEDITOR". The editor is not built yet: its entry says so and the
// command does nothing else; the real application replaces this header and its source.
#include <cstdint>

class kxConsoleCommand;

// The application framework's entry, whose application object is the editor.
int AfxWinMain(void* instance, void* previousInstance, const char16_t* commandLine, int showCommand);

// "MISSIONEDITOR": opens the editor inside the running game.
kxConsoleCommand* MissionEditorCommand();

// The game reads the editor's EditorNodeRegistry and SelectedNodeHandles through EditorHooks, and the editor
// toggles the game's ShowNodeMarkers (game/session/GameState.h).
