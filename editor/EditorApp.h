#pragma once
// The mission editor as the program starts it: instead of the game with "-ME" (the framework's entry, whose
// application object is the editor), or from a running test game through the console command
// "MISSIONEDITOR". The application itself is LinkweaveApp.h.
class kxConsoleCommand;

int AfxWinMain(void* instance, void* previousInstance, const char16_t* commandLine, int showCommand);

// "MISSIONEDITOR": each call toggles the game's node markers; the first also starts the editor on the game's
// thread, and returns when its main window has closed.
kxConsoleCommand* MissionEditorCommand();
// Whether the command has started the editor in this run.
bool MissionEditorStarted();
