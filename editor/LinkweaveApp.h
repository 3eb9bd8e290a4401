#pragma once
// CLinkweaveApp, the editor's application object: it runs instead of the game ("-ME", files only, no
// engine) or inside it, when the engine runs from the application's idle handler while the engine window
// is in front, frozen and silent while the editor's windows are.
#include "platform/mfc/wx/WinApp.h"

class CLinkweaveApp final : public CWinApp
{
public:
    CLinkweaveApp();

    // The profile, the file source of a "-ME" start, the pedestrian types, the mission template, the main
    // frame, then the game's "Scripts\AutoLoad.kxScript" or the command line's file or a new mission; the
    // main frame shown maximised.
    bool InitInstance() override;
    int ExitInstance() override;
    // With the engine window in front: sound on and one engine frame; behind it: sound off and the timer
    // restarted, so the time spent behind does not reach the next frame. A stopped engine ends the run.
    bool OnIdle(long count) override;
    // The About box (100), modally.
    void OnAppAbout();
};

// The program's application object.
CLinkweaveApp& TheLinkweaveApp();
