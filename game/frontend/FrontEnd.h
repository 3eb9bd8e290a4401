#pragma once
// The front end: the menus, the option panels, the credits and the game state, built once at start-up and
// kept for the whole run, each reached through its accessor; and what the session reaches of it through
// kxFrontEndHooks. The settings store itself (game/common/GameConfig.h) sits below the session.
#include <cstdint>
#include <string>

struct kxFrontEndHooks;
class MLP;
class kxCreditsPanel;
class kxMainMenu;
class kxMenuScreen;
class kxOptionsMenu;

// Builds every screen, creates the game state, loads the settings ("VelvetRun") and discovers the
// controllers; once per run.
void BuildFrontEnd();
// Undoes BuildFrontEnd at the end of a run, while the devices are still open: the engine's states are
// released, the screens and the game state deleted; the next BuildFrontEnd builds them anew.
void ReleaseFrontEnd();
kxMainMenu* GetMainMenu();
kxOptionsMenu* GetOptionsMenu();
kxMenuScreen* GetVideoPanel();
kxMenuScreen* GetAudioPanel();
kxMenuScreen* GetControlsPanel();
kxCreditsPanel* GetCreditsPanel();

// The main menu's resume item; while a network game runs, the game keeps running under the menu.
void SetResumeItemEnabled(bool enabled);
// The main menu's career item.
void SetCareerItemEnabled(bool enabled);
// Back into the game the player left, heard at the sound volume.
void ResumeGame();
// The prologue on the city with a new "Player 1"; `career` says where its end leads (the select menu, or
// the multiplayer screen when 0).
void StartNewGame(bool career);
// What the last StartNewGame was given: 1 for a new career.
bool PrologueFollowUp();
// The loading screen that starts a game of the script in the world.
MLP* CreateLoadScreen(const std::u16string& scriptPath, const std::u16string& worldPath);

// The front end as the session reaches it; the executable installs this before the program entry runs.
kxFrontEndHooks MakeFrontEndHooks();
