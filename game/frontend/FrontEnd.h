#pragma once
// The front end's long-lived pieces: its screens, the game state it creates and the display switches. For
// now the main menu is its only screen (game/frontend/MainMenu.h); the options, the lobby and the other
// screens come later.
#include <string>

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
// The loading screen that starts a game of the script in the world.
MLP* CreateLoadScreen(const std::u16string& scriptPath, const std::u16string& worldPath);

// The front end as the session reaches it; the executable installs this before the program entry runs.
kxFrontEndHooks MakeFrontEndHooks();
