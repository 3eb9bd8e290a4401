#pragma once
// Sets up the editor's user interface over wxWidgets once the application object is initialised: message
// boxes, the beep and dialogs of the MFC-shaped layer, the program's icons (the application's and the
// palette's), the frames' resources, and "Linkweave" as the caption of the framework's message boxes.
void InstallEditorInterface();
