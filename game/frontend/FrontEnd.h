#pragma once
// The front end's long-lived pieces: its screens, the game state it creates and the display switches. This
// is a stand-in with one main-menu state that shows nothing; the real front end replaces this header and
// its source.
struct kxFrontEndHooks;
class MLP;

// Builds every screen and creates the game state; runs before anything reads GameState.
void BuildFrontEnd();
MLP* GetMainMenu();
// The main menu's first item, "resume game".
void SetResumeItemEnabled(bool enabled);
// World sounds silent, 800 by 600 on the engine window, frame timer restarted.
void SwitchToMenuDisplay();
// Settings saved, the configured video mode on the engine window, frame timer restarted.
void SwitchToGameDisplay();

// The front end as the session reaches it; the executable installs this before the program entry runs.
kxFrontEndHooks MakeFrontEndHooks();
